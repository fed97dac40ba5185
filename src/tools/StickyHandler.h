#pragma once

#include "tools/StickyCollection.h"

#include <QString>

namespace qev {

// The file work of export and import: the collection file to write or read,
// the folder the dialogs start in, and the last import failure.
class StickyHandler {
public:
    StickyHandler(const StickySlots& presetNotes, StickySlots& workNotes, QString programFolder);

    QString FilePath;
    // The folder of the last file chosen in either dialog; kept for the run.
    QString DEFPath;
    // The last import failure's number in decimal and its description;
    // empty before the first.
    QString nErrNumb;
    QString nErrString;

    // Writes the collection's notes to FilePath, replacing the file whole.
    bool ExportStickys();
    // Reads the collection file at `path` into the work notes (slots 1 to n,
    // the rest empty). On a failure the work notes are left as they were and
    // nothing else changes but the failure's number and text.
    bool ImportStickies(const QString& path);
    // The folder part of a path, without its last separator; empty when the
    // path has none.
    QString GetDefPath(const QString& path) const;
    // Where the export and import dialogs open: DEFPath, or the program's
    // folder while DEFPath is empty.
    QString dialogFolder() const;
    // The number of notes in the collection.
    int TotalNotes() const;

private:
    const StickySlots& presetNotes_;
    StickySlots& workNotes_;
    QString programFolder_;
};

} // namespace qev
