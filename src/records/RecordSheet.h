#pragma once

#include "records/RecordUpdate.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

class QTextDocument;

namespace qev {

class MasterTable;
class RecordTable;
struct GlobalParms;
struct PersonTypes;

// The photo's place on the sheet: a picture box of 4335 x 4095 twips.
inline constexpr QSize kSheetPhotoSize{289, 273};

// A prior event of the person as the sheet lists it.
struct SheetCase {
    QString caseNumber;
    QString date;
};

// What the record sheet shows of one person, read from the records as text.
struct RecordSheetContent {
    QString typeName;
    // The record's cells; the date of birth as stored.
    RecordForm cells;
    // The age in years beside the date of birth, or empty.
    QString age;
    // The identity-number labels, each ending in ": ".
    QString socialLabel;
    QString ciiLabel;
    QString fbiLabel;
    QString docLabel;
    // The person's prior events from the master records, newest first,
    // without the current event; unset when the master records hold none.
    std::optional<QList<SheetCase>> priorCases;

    // First name, then middle name, last name and suffix, each after one
    // blank when it is not empty.
    QString fullName() const;
};

// The sheet's content of record (type, record). The prior events are read
// only when the records are not read-only, and only from a master row the
// record names (1..1000); any other master index means none.
RecordSheetContent ReadRecordSheet(const RecordTable& data, int type, int record, const MasterTable& master,
                                   const PersonTypes& types, const GlobalParms& globals,
                                   const QString& caseNumber, QDate today = QDate::currentDate());

// Replaces the document with the sheet: a title, the name, the photo (or
// the status text in parentheses in its place when the status is not
// empty), and the descriptor, personal information, prior contact history
// and involvement sections, each item only when it has a value. The texts
// are written as text: nothing in them is read as markup.
void WriteRecordSheet(QTextDocument& doc, const RecordSheetContent& content, const QString& status,
                      const QImage& photo);

} // namespace qev
