/*
 * Saves and loads the person-record table as one fixed-record file. A save sizes the records from
 * the longest cell, writes that length into register 0, and emits the registers, then for each
 * person type the persons counted by RecordDATA.quantity with three field sets of Fields cells
 * each, and last the trailer cell. A load reads the first record alone to learn the record length,
 * then walks the same order with a Reader; any failure leaves damaged_ set, which blocks saving
 * until a load succeeds.
 */
#include "records/IncidentRecordFile.h"

#include "records/FixedRecordFile.h"
#include "shell/ReceivedFiles.h"

namespace qev {

namespace {

constexpr int RegisterCount = 11;
constexpr int FieldSetsStored = 3;
constexpr int TrailerType = 8;
constexpr int TrailerRecord = 100;
constexpr int TrailerFieldSet = 3;
constexpr int TrailerField = 10;
// A first record that names no usable length: empty or not above 0.
constexpr qint32 DefaultLength = 1050;
// A named length below 150 is raised to 150.
constexpr qint32 ShortestLength = 150;

} // namespace

qint32 clsRecord::DynamicSize() const
{
    // Takes the longest cell over all of RecordTable's dimensions, with 100 as the floor; the 50
    // added on top leaves room for each cell's 2-byte length.
    qsizetype m = 100;
    for (int t = 0; t < RecordTable::PersonTypes; ++t)
        for (int r = 0; r < RecordTable::Records; ++r)
            for (int fs = 0; fs < RecordTable::FieldSets; ++fs)
                for (int f = 0; f < RecordTable::Fields; ++f)
                    m = std::max(m, RecordDATA.cell(t, r, fs, f).size());
    return qint32(std::min<qsizetype>(m + 50, INT32_MAX));
}

std::int16_t clsRecord::RecordSave()
{
    if (damaged_ || RecordPath.isEmpty())
        return recordfile::Failure;
    const qint32 length = DynamicSize();
    // The length goes into register 0, the first record, because load reads it from there before
    // it knows the record length.
    RecordDATA.reg(0) = QByteArray::number(length);
    RecordDATA.cell(TrailerType, TrailerRecord, TrailerFieldSet, TrailerField) = FileTrailer.toByteArray();
    if (length > recordfile::MaxRecordLength)
        return recordfile::Failure;

    qsizetype persons = 0;
    for (int t = 0; t < RecordTable::PersonTypes; ++t)
        persons += RecordDATA.quantity(t).value_or(0);
    // The reserve counts the registers, every person's field-set records and the trailer.
    recordfile::Writer out(length, RegisterCount + persons * FieldSetsStored * RecordTable::Fields + 1);
    for (int f = 0; f < RegisterCount; ++f)
        out.append(RecordDATA.reg(f));
    for (int t = 0; t < RecordTable::PersonTypes; ++t) {
        const std::optional<int> q = RecordDATA.quantity(t);
        // An unreadable quantity fails the save before any file is written, since the file is only
        // replaced at the end.
        if (!q)
            return recordfile::Failure;
        for (int r = 1; r <= *q; ++r)
            for (int fs = 1; fs <= FieldSetsStored; ++fs)
                for (int f = 0; f < RecordTable::Fields; ++f)
                    out.append(RecordDATA.cell(t, r, fs, f));
    }
    out.append(RecordDATA.cell(TrailerType, TrailerRecord, TrailerFieldSet, TrailerField));
    return ReplaceFileWhole(RecordPath, out.bytes()) ? recordfile::Success : recordfile::Failure;
}

std::int16_t clsRecord::RECORDLOAD()
{
    RecordDATA.clear();
    damaged_ = !load();
    return damaged_ ? recordfile::Failure : recordfile::Success;
}

bool clsRecord::load()
{
    if (RecordPath.isEmpty())
        return false;
    const std::optional<QByteArray> file = recordfile::readWhole(RecordPath);
    if (!file)
        return false;
    const std::optional<QByteArray> first = recordfile::firstRecordText(*file);
    if (!first)
        return false;
    const std::optional<qint32> named = recordfile::wholeNumber(*first);
    if (!named || *named > recordfile::MaxRecordLength)
        return false;
    // A first record of 0, a negative number or blanks gives 1050; 80 is raised to 150 and 2000 is
    // kept.
    const qint32 length = *named <= 0 ? DefaultLength : std::max(*named, ShortestLength);

    const recordfile::Reader in(*file, length);
    qsizetype n = 1;
    // next reads record n and advances; only a damaged record fails, while a record past the end
    // fills the cell with empty text.
    const auto next = [&](QByteArray& cell) {
        std::optional<QByteArray> text = in.record(n++);
        if (!text)
            return false;
        cell = std::move(*text);
        return true;
    };
    for (int f = 0; f < RegisterCount; ++f)
        if (!next(RecordDATA.reg(f)))
            return false;
    for (int t = 0; t < RecordTable::PersonTypes; ++t) {
        const std::optional<int> q = RecordDATA.quantity(t);
        if (!q)
            return false;
        // Each person must lie whole inside the file: the check asks for the person's last record,
        // n + 3 × Fields − 1, since reads past the end would otherwise give empty cells without
        // failing.
        for (int r = 1; r <= *q; ++r) {
            // A file that ends before its persons do lost them on the way.
            if (!in.holds(n + FieldSetsStored * RecordTable::Fields - 1))
                return false;
            for (int fs = 1; fs <= FieldSetsStored; ++fs)
                for (int f = 0; f < RecordTable::Fields; ++f)
                    if (!next(RecordDATA.cell(t, r, fs, f)))
                        return false;
        }
    }
    // The trailer only has to be readable; a file that ends before it still loads, with an empty
    // trailer cell.
    return next(RecordDATA.cell(TrailerType, TrailerRecord, TrailerFieldSet, TrailerField));
}

} // namespace qev
