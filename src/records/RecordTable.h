#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <vector>

namespace qev {

// `RecordDATA`, the event's person records: text cells addressed by person
// type (0..7, and 8 for the file trailer), record (1..100 persons; 0 the
// type's bookkeeping row), field set (1..3; 0 only for the registers) and
// field (0..10). Cells keep the bytes of the record file (Windows-1252).
//
// Registers live in type 0, record 0, field set 0: field 0 the file's record
// length, fields 1..8 the quantity of persons of types 0..7, field 10 the
// name of type 0 as the server wrote it.
class RecordTable {
public:
    static constexpr int Types = 9;
    static constexpr int Records = 101;
    static constexpr int FieldSets = 4;
    static constexpr int Fields = 11;
    static constexpr int PersonTypes = 8;
    static constexpr int MaxPersons = 100;

    RecordTable();

    static bool inRange(int type, int record, int fieldSet, int field);

    // The cell, or the empty text for an address outside the table.
    QByteArray value(int type, int record, int fieldSet, int field) const;
    // False (nothing changed) for an address outside the table.
    bool set(int type, int record, int fieldSet, int field, const QByteArray& text);
    // The cell itself; the address must be inside the table.
    QByteArray& cell(int type, int record, int fieldSet, int field);
    const QByteArray& cell(int type, int record, int fieldSet, int field) const;

    QByteArray& reg(int field) { return cell(0, 0, 0, field); }
    const QByteArray& reg(int field) const { return cell(0, 0, 0, field); }
    // The quantity register of a person type as a number: nothing when it is
    // not a whole number or lies outside 0..100.
    std::optional<int> quantity(int type) const;

    // Every cell emptied; or only those of the person types 0..7 (the file
    // trailer stays).
    void clear();
    void clearPersonTypes();

private:
    static qsizetype index(int type, int record, int fieldSet, int field);

    std::vector<QByteArray> cells_;
};

// Whether two tables hold the same record file: the registers and every
// person's cells (the cells the table keeps beside them are not the file's).
bool SameFileContents(const RecordTable& a, const RecordTable& b);

// What record (t, r) says of its person: every cell of its field sets but
// the master row link and the photo flag, which other stations' saves set
// for every person they place.
QList<QByteArray> PersonCells(const RecordTable& table, int t, int r);

} // namespace qev
