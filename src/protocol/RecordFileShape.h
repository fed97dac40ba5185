#pragma once

#include <QtGlobal>

#include <array>

namespace qev {

// The layout of the person and master record files, as far as a transfer's
// bytes can be held against it: fixed records of L bytes, L the decimal text
// of the first record (raised to `shortest`; `whenUnset` when it is empty or
// 0), each record a 2-byte little-endian text length, the text, and filler.
// A shape whose `shortest` is 0 is no record file.
struct RecordFileShape {
    qint32 shortest = 0;
    qint32 whenUnset = 0;

    bool operator==(const RecordFileShape&) const = default;
    explicit operator bool() const { return shortest > 0; }
};

// Follows a record file's bytes one at a time and tells whether they can
// still be a file as the stations write it: each text within its record and
// free of NULs, each filler byte NUL. Two checks that compare equal judge
// the bytes after them alike.
class RecordFileCheck {
public:
    explicit RecordFileCheck(RecordFileShape shape)
        : shape_(shape)
    {
    }

    // False: the bytes so far cannot be such a file.
    bool take(char byte);

    bool operator==(const RecordFileCheck&) const = default;

private:
    bool firstTextRead();

    RecordFileShape shape_;
    // L; 0 until the first record's text is read.
    qint32 length_ = 0;
    // The place in the current record.
    qint32 at_ = 0;
    qint32 textSize_ = 0;
    quint8 low_ = 0;
    // The first record's text: L in decimal digits.
    std::array<char, 5> first_{};
    qint8 firstSize_ = 0;
};

} // namespace qev
