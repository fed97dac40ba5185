/*
 * Builds the bytes of the event's files. Both record files are a header of registers followed by
 * cells, and recordfile::Writer writes each text into a fixed-length record whose length comes
 * from the longest cell. The recordings list is plain text with CRLF line endings.
 */
#include "demoserver/EventFiles.h"

#include "records/FixedRecordFile.h"
#include "records/IncidentRecordFile.h"

#include <algorithm>

namespace qev::demo {
namespace {

QByteArray filled(const QList<QByteArray>& texts, qsizetype length)
{
    recordfile::Writer file(length, texts.size());
    for (const QByteArray& text : texts)
        file.append(text);
    return file.bytes();
}

} // namespace

QByteArray incidentRecordFile(const QList<PersonCells>& subjects, const QByteArray& mainTypeLabel)
{
    // The floor is 100 and the record length is 50 more. A longest cell of 120 bytes gives 170,
    // and no cells at all gives 150.
    qsizetype longest = 100;
    QList<QByteArray> cells;
    for (const PersonCells& person : subjects)
        for (const auto& set : person)
            for (const QByteArray& cell : set) {
                cells.append(cell);
                longest = std::max(longest, cell.size());
            }
    const qsizetype length = longest + 50;
    // Registers: the record length, the count of each of the eight person
    // types, one unused, the main type's label.
    QList<QByteArray> texts{QByteArray::number(length), QByteArray::number(subjects.size())};
    // subjects.size() counts the first type, and each of the seven others gets "0", since every
    // subject is of the main type.
    for (int type = 1; type < 8; ++type)
        texts.append("0");
    texts << QByteArray() << mainTypeLabel;
    texts += cells;
    // The trailer comes after every cell, as the last text in the file.
    texts.append(QByteArray(clsRecord::FileTrailer.data(), clsRecord::FileTrailer.size()));
    return filled(texts, length);
}

QByteArray masterRecordFile(const QList<MasterRow>& rows)
{
    // The floor is 50 and the record length is 5 more, so cells of 50 bytes or fewer give 55.
    qsizetype longest = 50;
    for (const MasterRow& row : rows)
        for (const QByteArray& cell : row)
            longest = std::max(longest, cell.size());
    const qsizetype length = longest + 5;
    // The header is one more row of 36 empty cells with four of them set; its count holds the data
    // rows only.
    MasterRow header{};
    header[0] = QByteArray::number(length);
    header[1] = QByteArray::number(rows.size());
    header[3] = "Master Record Data File";
    header[5] = "Demo server";
    QList<QByteArray> texts(header.begin(), header.end());
    for (const MasterRow& row : rows)
        texts.append(QList<QByteArray>(row.begin(), row.end()));
    return filled(texts, length);
}

QByteArray recordingsListFile(const QByteArray& caseNumber, const QList<Recording>& recordings)
{
    // Case "A1" with two recordings gives "A1,Recordings\r\n2\r\n" and then one
    // "name,duration\r\n" line for each.
    QByteArray list = caseNumber + ",Recordings\r\n" + QByteArray::number(recordings.size()) + "\r\n";
    for (const Recording& recording : recordings)
        list += recording.fileName + ',' + recording.duration + "\r\n";
    return list;
}

} // namespace qev::demo
