#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace qev {

// `MasterREC`: the master person records that outlive an event. Row 0 is the
// file's header, rows 1..1000 are persons; a row is in use when its column 0
// is "1". Cells keep the bytes of the file (Windows-1252).
class MasterTable {
public:
    static constexpr int Rows = 1001;
    static constexpr int Columns = 36;
    static constexpr int LastRow = Rows - 1;

    MasterTable();

    static bool inRange(int row, int column);

    // The cell, or the empty text for an address outside the table.
    QByteArray value(int row, int column) const;
    // Sets a cell of a person row (1..1000). The header row belongs to the
    // store's save: false, and nothing changed, for row 0 or an address
    // outside the table.
    bool set(int row, int column, const QByteArray& text);
    // The cell itself; the address must be inside the table.
    QByteArray& cell(int row, int column);
    const QByteArray& cell(int row, int column) const;

    void clear();

private:
    std::vector<QByteArray> cells_;
};

// The store of the master records (`MR`) and its file "MasterREC.rmq":
// records 1..36 the header row, then 36 records for each row whose column 0
// is not empty, in row order, so rows come back numbered from 1 without
// gaps. Results are recordfile::Success (-1) or Failure (0).
class MasterRecord_CLS {
public:
    MasterTable MasterREC;
    // The folder of the file, with a trailing separator.
    QString RecordPath;
    // The client's version, written into the header.
    std::function<QString()> ClientVersion;

    // The count, refreshed first.
    std::int16_t RecordCount();
    // The first free row (column 0 not "1" and a first name of at most one
    // character), or 0 when every row is taken.
    std::int16_t GetNewRECIndex() const;
    void SyncCount();
    // Rows 1..1000 whose column 0 is "1" or whose first name is not empty.
    std::int16_t GetRecCount() const;

    // Writes the table to the file, replacing it whole. The header's count
    // and the record length cover exactly the rows written. Fails on a write
    // error, on a record length beyond 32767, and while the table holds a
    // file that failed to load.
    std::int16_t RecordSave();
    // Empties the table and fills it from the file. A damaged file fails and
    // leaves the rows read before the damage; the store then refuses to save
    // until a load succeeds.
    std::int16_t RECORDLOAD();
    // The record length the next save uses: 5 more than the longer of 50 and
    // the longest cell of the rows written.
    qint32 GetRecLength() const;

    // The person part of the master photo's name: the letters and digits of
    // first name, last name and date of birth, then ".jpg". Empty for a row
    // outside 1..1000.
    QByteArray GetPhotoName(int row) const;

    bool damaged() const { return damaged_; }

    // The header's fixed texts by column (count and length aside).
    static QByteArray headerText(int column, const QString& clientVersion);

private:
    bool load();

    std::int16_t count_ = 0;
    bool damaged_ = false;
};

// MasterRecord_CLS::GetPhotoName of a row of `table`.
QByteArray MasterPhotoPersonPart(const MasterTable& table, int row);

// A person's prior events, split from master column 31 by GetRecHIST.
struct RecordHistory {
    QList<QByteArray> HistCase;
    QList<QByteArray> HistDate;
    int HistCount = 0;
};

// Splits the prior-event list ("case#date" items joined by ",") into the
// history; gives the number of items. When it gives 0 the history is empty,
// so a person without one never shows another person's events.
int GetRecHIST(const QByteArray& text, RecordHistory& history);

} // namespace qev
