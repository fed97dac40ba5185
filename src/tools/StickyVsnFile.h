#pragma once

#include "tools/StickyCollection.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

namespace qev {

// Sticky note collection files (".vsn"): fixed-length records of L bytes.
// Each record holds one text: a 2-byte little-endian byte count, the text
// in the system's single-byte code page, then padding to the record's end.
// Record 1 holds L in decimal, record 2 the number of notes plus one, then
// one record per note in slot order (blank slots left out), then an empty
// record that no reader needs.

// The file for the non-blank notes of `slots`: L is the longest note plus 10
// (at least 11), the padding is zero bytes. Nothing when a note is too long
// for a record length the format can carry.
std::optional<QByteArray> stickyCollectionBytes(const StickySlots& slots);

// The outcome of reading a collection file.
struct StickyCollectionRead {
    enum class Outcome {
        Read,     // the notes are in `notes`, slots 1 to n
        NotAFile, // no first record, or a record length of 10 or less
        Failed,   // a failure with a number and a description
    };
    Outcome outcome = Outcome::NotAFile;
    StickySlots notes;
    int errorNumber = 0;
    QString errorText;
};

// The largest record length a collection file may declare.
inline constexpr int kMostStickyRecordLength = 32767;

// Reads a collection from a device open for reading. Every size and count
// is checked before it is used: a record length from 11 to 32767, at most
// 100 notes, every text within its record and within the file. A record
// wholly past the end of the file reads as an empty text; one that starts
// inside the file but runs past its end is a failure. At most the records
// the counts name are read, so a huge file costs no more than a small one.
// Notes come back with their line breaks and NUL bytes as blanks.
StickyCollectionRead readStickyCollection(QIODevice& device);

// The same for a file: a missing or empty file is NotAFile (nothing is
// created); one that exists but cannot be opened is a failure.
StickyCollectionRead readStickyCollectionFile(const QString& path);

} // namespace qev
