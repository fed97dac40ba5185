#pragma once

#include "records/RecordTable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qev {

// The store of the event's person records (`IncidentRecs`): the table and
// its file "<case>_Records.rmq". Records 1..11 hold the registers, then each
// person of types 0..7 takes 33 records (field sets 1..3, fields 0..10), and
// the file ends with the trailer. The record length is chosen at every save
// from the longest cell. Results are recordfile::Success (-1) or Failure (0).
class clsRecord {
public:
    // The text of the last record, kept in cell (8, 100, 3, 10).
    static constexpr QByteArrayView FileTrailer{"END OF FILE"};

    RecordTable RecordDATA;
    // The full path of the record file; empty names no file.
    QString RecordPath;

    // Writes the whole table to RecordPath, replacing the file whole. Fails
    // on a quantity outside 0..100, on a record length beyond 32767, on a
    // write error, and while the table holds a file that failed to load (a
    // partial table must never go back to the server).
    std::int16_t RecordSave();
    // Empties the table and fills it from RecordPath. A damaged file fails
    // (0) and leaves what was read before the damage; the store then refuses
    // to save until a load succeeds.
    std::int16_t RECORDLOAD();
    // The record length the next save uses: 50 more than the longer of 100
    // and the longest cell of types 0..7.
    qint32 DynamicSize() const;

    // The last load failed: the table holds part of a file.
    bool damaged() const { return damaged_; }

private:
    bool load();

    bool damaged_ = false;
};

} // namespace qev
