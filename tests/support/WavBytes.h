#pragma once

#include <QByteArray>
#include <QtEndian>

#include <optional>

// Builders of WAV files' bytes, for tests of the readers and players.
namespace qev::test {

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A chunk as it stands in the file: id, size (the body's own unless given),
// body and the pad byte of an odd body.
inline QByteArray chunk(const char* id, const QByteArray& body, std::optional<quint32> declared = std::nullopt)
{
    QByteArray c = QByteArray(id, 4) + le32(declared.value_or(quint32(body.size()))) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

inline QByteArray fmtBody(quint16 tag, int channels, quint32 rate, int bits, int blockAlign = -1)
{
    const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
    return le16(tag) + le16(quint16(channels)) + le32(rate) + le32(rate * quint32(align)) +
           le16(quint16(align)) + le16(quint16(bits));
}

// The extensible format with the given sub-format tag in its GUID.
inline QByteArray extensibleBody(quint16 subTag, int channels, quint32 rate, int bits)
{
    static const char tail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
    return fmtBody(0xFFFE, channels, rate, bits) + le16(22) + le16(quint16(bits)) + le32(3) + le16(subTag) +
           QByteArray(tail, 14);
}

inline QByteArray riff(const QByteArray& chunks)
{
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

inline QByteArray pcm(int channels, quint32 rate, int bits, const QByteArray& data)
{
    return riff(chunk("fmt ", fmtBody(1, channels, rate, bits)) + chunk("data", data));
}

// Bytes that differ from frame to frame, so a lost or doubled piece shows.
inline QByteArray pattern(qsizetype size, int seed)
{
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed * 31 + i / 251) & 0xFF);
    return b;
}

} // namespace qev::test
