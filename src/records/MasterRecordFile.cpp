/*
 * Keeps the master person table as a flat vector of byte cells and moves it to and from a
 * fixed-length record file. Saving takes the record length from the longest cell of the written
 * rows, fills row 0 with that length, the row count and the fixed header texts, then writes row 0
 * and each row whose column 0 holds text, in row order. Loading reads the record length from the
 * first record, checks that all 36 header records are present, then copies count rows of 36
 * records each into rows 1..count. A failed load marks the store damaged, and saves are refused
 * until a later load succeeds. Counting, the free-row search, the photo name and the prior-event
 * split all read the table directly.
 */
#include "records/MasterRecordFile.h"

#include "platform/Cp1252.h"
#include "records/FixedRecordFile.h"
#include "shell/ReceivedFiles.h"
#include "shell/TextHelpers.h"

#include <QtGlobal>

namespace qev {

namespace {

// Row 0 holds the file header. set refuses it, so only RecordSave writes the header's length and
// count.
constexpr int HeaderRow = 0;
// This is the floor for the record length named in the file: a first record naming 40 is read as
// 55-byte records.
constexpr qint32 ShortestLength = 55;
const QByteArray InUse = "1";

// A row counts as written when column 0 holds any text, not only "1". Save and GetRecLength use
// this test.
bool written(const MasterTable& table, int row)
{
    return !table.cell(row, 0).isEmpty();
}

} // namespace

// ---- the table -------------------------------------------------------------------

MasterTable::MasterTable()
    : cells_(size_t(Rows) * Columns)
{
}

bool MasterTable::inRange(int row, int column)
{
    return row >= 0 && row < Rows && column >= 0 && column < Columns;
}

QByteArray MasterTable::value(int row, int column) const
{
    return inRange(row, column) ? cell(row, column) : QByteArray();
}

bool MasterTable::set(int row, int column, const QByteArray& text)
{
    if (row == HeaderRow || !inRange(row, column))
        return false;
    cell(row, column) = text;
    return true;
}

QByteArray& MasterTable::cell(int row, int column)
{
    Q_ASSERT(inRange(row, column));
    // Cells are stored row-major, so row 2, column 5 is element 2*36+5 = 77.
    return cells_[size_t(row) * Columns + size_t(column)];
}

const QByteArray& MasterTable::cell(int row, int column) const
{
    Q_ASSERT(inRange(row, column));
    return cells_[size_t(row) * Columns + size_t(column)];
}

void MasterTable::clear()
{
    for (QByteArray& c : cells_)
        c.clear();
}

// ---- counting -------------------------------------------------------------------

std::int16_t MasterRecord_CLS::GetRecCount() const
{
    std::int16_t n = 0;
    // The scan starts at 1, so the header row is never counted.
    for (int i = 1; i <= MasterTable::LastRow; ++i)
        if (MasterREC.cell(i, 0) == InUse || !MasterREC.cell(i, 1).isEmpty())
            ++n;
    return n;
}

void MasterRecord_CLS::SyncCount()
{
    count_ = GetRecCount();
}

std::int16_t MasterRecord_CLS::RecordCount()
{
    SyncCount();
    return count_;
}

std::int16_t MasterRecord_CLS::GetNewRECIndex() const
{
    for (int i = 1; i <= MasterTable::LastRow; ++i)
        if (MasterREC.cell(i, 0) != InUse && MasterREC.cell(i, 1).size() <= 1)
            return std::int16_t(i);
    // Row 0 is never a person row, so 0 tells the caller that no row is free.
    return 0;
}

// ---- the file -------------------------------------------------------------------

QByteArray MasterRecord_CLS::headerText(int column, const QString& clientVersion)
{
    // Columns with no text here, including 0 and 1, get the empty text. RecordSave fills 0 and 1
    // itself.
    switch (column) {
    case 2: return "CORVELTECH";
    case 3: return "Master Record Data File";
    case 4: return "VORN Qevarin";
    case 5: return "Software Revision " + cp1252::encode(clientVersion);
    case 10: return "Street address on file";
    case 11: return "Town on file";
    case 12: return "Postal code on file";
    case 14: return "Tech Support:";
    case 15: return "Support through the team's server operator";
    case 18: return "Written by the station software team";
    // The column that once held the test mode's code holds no code.
    case 19: return "Station diagnostics are set up per station";
    case 34: return "CVT";
    default: return {};
    }
}

qint32 MasterRecord_CLS::GetRecLength() const
{
    // If the longest written cell is 80 bytes the length is 85; if no cell is longer than 50 it is
    // 55, matching ShortestLength.
    qsizetype m = 50;
    for (int i = 1; i <= MasterTable::LastRow; ++i) {
        if (!written(MasterREC, i))
            continue;
        for (int c = 0; c < MasterTable::Columns; ++c)
            m = std::max(m, MasterREC.cell(i, c).size());
    }
    return qint32(std::min<qsizetype>(m + 5, INT32_MAX));
}

std::int16_t MasterRecord_CLS::RecordSave()
{
    const qint32 length = GetRecLength();
    SyncCount();
    int rows = 0;
    for (int i = 1; i <= MasterTable::LastRow; ++i)
        if (written(MasterREC, i))
            ++rows;

    const QString version = ClientVersion ? ClientVersion() : QString();
    // The header row is rewritten before the damage and length checks, so even a refused save
    // leaves fresh header values in the table.
    for (int c = 2; c < MasterTable::Columns; ++c)
        MasterREC.cell(HeaderRow, c) = headerText(c, version);
    MasterREC.cell(HeaderRow, 0) = QByteArray::number(length);
    MasterREC.cell(HeaderRow, 1) = QByteArray::number(rows);
    if (damaged_ || length > recordfile::MaxRecordLength)
        return recordfile::Failure;

    // The writer is sized for the header plus each written row at 36 records apiece: 3 person rows
    // give 144 records.
    recordfile::Writer out(length, qsizetype(rows + 1) * MasterTable::Columns);
    // The loop starts at 0, so the header goes first; written() passes it because column 0 now
    // holds the length.
    for (int i = 0; i <= MasterTable::LastRow; ++i) {
        if (!written(MasterREC, i))
            continue;
        for (int c = 0; c < MasterTable::Columns; ++c)
            if (!out.append(MasterREC.cell(i, c)))
                return recordfile::Failure;
    }
    return ReplaceFileWhole(RecordPath + QStringLiteral("MasterREC.rmq"), out.bytes()) ? recordfile::Success : recordfile::Failure;
}

std::int16_t MasterRecord_CLS::RECORDLOAD()
{
    // The table is cleared first, so a failed load leaves only the rows read before the failure.
    MasterREC.clear();
    damaged_ = !load();
    return damaged_ ? recordfile::Failure : recordfile::Success;
}

bool MasterRecord_CLS::load()
{
    if (RecordPath.isEmpty())
        return false;
    const std::optional<QByteArray> file = recordfile::readWhole(RecordPath + QStringLiteral("MasterREC.rmq"));
    if (!file)
        return false;
    const std::optional<QByteArray> first = recordfile::firstRecordText(*file);
    if (!first)
        return false;
    const std::optional<qint32> named = recordfile::wholeNumber(*first);
    if (!named || *named > recordfile::MaxRecordLength)
        return false;
    // A named length of 30 becomes 55; a length of 120 stays 120.
    const qint32 length = std::max(*named, ShortestLength);

    const recordfile::Reader in(*file, length);
    // Records are numbered from 1: record 1 is the length and record 2 the count.
    const std::optional<QByteArray> lengthText = in.record(1);
    const std::optional<QByteArray> countText = in.record(2);
    if (!lengthText || !countText)
        return false;
    MasterREC.cell(HeaderRow, 0) = *lengthText;
    MasterREC.cell(HeaderRow, 1) = *countText;
    // An empty count is no number here: a file without one holds no table.
    const qint32 count = countText->trimmed().isEmpty() ? -1 : recordfile::wholeNumber(*countText).value_or(-1);
    if (count < 0 || count > MasterTable::LastRow)
        return false;
    // Records 3..36 are only checked for presence; their texts are dropped, because headerText
    // supplies them again on save.
    for (qsizetype n = 3; n <= MasterTable::Columns; ++n)
        if (!in.record(n))
            return false;

    // Person rows begin at record 37, right after the 36 header records.
    qsizetype n = MasterTable::Columns + 1;
    for (int i = 1; i <= count; ++i) {
        // A file that ends before its rows do lost them on the way.
        if (!in.holds(n + MasterTable::Columns - 1))
            return false;
        for (int c = 0; c < MasterTable::Columns; ++c) {
            std::optional<QByteArray> text = in.record(n++);
            if (!text)
                return false;
            MasterREC.cell(i, c) = std::move(*text);
        }
    }
    // The header's count becomes the parsed number in place of the file's raw text.
    MasterREC.cell(HeaderRow, 1) = QByteArray::number(count);
    return true;
}

QByteArray MasterRecord_CLS::GetPhotoName(int row) const
{
    return MasterPhotoPersonPart(MasterREC, row);
}

QByteArray MasterPhotoPersonPart(const MasterTable& table, int row)
{
    // Without this check an out-of-range row would hit cell's range assertion.
    if (row < 1 || row > MasterTable::LastRow)
        return {};
    const auto alnum = [&](int column) { return cp1252::encode(AlnumOnly(cp1252::decode(table.cell(row, column)))); };
    // With first name "Ann-Marie", last name "O'Neil" and date of birth "01/02/1990" the result is
    // "AnnMarieONeil01021990.jpg".
    return alnum(1) + alnum(3) + alnum(5) + ".jpg";
}

// ---- prior events -------------------------------------------------------------

int GetRecHIST(const QByteArray& text, RecordHistory& history)
{
    // The history is reset first, so an empty or rejected list leaves none of the previous
    // person's events.
    history = RecordHistory{};
    if (text.isEmpty())
        return 0;
    const QList<QByteArray> items = text.split(',');
    // A list that begins with a comma gives 0 and an empty history.
    if (items.first().isEmpty())
        return 0;
    history.HistCase.resize(items.size());
    history.HistDate.resize(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype hash = items[i].indexOf('#');
        // An item without '#' keeps empty case and date texts in its slot but still counts toward
        // HistCount.
        if (hash < 0)
            continue;
        // The item "417#0312" gives case "417" and date "0312".
        history.HistCase[i] = items[i].first(hash);
        history.HistDate[i] = items[i].sliced(hash + 1);
    }
    history.HistCount = int(items.size());
    return history.HistCount;
}

} // namespace qev
