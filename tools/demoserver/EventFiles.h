#pragma once

#include <QByteArray>
#include <QList>

#include <array>

namespace qev::demo {

// The event's files the server keeps, in the layouts the stations read.

// One person of the event's records: field sets 1 to 3, fields 0 to 10 each.
using PersonCells = std::array<std::array<QByteArray, 11>, 3>;

// The event's person record file holding these persons, all of the main
// person type, whose label the file carries.
QByteArray incidentRecordFile(const QList<PersonCells>& subjects, const QByteArray& mainTypeLabel);

// One row of the master person records: its 36 columns, column 0 "1".
using MasterRow = std::array<QByteArray, 36>;

// The master record file with these rows as rows 1, 2, ...
QByteArray masterRecordFile(const QList<MasterRow>& rows);

// The recordings list: two items the stations skip, the count, then a file
// name and a duration per recording.
struct Recording {
    QByteArray fileName;
    QByteArray duration;
};
QByteArray recordingsListFile(const QByteArray& caseNumber, const QList<Recording>& recordings);

} // namespace qev::demo
