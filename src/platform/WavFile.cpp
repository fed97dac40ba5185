/*
 * Parses a RIFF WAVE buffer into a WavSound. parseWav walks the chunks from offset 12 and checks
 * each one against the real buffer size. It hands the single fmt chunk to readFormat and stops at
 * the first data chunk, which it trims to whole frames. readFormat accepts plain PCM, or the
 * extensible wrapper whose sub-format names PCM, and rejects out-of-range channels, rates, sample
 * widths or block sizes.
 */
#include "platform/WavFile.h"

#include <cstdint>

namespace qev {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;
// The rest of the PCM sub-format GUID after its first two bytes (the format tag).
constexpr unsigned char kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 768000;

quint16 u16(QByteArrayView b, qsizetype at)
{
    // No bounds check here: every caller has already checked the length covering these offsets.
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

quint32 u32(QByteArrayView b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

struct Format {
    int channels;
    int rate;
    int bits;
    int blockAlign;
};

std::optional<Format> readFormat(QByteArrayView chunk)
{
    if (chunk.size() < 16)
        return std::nullopt;
    quint16 tag = u16(chunk, 0);
    if (tag == kFormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID.
        if (chunk.size() < 40 || u16(chunk, 16) < 22)
            return std::nullopt;
        const QByteArrayView guidTail = chunk.sliced(26, 14);
        if (guidTail != QByteArrayView(reinterpret_cast<const char*>(kPcmGuidTail), 14))
            return std::nullopt;
        // The sub-format's first two bytes carry the real tag, so an extensible chunk goes on only
        // when that tag is PCM.
        tag = u16(chunk, 24);
    }
    if (tag != kFormatPcm)
        return std::nullopt;
    // The rate is clamped to kMaxRate + 1 before the int cast, so 0xFFFFFFFF cannot wrap to a
    // negative value; it then fails the range check below.
    const Format f{u16(chunk, 2), int(qMin<quint32>(u32(chunk, 4), kMaxRate + 1)), u16(chunk, 14), u16(chunk, 12)};
    if (f.channels < 1 || f.channels > kMaxChannels || f.rate < 1 || f.rate > kMaxRate)
        return std::nullopt;
    if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)
        return std::nullopt;
    // For example, stereo 16-bit needs a block align of 4, and mono 24-bit needs 3.
    if (f.blockAlign != f.channels * f.bits / 8)
        return std::nullopt;
    return f;
}

} // namespace

std::optional<WavSound> parseWav(QByteArrayView bytes)
{
    if (bytes.size() < 12 || bytes.first(4) != "RIFF" || bytes.sliced(8, 4) != "WAVE")
        return std::nullopt;
    // The RIFF size is not trusted: the chunks are walked within the file.
    std::optional<Format> format;
    qsizetype at = 12;
    while (bytes.size() - at >= 8) {
        const QByteArrayView id = bytes.sliced(at, 4);
        const quint64 size = u32(bytes, at + 4);
        const qsizetype body = at + 8;
        const qsizetype left = bytes.size() - body;
        if (id == "fmt ") {
            // A second fmt chunk, or one longer than the bytes left, rejects the file.
            if (format || size > quint64(left))
                return std::nullopt;
            format = readFormat(bytes.sliced(body, qsizetype(size)));
            if (!format)
                return std::nullopt;
        } else if (id == "data") {
            // Sound before its format cannot be played.
            if (!format)
                return std::nullopt;
            const qsizetype available = qsizetype(qMin<quint64>(size, quint64(left)));
            // With 1001 bytes available and a block align of 4, 1000 bytes (250 frames) are kept;
            // less than one frame rejects the file.
            const qsizetype whole = available - available % format->blockAlign;
            if (whole <= 0)
                return std::nullopt;
            WavSound sound;
            sound.channels = format->channels;
            sound.sampleRate = format->rate;
            sound.bitsPerSample = format->bits;
            sound.frameBytes = format->blockAlign;
            sound.frames = bytes.sliced(body, whole).toByteArray();
            return sound;
        }
        // Chunks are padded to an even size.
        const quint64 next = quint64(body) + size + (size & 1);
        if (next > quint64(bytes.size()))
            return std::nullopt;
        at = qsizetype(next);
    }
    // Reached when fewer than 8 bytes remain for a chunk header before any data chunk is found.
    return std::nullopt;
}

} // namespace qev
