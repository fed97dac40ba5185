#pragma once

#include <QByteArray>
#include <QString>

namespace qev {

// What the record windows hand each other: the Records list, the add window
// and the record editor set these before the next window opens and read
// them when it loads, and the edit lock's flags of this station.
struct RecordHandOver {
    // "ADD" or "EDIT": the window the opener shows after the master records came.
    QString RecOpenMode;
    // The record to edit or create: person type 0..7 and record 1..100.
    int SelectedRecTyp = 0;
    int SelectedRecNum = 0;
    // The chosen type's quantity after a reservation.
    int RecTypeQty = 0;
    // The editor starts a new record (reserved by the add window).
    bool NewRecord = false;
    // The new record takes its fields from master row MRI.
    bool UseExistingMR = false;
    int MRI = 0;
    // Names for a new person, from the add window's search boxes.
    QByteArray NewFirstName;
    QByteArray NewLastName;

    // This station believes it holds the records' edit lock.
    bool EditLockHeld = false;
    // The record editor is open or being opened.
    bool EditorOpen = false;
    // The record sheet is open.
    bool RecViewerOpen = false;
    // The editor's photo upload runs: the editor may not close.
    bool RecUploadBusy = false;
};

} // namespace qev
