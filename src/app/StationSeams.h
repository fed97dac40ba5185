#pragma once

namespace qev {

class AdapterLister;
class FileDialogs;
class MessageBoxes;
class Printers;
class ShellOpener;
class SoundPlayer;

// The outside world as the station meets it: what the user is asked and
// shown, the machine's adapters, the desktop's file opener, the sound device,
// the printers and the file dialogs. main() passes the production ones; tests
// pass their recorders.
struct StationSeams {
    MessageBoxes& boxes;
    AdapterLister& adapterLister;
    ShellOpener& shell;
    Printers& printers;
    FileDialogs& fileDialogs;
    // Notification sounds; none plays when left empty.
    SoundPlayer* sounds = nullptr;
};

} // namespace qev
