/*
 * Reads and writes files of fixed-length records: Writer appends zero-filled records of one
 * length, each starting with its text's 2-byte little-endian length, and Reader finds record n at
 * (n − 1) × length in a byte view whose bytes must outlive it. firstRecordText reads the first
 * record before the length is known, so a caller can take the length from it and then build a
 * Reader; wholeNumber and readWhole give the number parsing and file access around that.
 */
#include "records/FixedRecordFile.h"

#include <QFile>
#include <QtEndian>

#include <limits>

namespace qev::recordfile {

Writer::Writer(qsizetype recordLength, qsizetype expectedRecords)
    : length_(recordLength)
{
    if (expectedRecords > 0 && recordLength > 0)
        bytes_.reserve(expectedRecords * recordLength);
}

bool Writer::append(QByteArrayView text)
{
    // A record needs 2 bytes for the length, so at most length − 2 bytes of text fit; otherwise
    // nothing is appended.
    if (length_ < 2 || text.size() > length_ - 2)
        return false;
    const qsizetype start = bytes_.size();
    bytes_.resize(start + length_, '\0');
    qToLittleEndian<quint16>(quint16(text.size()), bytes_.data() + start);
    if (!text.isEmpty())
        memcpy(bytes_.data() + start + 2, text.data(), size_t(text.size()));
    ++count_;
    return true;
}

Reader::Reader(QByteArrayView file, qsizetype recordLength)
    : file_(file)
    , length_(recordLength)
{
}

bool Reader::holds(qsizetype n) const
{
    // A partial last record counts: 2500 bytes at length 1050 hold records 1 to 3.
    return n >= 1 && n <= file_.size() / length_ + (file_.size() % length_ ? 1 : 0);
}

std::optional<QByteArray> Reader::record(qsizetype n) const
{
    if (n < 1 || length_ < 2)
        return std::nullopt;
    // A record past the end reads as the empty text, unlike a damaged one, which is nullopt.
    if (!holds(n))
        return QByteArray();
    const qsizetype start = (n - 1) * length_;
    const QByteArrayView rec = file_.sliced(start, std::min(length_, file_.size() - start));
    if (rec.size() < 2)
        return std::nullopt;
    const qsizetype k = qFromLittleEndian<quint16>(rec.data());
    // A stored length past the record, or past a cut-short last record, marks damage.
    if (k > length_ - 2 || k > rec.size() - 2)
        return std::nullopt;
    return rec.sliced(2, k).toByteArray();
}

std::optional<QByteArray> firstRecordText(QByteArrayView file)
{
    if (file.size() < 2)
        return QByteArray();
    const qsizetype k = qFromLittleEndian<quint16>(file.data());
    // Only the longest record length bounds the text here, since the file's own length is not
    // known yet.
    if (k > MaxRecordLength - 2 || k > file.size() - 2)
        return std::nullopt;
    return file.sliced(2, k).toByteArray();
}

std::optional<qint32> wholeNumber(QByteArrayView text)
{
    const QByteArrayView t = text.trimmed();
    if (t.isEmpty())
        return 0;
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        value = value * 10 + (t[i] - '0');
        // Stopping once the value passes max + 1 keeps the qint64 from overflowing and still
        // admits −2147483648; a positive 2147483648 is refused after the sign is applied.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    // A missing file is empty data, not an error; failing to open or read it is.
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace qev::recordfile
