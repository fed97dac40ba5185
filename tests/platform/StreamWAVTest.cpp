/*
 * Checks that StreamWAV opens RIFF/WAVE files written to disk and reports them as 16-bit with the
 * stored channel count and rate. It also checks that repeated StreamRead calls hand out the
 * samples as 16-bit PCM until EndOfSound. Each test builds a file with the WavBytes helpers, opens
 * it, then reads in fixed blocks through readAll or seeks first. Malformed headers must fail with
 * NotWav and leave the reader closed, and codings with no conversion must fail with NoConverter.
 * Data chunks cut short play only the bytes present, and seeks must land on whole sample blocks.
 */
#include "platform/StreamWAV.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using namespace test;

// Writes the bytes to the named file in the home directory, truncating any earlier file of that
// name, and returns its path. A failed open uses EXPECT because gtest's ASSERT cannot be used in a
// function that returns a value.
QString writeFile(const QByteArray& bytes, const QString& name = u"sound.wav"_s)
{
    const QString path = QDir::homePath() + u'/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

// Packs signed values as little-endian 16-bit words. The cast through qint16 to quint16 keeps the
// two's-complement bits, so -1000 is written as the bytes 18 FC.
QByteArray s16(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b += le16(quint16(qint16(v)));
    return b;
}

// Everything the reader hands out, in blocks of `block` bytes, and the
// result of the last read.
QByteArray readAll(StreamWAV& reader, qint64 block, int* last = nullptr)
{
    QByteArray all;
    QByteArray buffer(block, '\0');
    // The guard stops the loop after 100000 reads, so a reader that never ends fails the test
    // instead of hanging it.
    for (int guard = 0; guard < 100000; ++guard) {
        qint64 read = -1;
        const int result = reader.StreamRead(buffer.data(), block, read);
        // The reported byte count is appended before the result is looked at, so bytes handed out
        // by the call that ends the loop are kept too.
        all += buffer.first(read);
        if (result != StreamWAV::Ok) {
            if (last)
                *last = result;
            return all;
        }
    }
    ADD_FAILURE() << "the reader never ended";
    return all;
}

TEST(StreamWAV, HandsOutEveryStoredCodingAs16BitPcm)
{
    const auto floats = [](std::initializer_list<float> values) {
        QByteArray b;
        for (const float v : values) {
            QByteArray f(4, '\0');
            qToLittleEndian(v, f.data());
            b += f;
        }
        return b;
    };
    struct Case {
        const char* what;
        QByteArray file;
        int channels, rate;
        QByteArray expected;
    };
    const QByteArray plain = s16({0, 1000, -1000, 32767, -32768, 12345});
    // The expected values trace the conversion to 16 bits. 8-bit is unsigned, so 0x80 gives 0 and
    // 0xFF gives (255-128)*256 = 32512. 24- and 32-bit keep their top two bytes, so 11 22 33 gives
    // 0x3322 and FF FF 80 gives 0x80FF, which is -32513. Floats scale by 32768, so 0.5 gives
    // 16384, and 2.0 clips to 32767.
    const Case cases[] = {
        {"16-bit PCM, 16-byte format chunk", pcm(2, 44100, 16, plain), 2, 44100, plain},
        {"8-bit PCM", pcm(1, 8000, 8, QByteArray("\x80\x00\xFF\x81", 4)), 1, 8000, s16({0, -32768, 32512, 256})},
        {"24-bit PCM", pcm(1, 48000, 24, QByteArray("\x11\x22\x33\xFF\xFF\x80", 6)), 1, 48000, s16({0x3322, -32513})},
        {"32-bit PCM", pcm(1, 48000, 32, QByteArray("\x00\x00\x34\x12\x00\x00\xCC\xED", 8)), 1, 48000,
         s16({0x1234, -0x1234})},
        {"32-bit float, clipped", riff(chunk("fmt ", fmtBody(3, 1, 22050, 32)) + chunk("data", floats({0.5f, -1.0f, 2.0f}))),
         1, 22050, s16({16384, -32768, 32767})},
        {"A-law", riff(chunk("fmt ", fmtBody(6, 1, 8000, 8)) + chunk("data", QByteArray("\xD5\x55\x2A", 3))), 1, 8000,
         s16({8, -8, -32256})},
        {"mu-law", riff(chunk("fmt ", fmtBody(7, 1, 8000, 8)) + chunk("data", QByteArray("\xFF\x7F\x00", 3))), 1, 8000,
         s16({0, 0, -32124})},
        {"extensible PCM", riff(chunk("fmt ", extensibleBody(1, 2, 44100, 16)) + chunk("data", plain)), 2, 44100, plain},
        {"chunks before the format, odd-sized", riff(chunk("LIST", "abc") + chunk("fmt ", fmtBody(1, 1, 8000, 16)) +
                                                     chunk("data", plain)),
         1, 8000, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamWAV reader;
        ASSERT_EQ(reader.StreamOpen(writeFile(c.file)), StreamWAV::Ok);
        // Every stored width in these cases is reported as 16 bits, the width of the converted
        // output.
        EXPECT_EQ(reader.BitsPerSample(), 16);
        EXPECT_EQ(reader.Channels(), c.channels);
        EXPECT_EQ(reader.SamplesPerSecond(), c.rate);
        int last = -1;
        EXPECT_EQ(readAll(reader, 4096, &last), c.expected);
        EXPECT_EQ(last, StreamWAV::EndOfSound);
        EXPECT_EQ(reader.StreamClose(), StreamWAV::Ok);
        // A second close finds nothing open and reports NotWav.
        EXPECT_EQ(reader.StreamClose(), StreamWAV::NotWav);
    }
}

TEST(StreamWAV, RefusesHostileOrUnplayableHeadersWithoutTrustingTheirSizes)
{
    const QByteArray data = pattern(400, 1);
    struct Case {
        const char* what;
        QByteArray file;
        int result;
    };
    // Structural faults give NotWav, including size fields larger than the format limit or the
    // file. Well-formed headers whose coding has no conversion give NoConverter; for example, 2
    // channels of 16 bits need a block align of 4, not 3. The zero-bytes-per-second case
    // overwrites offset 8 of the format body, the average-bytes-per-second field of the WAVE
    // layout.
    const Case cases[] = {
        {"not RIFF", "RIFX" + pcm(1, 8000, 16, data).mid(4), StreamWAV::NotWav},
        {"RIFF header cut short", "RIFF\x10\x00", StreamWAV::NotWav},
        {"no data chunk", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16))), StreamWAV::NotWav},
        {"no format chunk", riff(chunk("data", data)), StreamWAV::NotWav},
        {"format chunk of 14 bytes", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16).left(14)) + chunk("data", data)),
         StreamWAV::NotWav},
        {"format chunk over 64 KiB", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16) + QByteArray(65536, '\0')) +
                                          chunk("data", data)),
         StreamWAV::NotWav},
        {"format chunk claiming 4 GiB", riff(chunk("data", data) + chunk("fmt ", fmtBody(1, 1, 8000, 16), 0xFFFFFFF0u)),
         StreamWAV::NotWav},
        {"format chunk past the end", riff(chunk("data", data) + chunk("fmt ", fmtBody(1, 1, 8000, 16), 40)),
         StreamWAV::NotWav},
        {"zero channels", riff(chunk("fmt ", fmtBody(1, 0, 8000, 16, 2)) + chunk("data", data)), StreamWAV::NotWav},
        {"zero block align", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16, 0)) + chunk("data", data)), StreamWAV::NotWav},
        {"zero sample rate", riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + chunk("data", data)), StreamWAV::NotWav},
        {"zero bytes per second",
         riff(chunk("fmt ", fmtBody(1, 1, 8000, 16).replace(8, 4, le32(0))) + chunk("data", data)), StreamWAV::NotWav},
        {"huge sample rate", riff(chunk("fmt ", fmtBody(1, 1, 0xFFFFFFFFu, 16)) + chunk("data", data)),
         StreamWAV::NotWav},
        {"ADPCM", riff(chunk("fmt ", fmtBody(2, 1, 8000, 4, 256)) + chunk("data", data)), StreamWAV::NoConverter},
        {"12-bit PCM", riff(chunk("fmt ", fmtBody(1, 1, 8000, 12, 2)) + chunk("data", data)), StreamWAV::NoConverter},
        {"block align that does not fit the samples", riff(chunk("fmt ", fmtBody(1, 2, 8000, 16, 3)) + chunk("data", data)),
         StreamWAV::NoConverter},
        {"extensible with an unknown sub-format",
         riff(chunk("fmt ", extensibleBody(0x55, 1, 8000, 16)) + chunk("data", data)), StreamWAV::NoConverter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamWAV reader;
        EXPECT_EQ(reader.StreamOpen(writeFile(c.file)), c.result);
        // After a failed open, reads give EndOfSound with zero bytes and seeks give NotWav.
        EXPECT_FALSE(reader.isOpen());
        qint64 read = -1;
        char buffer[16];
        EXPECT_EQ(reader.StreamRead(buffer, sizeof buffer, read), StreamWAV::EndOfSound);
        EXPECT_EQ(read, 0);
        EXPECT_EQ(reader.StreamSeek(0, StreamWAV::Seconds), StreamWAV::NotWav);
    }
    StreamWAV reader;
    EXPECT_EQ(reader.StreamOpen(QDir::homePath() + u"/no-such.wav"_s), StreamWAV::NotWav);
}

TEST(StreamWAV, ADataChunkLongerThanTheFilePlaysWhatIsThereAndEnds)
{
    struct Case {
        const char* what;
        QByteArray file;
        QByteArray expected;
        qint64 durationMs;
    };
    const QByteArray data = pattern(16000, 2); // half a second of 8 kHz stereo 16-bit
    // Duration comes from the bytes present, not the claimed size. 16000 bytes at 8000 frames of 4
    // bytes a second is 500 ms. The trailing "xy" is less than one 4-byte frame, so it is never
    // handed out.
    const Case cases[] = {
        {"claims 4 GiB", riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", data, 0xFFFFFFFFu)), data, 500},
        {"claims more, ends in half a frame",
         riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", data + "xy", 90000)), data, 500},
        {"empty", riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", QByteArray())), QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamWAV reader;
        ASSERT_EQ(reader.StreamOpen(writeFile(c.file)), StreamWAV::Ok);
        EXPECT_EQ(reader.Duration(), c.durationMs);
        int last = -1;
        EXPECT_EQ(readAll(reader, 10240, &last), c.expected);
        EXPECT_EQ(last, StreamWAV::EndOfSound);
        qint64 read = -1;
        char buffer[4];
        // Once ended, further reads keep returning EndOfSound and no bytes.
        EXPECT_EQ(reader.StreamRead(buffer, 4, read), StreamWAV::EndOfSound);
        EXPECT_EQ(read, 0);
    }
}

TEST(StreamWAV, JumpsLandOnWholeBlocksAndHandOutOnlyTheNewPlace)
{
    // 10 s of 8 kHz stereo 16-bit: 320000 bytes, 2.3 output chunks a second.
    const QByteArray data = pattern(320000, 3);
    StreamWAV reader;
    ASSERT_EQ(reader.StreamOpen(writeFile(pcm(2, 8000, 16, data))), StreamWAV::Ok);
    EXPECT_EQ(reader.Duration(), 10000);
    EXPECT_EQ(readAll(reader, 10240), data) << "the whole sound across many chunks";

    struct Case {
        qint64 amount;
        int mode;
        int result;
        qint64 from; // byte of the data the reading goes on from
    };
    // The data runs at 32000 bytes a second (8000 frames of 4 bytes). So 99 % of 320000 is 316800,
    // 33 % is 105600 and 3 s is 96000. 10 s is the very end, so reading after it yields nothing,
    // while 100 % and 11 s are refused as OutOfRange.
    const Case cases[] = {
        {0, StreamWAV::Percent, StreamWAV::Ok, 0},
        {99, StreamWAV::Percent, StreamWAV::Ok, 316800},
        {33, StreamWAV::Percent, StreamWAV::Ok, 105600},
        {100, StreamWAV::Percent, StreamWAV::OutOfRange, -1},
        {-1, StreamWAV::Percent, StreamWAV::OutOfRange, -1},
        {3, StreamWAV::Seconds, StreamWAV::Ok, 96000},
        {10, StreamWAV::Seconds, StreamWAV::Ok, 320000},
        {11, StreamWAV::Seconds, StreamWAV::OutOfRange, -1},
        {-1, StreamWAV::Seconds, StreamWAV::OutOfRange, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << (c.mode == StreamWAV::Percent ? " %" : " s"));
        // Half-way through a chunk, so converted sound is waiting.
        ASSERT_EQ(reader.StreamSeek(0, StreamWAV::Seconds), StreamWAV::Ok);
        QByteArray some(1000, '\0');
        qint64 read = 0;
        reader.StreamRead(some.data(), some.size(), read);
        EXPECT_EQ(reader.StreamSeek(c.amount, c.mode), c.result);
        // A refused seek is marked by from = -1, so only its result is checked.
        if (c.from >= 0)
            EXPECT_EQ(readAll(reader, 7000), data.mid(c.from));
    }

    // Block align 3 (24-bit mono): 1 % of 1000 bytes is 10, cut to 9.
    const QByteArray odd = pattern(1002, 4);
    ASSERT_EQ(reader.StreamOpen(writeFile(pcm(1, 1000, 24, odd), u"odd.wav"_s)), StreamWAV::Ok);
    ASSERT_EQ(reader.StreamSeek(1, StreamWAV::Percent), StreamWAV::Ok);
    QByteArray tail;
    // The expected output starts at byte 9 and keeps the upper two bytes of each 3-byte
    // little-endian sample. This is the same top-16-bit rule traced in the conversion test.
    for (qsizetype i = 9; i + 3 <= odd.size(); i += 3)
        tail += odd.mid(i + 1, 2);
    EXPECT_EQ(readAll(reader, 512), tail);
}

} // namespace
} // namespace qev
