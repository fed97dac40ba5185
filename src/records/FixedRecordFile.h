#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// The storage form both person record files share: fixed-length records of
// L bytes, each holding one text cell as a 2-byte little-endian length, the
// text's bytes in the station's code page, and filler up to L.
namespace qev::recordfile {

// The longest record a file may have: the length must fit the signed 16-bit
// number the stations keep it in.
inline constexpr qsizetype MaxRecordLength = 32767;

// The results the record stores report, as the record windows test them.
inline constexpr std::int16_t Success = -1;
inline constexpr std::int16_t Failure = 0;

// Builds a file record by record. Filler bytes are zero.
class Writer {
public:
    // `expectedRecords` only sizes the buffer once.
    explicit Writer(qsizetype recordLength, qsizetype expectedRecords = 0);

    // False (and nothing appended) when the text does not fit a record.
    bool append(QByteArrayView text);
    qsizetype count() const { return count_; }
    const QByteArray& bytes() const { return bytes_; }

private:
    qsizetype length_;
    qsizetype count_ = 0;
    QByteArray bytes_;
};

// Reads the records of a file's bytes. A record that starts at or after the
// end of the file reads as the empty text (as a short file did on the
// stations); one whose length runs past its record or past the end of the
// file is damaged and reads as nothing.
class Reader {
public:
    Reader(QByteArrayView file, qsizetype recordLength);

    // Record n, counted from 1.
    std::optional<QByteArray> record(qsizetype n) const;
    // True when record n lies wholly or partly inside the file.
    bool holds(qsizetype n) const;

private:
    QByteArrayView file_;
    qsizetype length_;
};

// The text of the first record, read from the start of the file before its
// record length is known: empty for a file too short to hold a length,
// nothing when the text runs past the end of the file or past the longest
// record.
std::optional<QByteArray> firstRecordText(QByteArrayView file);

// A cell read as a whole number: blanks around an optional sign and digits.
// The empty text is 0; anything else, or a number beyond 32 bits, is nothing.
std::optional<qint32> wholeNumber(QByteArrayView text);

// The whole file at `path`; nothing when it exists but cannot be read. A
// missing file reads as no bytes.
std::optional<QByteArray> readWhole(const QString& path);

} // namespace qev::recordfile
