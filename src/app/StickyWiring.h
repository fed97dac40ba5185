#pragma once

#include <memory>

namespace qev {

class FileDialogs;
class StickyNotes;
struct Station;

// Builds the station's sticky notes and fills their seams: start-up's load
// of the presets, the server's notes for this NOC station, and the windows
// the client's end closes.
std::unique_ptr<StickyNotes> attachStickyNotes(Station& station, FileDialogs& dialogs);

} // namespace qev
