#pragma once

namespace qev {

class AdapterLister;
class FileDialogs;
class MessageBoxes;
class Printers;
class ProcessCopies;
class ShellOpener;
class SoundPlayer;

// The outside world as the station meets it: what the user is asked and
// shown, the machine's adapters, the desktop's file opener, the sound device,
// the printers, the file dialogs and the copies of this process. main()
// passes the production ones; tests pass their recorders.
struct StationSeams {
    MessageBoxes& boxes;
    AdapterLister& adapterLister;
    ShellOpener& shell;
    Printers& printers;
    FileDialogs& fileDialogs;
    // Notification sounds; none plays when left empty.
    SoundPlayer* sounds = nullptr;
    // Copies of this process for work that must be stoppable (the DVR page's
    // parser); the system's when left empty.
    ProcessCopies* processCopies = nullptr;
};

} // namespace qev
