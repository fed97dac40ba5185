/*
 * Keeps the event's person records as one flat vector of 9 x 101 x 4 x 11 = 39996 byte-string
 * cells, addressed by type, record, field set and field through index. value and set check the
 * address and fall back quietly, while cell only asserts it. The remaining functions walk the same
 * grid to parse a register, empty cells, or compare records.
 */
#include "records/RecordTable.h"

#include "records/FixedRecordFile.h"

#include <QtGlobal>

namespace qev {

RecordTable::RecordTable()
    : cells_(size_t(Types) * Records * FieldSets * Fields)
{
}

bool RecordTable::inRange(int type, int record, int fieldSet, int field)
{
    return type >= 0 && type < Types && record >= 0 && record < Records && fieldSet >= 0 && fieldSet < FieldSets &&
           field >= 0 && field < Fields;
}

qsizetype RecordTable::index(int type, int record, int fieldSet, int field)
{
    // Row-major order: address (1, 2, 3, 4) lands at ((1*101 + 2)*4 + 3)*11 + 4 = 4569.
    return ((qsizetype(type) * Records + record) * FieldSets + fieldSet) * Fields + field;
}

QByteArray RecordTable::value(int type, int record, int fieldSet, int field) const
{
    // Outside the table this returns empty, the same as an empty cell does.
    return inRange(type, record, fieldSet, field) ? cells_[size_t(index(type, record, fieldSet, field))]
                                                  : QByteArray();
}

bool RecordTable::set(int type, int record, int fieldSet, int field, const QByteArray& text)
{
    if (!inRange(type, record, fieldSet, field))
        return false;
    cells_[size_t(index(type, record, fieldSet, field))] = text;
    return true;
}

QByteArray& RecordTable::cell(int type, int record, int fieldSet, int field)
{
    // Checked only in debug builds; the caller must keep the address in range.
    Q_ASSERT(inRange(type, record, fieldSet, field));
    return cells_[size_t(index(type, record, fieldSet, field))];
}

const QByteArray& RecordTable::cell(int type, int record, int fieldSet, int field) const
{
    Q_ASSERT(inRange(type, record, fieldSet, field));
    return cells_[size_t(index(type, record, fieldSet, field))];
}

std::optional<int> RecordTable::quantity(int type) const
{
    if (type < 0 || type >= PersonTypes)
        return std::nullopt;
    // Type 0's quantity lies in register field 1, so each type reads field type + 1.
    const std::optional<qint32> q = recordfile::wholeNumber(reg(type + 1));
    if (!q || *q < 0 || *q > MaxPersons)
        return std::nullopt;
    return int(*q);
}

void RecordTable::clear()
{
    for (QByteArray& c : cells_)
        c.clear();
}

void RecordTable::clearPersonTypes()
{
    // index(8, 0, 0, 0) = 35552, so cells 0..35551 hold types 0..7, and the trailer's cells above
    // them stay.
    const qsizetype end = index(PersonTypes, 0, 0, 0);
    for (qsizetype i = 0; i < end; ++i)
        cells_[size_t(i)].clear();
}

bool SameFileContents(const RecordTable& a, const RecordTable& b)
{
    for (int f = 0; f < RecordTable::Fields; ++f)
        if (a.value(0, 0, 0, f) != b.value(0, 0, 0, f))
            return false;
    // Only records 1..100 and field sets 1..3 are compared, so the bookkeeping rows and the
    // trailer may differ.
    for (int t = 0; t < RecordTable::PersonTypes; ++t)
        for (int r = 1; r <= RecordTable::MaxPersons; ++r)
            for (int fs = 1; fs < RecordTable::FieldSets; ++fs)
                for (int f = 0; f < RecordTable::Fields; ++f)
                    if (a.value(t, r, fs, f) != b.value(t, r, fs, f))
                        return false;
    return true;
}

QList<QByteArray> PersonCells(const RecordTable& table, int t, int r)
{
    QList<QByteArray> cells;
    for (int fs = 1; fs < RecordTable::FieldSets; ++fs)
        for (int f = 0; f < RecordTable::Fields; ++f)
            if (!(fs == 1 && f == 2) && !(fs == 3 && f == 8))
                cells << table.value(t, r, fs, f);
    return cells;
}

} // namespace qev
