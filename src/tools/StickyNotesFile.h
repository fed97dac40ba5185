#pragma once

#include "tools/StickyCollection.h"

#include <QString>

#include <optional>

namespace qev {

// StickyNotes.ini: exactly 100 lines, each ended by CR LF, line k the text
// of slot k as held (a blank slot is an empty line or a line of one space).
// No header, count, quoting or escaping.

// The first 100 lines of the file, or nothing when it is missing, unreadable
// or empty. A line ends at CR LF, or at a lone CR or LF; the last line needs
// no line end. Anything after line 100 is ignored. A shorter file (an editor
// stripped its trailing blank lines) keeps the notes it holds, and the slots
// after its last line are blank (" ").
std::optional<StickySlots> readStickyNotesFile(const QString& path);

// The file's bytes for a collection: slots 1 to 100, one line each. A line
// break inside a note is written as a blank, so the file always has 100 lines.
QByteArray stickyNotesFileBytes(const StickySlots& slots);

// Replaces the file whole (a temporary file renamed over it), so a failed
// save leaves the previous file as it was. False when the save failed.
bool writeStickyNotesFile(const QString& path, const StickySlots& slots);

} // namespace qev
