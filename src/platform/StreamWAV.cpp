/*
 * Parses a RIFF WAVE file's fmt and data chunks and streams the data chunk out as little-endian
 * 16-bit PCM. StreamOpen finds and checks both chunks and has setUpConverter pick a Coding and the
 * size of one half-second piece; StreamRead drains out_ and calls refill, which reads the next
 * piece after any partial frame kept from the last and converts its whole frames. StreamSeek only
 * moves filePos_ and empties that state, so the next read starts there.
 */
#include "platform/StreamWAV.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace qev {

namespace {

constexpr quint16 kTagPcm = 1;
constexpr quint16 kTagFloat = 3;
constexpr quint16 kTagALaw = 6;
constexpr quint16 kTagMuLaw = 7;
constexpr quint16 kTagExtensible = 0xFFFE;
// The sub-format GUID of the extensible layout after its first two bytes.
constexpr char kGuidTail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
constexpr int kMaxChannels = 8;
constexpr quint32 kMaxRate = 768000;

struct Chunk {
    qint64 pos = 0; // first byte of its body
    qint64 size = 0;
};

// Finds the first chunk `id` inside the RIFF "WAVE" form, walking the chunks
// within the file's real size.
std::optional<Chunk> findChunk(QFile& file, const char* id)
{
    // Each call starts again at the RIFF header, so lookups may come in any order. An odd-sized
    // chunk is followed by a pad byte, hence size & 1; a size pointing past the end just ends the
    // walk. The found chunk's size is not bounded here.
    const qint64 fileSize = file.size();
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    qint64 at = 12;
    while (fileSize - at >= 8) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return std::nullopt;
        const qint64 size = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith(QByteArrayView(id, 4)))
            return Chunk{at + 8, size};
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// Scales a float in [-1, 1] by 32768 and clamps: 1.0 gives 32768, clamped to 32767; -1.0 gives
// -32768; NaN gives silence.
qint16 clampSample(double v)
{
    if (std::isnan(v))
        return 0;
    return qint16(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
}

// After the XOR, bit 7 is the sign (set means positive), bits 4 to 6 the segment and bits 0 to 3
// the step; each segment above 1 doubles the step's scale.
qint16 aLawToLinear(quint8 a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else if (segment == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (segment - 1);
    return qint16((a & 0x80) ? t : -t);
}

// The bits are inverted, the step is biased and shifted by the segment in bits 4 to 6, then the
// bias is removed; bit 7 set gives a negative sample.
qint16 muLawToLinear(quint8 u)
{
    u = ~u;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return qint16((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

qint64 roundEven(double v)
{
    return qint64(std::nearbyint(v));
}

} // namespace

int StreamWAV::StreamOpen(const QString& Source)
{
    {
        // The source is first opened on its own, so a path that cannot be opened returns NotWav
        // while the stream already open keeps playing.
        QFile probe(Source);
        if (!probe.open(QIODevice::ReadOnly))
            return NotWav;
    }
    StreamClose();

    file_.setFileName(Source);
    if (!file_.open(QIODevice::ReadOnly))
        return NotWav;
    const std::optional<Chunk> data = findChunk(file_, "data");
    const std::optional<Chunk> fmt = findChunk(file_, "fmt ");
    const qint64 fileSize = file_.size();
    if (!data || !fmt || fmt->size < 16 || fmt->size > kMaxFormatBytes || fmt->pos + fmt->size > fileSize) {
        StreamClose();
        return NotWav;
    }
    dataPos_ = data->pos;
    // Clamped to the bytes the file holds after the chunk start, so a header claiming more is cut
    // to the real data.
    dataSize_ = std::clamp<qint64>(data->size, 0, std::max<qint64>(0, fileSize - dataPos_));

    file_.seek(fmt->pos);
    fmt_ = file_.read(fmt->size);
    if (fmt_.size() != fmt->size) {
        StreamClose();
        return NotWav;
    }
    const QByteArray head = fmt_.leftJustified(18, '\0', true);
    formatTag_ = qFromLittleEndian<quint16>(head.constData());
    channels_ = qFromLittleEndian<quint16>(head.constData() + 2);
    const quint32 rate = qFromLittleEndian<quint32>(head.constData() + 4);
    avgBytesPerSec_ = qFromLittleEndian<quint32>(head.constData() + 8);
    blockAlign_ = qFromLittleEndian<quint16>(head.constData() + 12);
    bitsPerSample_ = qFromLittleEndian<quint16>(head.constData() + 14);
    // Sizes the reading divides by or allocates from.
    if (channels_ < 1 || channels_ > kMaxChannels || rate < 1 || rate > kMaxRate || avgBytesPerSec_ == 0 ||
        blockAlign_ == 0) {
        StreamClose();
        return NotWav;
    }
    sampleRate_ = int(rate);
    filePos_ = dataPos_;
    file_.seek(filePos_);

    if (!setUpConverter()) {
        StreamClose();
        return NoConverter;
    }
    resetConversion();
    return Ok;
}

bool StreamWAV::setUpConverter()
{
    quint16 tag = formatTag_;
    // The extensible layout needs 40 bytes and an extension size of at least 22; the real tag is
    // then the first two bytes of the sub-format at offset 24, whose other 14 bytes must equal
    // kGuidTail.
    if (tag == kTagExtensible) {
        if (fmt_.size() < 40 || qFromLittleEndian<quint16>(fmt_.constData() + 16) < 22 ||
            QByteArrayView(fmt_).sliced(26, 14) != QByteArrayView(kGuidTail, 14))
            return false;
        tag = qFromLittleEndian<quint16>(fmt_.constData() + 24);
    }
    const int bytes = bitsPerSample_ / 8;
    // Only whole bytes per sample and a block of exactly one sample per channel pass, so convert's
    // fixed stride and refill's frame count agree.
    if (bitsPerSample_ % 8 != 0 || blockAlign_ != channels_ * bytes)
        return false;
    if (tag == kTagPcm && bytes >= 1 && bytes <= 4)
        coding_ = std::array{Coding::Pcm8, Coding::Pcm16, Coding::Pcm24, Coding::Pcm32}[bytes - 1];
    else if (tag == kTagFloat && bytes == 4)
        coding_ = Coding::Float32;
    else if (tag == kTagFloat && bytes == 8)
        coding_ = Coding::Float64;
    else if (tag == kTagALaw && bytes == 1)
        coding_ = Coding::ALaw;
    else if (tag == kTagMuLaw && bytes == 1)
        coding_ = Coding::MuLaw;
    else
        return false;

    // A piece is whole output frames of about half a second, at least one. Stereo at 44100 Hz:
    // outAlign 4, halfSecond 88200, 22050 frames, outChunk 88200; 24-bit input has blockAlign 6,
    // so inChunk is 132300.
    const int outAlign = 2 * channels_;
    const qint64 halfSecond = roundEven(0.5 * double(outAlign) * sampleRate_);
    const qint64 frames = std::max<qint64>(1, halfSecond / outAlign);
    outChunk_ = frames * outAlign;
    inChunk_ = frames * blockAlign_;
    return true;
}

void StreamWAV::resetConversion()
{
    // Zeroing carry_ and the output forgets any partial frame or unread sound from the old
    // position.
    in_.fill('\0', inChunk_);
    out_.fill('\0', outChunk_);
    carry_ = 0;
    outFill_ = 0;
    outRead_ = 0;
    exhausted_ = false;
}

int StreamWAV::StreamClose()
{
    if (!file_.isOpen())
        return NotWav;
    file_.close();
    file_.setFileName(QString());
    fmt_.clear();
    in_.clear();
    out_.clear();
    inChunk_ = outChunk_ = 0;
    carry_ = outFill_ = outRead_ = 0;
    dataPos_ = dataSize_ = filePos_ = 0;
    channels_ = sampleRate_ = blockAlign_ = bitsPerSample_ = 0;
    avgBytesPerSec_ = 0;
    formatTag_ = 0;
    exhausted_ = false;
    return Ok;
}

int StreamWAV::StreamRead(char* buffer, qint64 length, qint64& read)
{
    read = 0;
    if (!file_.isOpen())
        return EndOfSound;
    // Buffered output is drained first; only an empty out_ calls refill. On EndOfSound `read`
    // still holds the bytes copied before the end.
    while (read < length) {
        const qint64 unread = outFill_ - outRead_;
        if (unread > 0) {
            const qint64 n = std::min(unread, length - read);
            std::memcpy(buffer + read, out_.constData() + outRead_, size_t(n));
            outRead_ += n;
            read += n;
            continue;
        }
        if (!refill())
            return EndOfSound;
    }
    return Ok;
}

bool StreamWAV::refill()
{
    outFill_ = 0;
    outRead_ = 0;
    if (exhausted_)
        return false;
    // Reads the part of inChunk_ not taken by the carried bytes, placed right after them; reaching
    // the data chunk's end marks this as the last piece.
    qint64 want = inChunk_ - carry_;
    const qint64 dataEnd = dataPos_ + dataSize_;
    if (filePos_ + want >= dataEnd) {
        want = std::max<qint64>(0, dataEnd - filePos_);
        exhausted_ = true;
    }
    qint64 got = 0;
    if (want > 0 && file_.seek(filePos_))
        got = std::max<qint64>(0, file_.read(in_.data() + carry_, want));
    filePos_ += got;
    if (got < want)
        exhausted_ = true; // the file ended or failed early
    const qint64 total = carry_ + got;
    // Only whole frames are converted; leftover bytes move to the front of in_ to start the next
    // piece. A partial frame left when the data ends is never converted.
    const qint64 frames = total / blockAlign_;
    convert(in_.constData(), frames, out_.data());
    outFill_ = frames * 2 * channels_;
    carry_ = total - frames * blockAlign_;
    if (carry_ > 0)
        std::memmove(in_.data(), in_.constData() + frames * blockAlign_, size_t(carry_));
    // A piece that brought nothing ends the sound rather than asking again.
    return outFill_ > 0 || !exhausted_;
}

// Samples are read little-endian at the stride of their width; 24- and 32-bit PCM keep their top
// two bytes, and unsigned 8-bit PCM is centred on 128 and scaled by 256 (0 gives -32768, 255 gives
// 32512).
void StreamWAV::convert(const char* in, qint64 frames, char* out) const
{
    const qint64 samples = frames * channels_;
    const auto* src = reinterpret_cast<const uchar*>(in);
    for (qint64 i = 0; i < samples; ++i) {
        qint16 v = 0;
        switch (coding_) {
        case Coding::Pcm8:
            v = qint16((int(src[i]) - 128) * 256);
            break;
        case Coding::Pcm16:
            v = qFromLittleEndian<qint16>(src + 2 * i);
            break;
        case Coding::Pcm24:
            v = qFromLittleEndian<qint16>(src + 3 * i + 1);
            break;
        case Coding::Pcm32:
            v = qFromLittleEndian<qint16>(src + 4 * i + 2);
            break;
        case Coding::Float32:
            v = clampSample(double(qFromLittleEndian<float>(src + 4 * i)));
            break;
        case Coding::Float64:
            v = clampSample(qFromLittleEndian<double>(src + 8 * i));
            break;
        case Coding::ALaw:
            v = aLawToLinear(src[i]);
            break;
        case Coding::MuLaw:
            v = muLawToLinear(src[i]);
            break;
        }
        qToLittleEndian(v, out + 2 * i);
    }
}

int StreamWAV::StreamSeek(qint64 amount, int seekMode)
{
    if (!file_.isOpen())
        return NotWav;
    qint64 offset = 0;
    // Percent takes a share of the data size: 50 of 1000 bytes is 500, cut back to 498 when
    // blockAlign is 6. Seconds multiply by the average byte rate. Any other mode leaves offset 0,
    // the start.
    if (seekMode == Percent) {
        if (amount < 0 || amount > 99)
            return OutOfRange;
        offset = roundEven(double(amount) / 100.0 * double(dataSize_));
    } else if (seekMode == Seconds) {
        if (amount < 0 || double(amount) > double(Duration()) / 1000.0)
            return OutOfRange;
        offset = amount * qint64(avgBytesPerSec_);
    }
    filePos_ = amount == 0 ? dataPos_ : dataPos_ + offset - offset % blockAlign_;
    resetConversion();
    return Ok;
}

qint64 StreamWAV::Duration() const
{
    if (avgBytesPerSec_ == 0)
        return 0;
    return roundEven(double(dataSize_) / double(avgBytesPerSec_) * 1000.0);
}

} // namespace qev
