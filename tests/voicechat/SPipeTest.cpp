/*
 * Tests SPipe, a byte pipe of fixed capacity. Bytes come out in the order written whatever the
 * read sizes, a read takes only what waits, and a full pipe takes only what fits. A write before
 * Crear shows one error box, and a failed Crear resets the counters.
 */
#include "voicechat/SPipe.h"

#include "support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

// Bytes vary with position and seed, and the i / 256 term shifts them every 256 bytes, so a
// reordered or repeated piece fails the comparison.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 13 + seed * 7 + i / 256) & 0xFF);
    return b;
}

struct SPipe_ : ::testing::Test {
    test::RecordingMessageBoxes boxes;
    SPipe pipe{boxes};
};

TEST_F(SPipe_, BytesComeOutInTheOrderWrittenWhateverTheReadSizes)
{
    ASSERT_TRUE(pipe.Crear(50'000'000));
    ASSERT_TRUE(pipe.ItReady());
    EXPECT_EQ(pipe.nBytesTotal(), u"50000000"_s);
    EXPECT_EQ(pipe.Actualizar_nBytesTotal(), 50'000'000);
    EXPECT_EQ(pipe.nBytesActual(), 0);
    EXPECT_NE(pipe.GetReadHandle(), 0);

    QByteArray written;
    // The sizes do not line up with the reads; together they make 16,195 bytes.
    for (int n : {2048, 4096, 1, 2047, 8000, 3}) {
        const QByteArray piece = pattern(n, n);
        ASSERT_EQ(pipe.toWrite(piece.constData(), n), n);
        written += piece;
    }
    EXPECT_EQ(pipe.nBytesActual(), written.size());

    QByteArray read;
    // These reads ask for 19,437 bytes, more than was written, so the last ones come back short
    // and the pipe ends empty.
    for (int n : {4096, 1000, 2048, 5, 4096, 4096, 4096}) {
        QByteArray buf(n, '\0');
        const qint64 got = pipe.toRead(buf.data(), n);
        read += buf.left(got);
        EXPECT_EQ(pipe.nBytesActual(), written.size() - read.size());
    }
    EXPECT_EQ(read, written);
    EXPECT_EQ(pipe.Written_nBytesActual(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SPipe_, AShortReadTakesWhatWaitsAndAnEmptyPipeNeverBlocks)
{
    ASSERT_TRUE(pipe.Crear(50'000'000));
    const QByteArray block = pattern(2048, 1);
    pipe.toWrite(block.constData(), block.size());
    QByteArray buf(4096, '\0');
    EXPECT_EQ(pipe.toRead(buf.data(), 4096), 2048);
    EXPECT_EQ(buf.left(2048), block);
    EXPECT_EQ(pipe.nBytesActual(), 0);
    EXPECT_EQ(pipe.toRead(buf.data(), 4096), 0);
    EXPECT_EQ(pipe.nBytesActual(), 0);
}

TEST_F(SPipe_, AFullPipeStoresOnlyWhatFitsAndSaysHowMuch)
{
    ASSERT_TRUE(pipe.Crear(5000));
    const QByteArray block = pattern(4096, 2);
    EXPECT_EQ(pipe.toWrite(block.constData(), 4096), 4096);
    // With a capacity of 5000, the second write has room for 5000 - 4096 = 904 bytes, and the
    // third has room for none.
    EXPECT_EQ(pipe.toWrite(block.constData(), 4096), 904);
    EXPECT_EQ(pipe.toWrite(block.constData(), 4096), 0);
    EXPECT_EQ(pipe.nBytesActual(), 5000);
    QByteArray buf(5000, '\0');
    ASSERT_EQ(pipe.toRead(buf.data(), 5000), 5000);
    EXPECT_EQ(buf, block + block.left(904));
}

TEST_F(SPipe_, AWriteWithoutAWriteEndFailsAndOnlyANeverMadePipeSaysSo)
{
    const QByteArray block = pattern(2048, 3);
    // Before Crear the pipe has no write end, so the write returns 0, beeps once and shows one
    // box.
    EXPECT_EQ(pipe.toWrite(block.constData(), 2048), 0);
    EXPECT_EQ(boxes.beeps, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"WritePipe Handle = 0"_s, u" Pipe Write Error!! "_s, BoxIcon::Critical}));
    EXPECT_EQ(pipe.nBytesActual(), 0);

    ASSERT_TRUE(pipe.Crear(50'000'000));
    pipe.toWrite(block.constData(), 2048);
    pipe.Destroy();
    EXPECT_FALSE(pipe.ItReady());
    EXPECT_EQ(pipe.GetReadHandle(), 0);
    // After Destroy, writes and reads return 0 with no further box or beep, even on a second
    // Destroy.
    EXPECT_EQ(pipe.toWrite(block.constData(), 2048), 0);
    QByteArray buf(2048, '\0');
    EXPECT_EQ(pipe.toRead(buf.data(), 2048), 0);
    pipe.Destroy();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.beeps, 1);
}

TEST_F(SPipe_, AFailedCreationClearsTheValues)
{
    ASSERT_TRUE(pipe.Crear(1000));
    // The size -1 is refused, which leaves the pipe not ready and its counters at zero, even
    // though it was created just before.
    EXPECT_FALSE(pipe.Crear(-1));
    EXPECT_FALSE(pipe.ItReady());
    EXPECT_EQ(pipe.mvarnBytesTotal(), 0);
    EXPECT_EQ(pipe.nBytesActual(), 0);
    EXPECT_EQ(pipe.nBytesTotal(), u"0"_s);
}

} // namespace
} // namespace qev
