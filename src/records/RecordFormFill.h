#pragma once

#include "records/MasterRecordFile.h"
#include "records/RecordTable.h"
#include "records/RecordUpdate.h"

#include <QDate>
#include <QList>
#include <QString>

namespace qev {

// The editor's boxes from record (t, r) of the event table. The date of
// birth shows as stored, so that it reads back to itself. A list
// whose cell is empty gets the empty text: the window then keeps its choice.
RecordForm FormFromRecord(const RecordTable& RecordDATA, int t, int r);

// The editor's boxes from master row `row`; the involvement text stays as
// it is, and so does a list whose column is empty.
void FillFromMaster(RecordForm& form, const MasterTable& MasterREC, int row);

// What the date-of-birth box shows for its text.
struct DobBoxState {
    // The text holds a character no date holds: the box turns red and the
    // age line keeps its text.
    bool error = false;
    // The new age line (unset on error).
    QString ageLine;
};
DobBoxState CheckDobBox(const QString& text, int dateFormat, QDate today = QDate::currentDate());

// A prior event of the person as the editor lists it.
struct PriorEvent {
    QString caseNumber;
    QString date;
};
// The person's prior events from master column 31 (newest first) in the
// order the list shows them, oldest at the top, without the current event.
QList<PriorEvent> PriorEvents(const QByteArray& events, const QString& caseNumber);

} // namespace qev
