/*
 * Reads and writes a sticky collection as fixed-length records. Each record is a two-byte
 * little-endian length, the text, then zero padding up to length L. The first record holds L as
 * decimal text, the second the note count plus one, then one record per note and a final empty
 * record. Read failures are thrown as Failed, then caught in readStickyCollection and turned into
 * a numbered error result.
 */
#include "tools/StickyVsnFile.h"


#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The failures a reader reports, with the numbers and texts the program has
// always given them.
struct ReadFailure {
    int number;
    const char16_t* text;
};
constexpr ReadFailure kOverflow{6, u"Overflow"};
constexpr ReadFailure kSubscript{9, u"Subscript out of range"};
constexpr ReadFailure kTypeMismatch{13, u"Type mismatch"};
constexpr ReadFailure kBadRecordLength{59, u"Bad record length"};
constexpr ReadFailure kPastEnd{62, u"Input past end of file"};
constexpr ReadFailure kPermission{70, u"Permission denied"};
constexpr ReadFailure kAccess{75, u"Path/File access error"};

struct Failed {
    ReadFailure failure;
};

void putRecord(QByteArray& file, const QByteArray& text, int recordLength)
{
    const qsizetype start = file.size();
    const auto count = quint16(text.size());
    file += char(count & 0xFF);
    file += char(count >> 8);
    file += text;
    // The zero padding brings the record to `recordLength`: "12" with a length of 11 gives 02 00,
    // then '1' '2', then seven zero bytes.
    file.append(start + recordLength - file.size(), '\0');
}

// One record's text: `start` is where the record begins, `room` the bytes
// its text may take.
QByteArray getRecord(QIODevice& device, qint64 start, qint64 room)
{
    const qint64 size = device.size();
    // A record starting at or past the end of the device reads as empty, not as an error.
    if (start >= size)
        return {};
    if (!device.seek(start))
        throw Failed{kAccess};
    const QByteArray head = device.read(2);
    if (head.size() < 2)
        throw Failed{kPastEnd};
    const qint64 count = quint8(head[0]) | (qint64(quint8(head[1])) << 8);
    // A length larger than the record's room is an error even if the bytes are there.
    if (count > room)
        throw Failed{kBadRecordLength};
    const QByteArray text = device.read(count);
    if (text.size() != count)
        throw Failed{kPastEnd};
    return text;
}

// A whole number as the record holds it: blanks around it, an optional sign,
// decimal digits.
int wholeNumber(const QByteArray& record)
{
    const QByteArray text = record.trimmed();
    qsizetype at = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+'))
        ++at;
    if (at >= text.size())
        throw Failed{kTypeMismatch};
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            throw Failed{kTypeMismatch};
        // The loop stops at 32768 so a long digit string cannot overflow. The value 32768 still
        // passes here so that "-32768" is accepted, and the range check below rejects "32768".
        value = value * 10 + (text[at] - '0');
        if (value > 32768)
            throw Failed{kOverflow};
    }
    value = negative ? -value : value;
    if (value > 32767 || value < -32768)
        throw Failed{kOverflow};
    return int(value);
}

StickyCollectionRead failedWith(ReadFailure failure)
{
    StickyCollectionRead read;
    read.outcome = StickyCollectionRead::Outcome::Failed;
    read.errorNumber = failure.number;
    read.errorText = QString::fromUtf16(failure.text);
    return read;
}

} // namespace

std::optional<QByteArray> stickyCollectionBytes(const StickySlots& slots)
{
    QList<QByteArray> notes;
    qsizetype longest = 0;
    for (int slot = 1; slot <= kStickySlots; ++slot) {
        if (isBlankNote(slots[slot]))
            continue;
        notes.append(slots[slot]);
        longest = std::max(longest, slots[slot].size());
    }
    // The record length is the longest note plus 10, at least 11: a longest note of 5 gives 15,
    // and no notes give 11.
    const qsizetype recordLength = std::max<qsizetype>(longest + 10, 11);
    if (recordLength > kMostStickyRecordLength)
        return std::nullopt;
    const int L = int(recordLength);

    QByteArray file;
    // The bytes reserved cover the length record, the count record, the notes and the final empty
    // record.
    file.reserve(L * (notes.size() + 3));
    putRecord(file, QByteArray::number(L), L);
    // The stored count is one more than the number of notes; the reader loads count - 1 notes.
    putRecord(file, QByteArray::number(notes.size() + 1), L);
    for (const QByteArray& note : notes)
        putRecord(file, note, L);
    putRecord(file, QByteArray(), L);
    return file;
}

StickyCollectionRead readStickyCollection(QIODevice& device)
{
    StickyCollectionRead read;
    try {
        // The first record is read with the shortest record length a file
        // can have, 10, before the file's own is known.
        const QByteArray first = getRecord(device, 0, 8);
        // An empty first record, such as from an empty file, returns the default result, which is
        // not marked Read.
        if (first.isEmpty())
            return read;
        const int L = wholeNumber(first);
        if (L <= 10)
            return read;
        const int count = wholeNumber(getRecord(device, L, L - 2));
        // A count of 101 still fits (100 notes), but 102 is a subscript error.
        if (count - 1 > kStickySlots)
            throw Failed{kSubscript};
        for (int i = 1; i <= count - 1; ++i)
            read.notes[i] = plainNote(getRecord(device, qint64(i + 1) * L, L - 2));
    } catch (const Failed& failed) {
        return failedWith(failed.failure);
    }
    read.outcome = StickyCollectionRead::Outcome::Read;
    return read;
}

StickyCollectionRead readStickyCollectionFile(const QString& path)
{
    const QFileInfo info(path);
    // A missing file returns the default result rather than an error. A path that exists but is
    // not a file is an access error, and a file that fails to open is a permission error.
    if (!info.exists())
        return {};
    if (!info.isFile())
        return failedWith(kAccess);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failedWith(kPermission);
    return readStickyCollection(file);
}

} // namespace qev
