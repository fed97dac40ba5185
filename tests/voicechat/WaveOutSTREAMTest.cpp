/*
 * Tests a stream-backed wave output in three ways: which formats Init accepts, that WriteSamples
 * queues only whole 16-bit samples, and how the end flag is set and cleared. Each test gets a
 * fresh fixture object, and SetUp sets the output environment variables first.
 */
#include "voicechat/WaveOutSTREAM.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace qev {
namespace {

struct WaveOutSTREAM_ : ::testing::Test {
    void SetUp() override
    {
        // These are set in SetUp, so they are in place before any test body calls Init.
        qputenv("QEV_WAVE_OUTPUT", "paced");
        qputenv("QEV_WAVE_PACED_FILE", "");
    }
    WaveOutSTREAM out;
};

TEST_F(WaveOutSTREAM_, OpensOnlyTheStreamsSixteenBitMonoFormat)
{
    struct Case {
        int rate, channels, bits;
        bool opens;
    };
    for (const Case& c : {Case{44100, 1, 16, true}, Case{8000, 1, 16, true}, Case{44100, 1, 8, false},
                          Case{44100, 2, 16, false}, Case{44100, 1, 24, false}, Case{0, 1, 16, false}}) {
        // Opening a device before each case means every later Init has something to close, so the
        // StatusChanged check below always has a signal to see.
        ASSERT_TRUE(out.Init(44100, 1, 16, -1)); // something open before each case
        QSignalSpy status(&out, &WaveOut::StatusChanged);
        EXPECT_EQ(out.Init(c.rate, c.channels, c.bits, -1), c.opens) << c.rate << " " << c.channels << " " << c.bits;
        // A block is one 16-bit mono sample, so blockAlign is 2 after a successful open and 0
        // after a refused one.
        EXPECT_EQ(out.blockAlign(), c.opens ? 2 : 0);
        // What was open has been closed either way.
        ASSERT_GE(status.count(), 1);
        // The first status sent is expected to be 2 whether the new format opened or was refused.
        EXPECT_EQ(status.at(0).at(0).toInt(), 2);
    }
}

TEST_F(WaveOutSTREAM_, QueuesWholeSamplesOnly)
{
    ASSERT_TRUE(out.Init(44100, 1, 16, -1));
    const QByteArray block(2048, '\x11');
    // 2047 bytes is not a multiple of the 2-byte block, so nothing is queued. 2048 bytes is 1024
    // samples and makes exactly one buffer.
    EXPECT_FALSE(out.WriteSamples(block.constData(), 2047, 0));
    EXPECT_EQ(out.Buffers(), 0);
    EXPECT_TRUE(out.WriteSamples(block.constData(), 2048, 0));
    EXPECT_EQ(out.Buffers(), 1);
}

TEST_F(WaveOutSTREAM_, TheEndFlagIsSetAndClearedOnlyByItsOwnMembers)
{
    EXPECT_FALSE(out.ENDITALLstat());
    out.StopDaProcess();
    EXPECT_TRUE(out.ENDITALLstat());
    ASSERT_TRUE(out.Init(44100, 1, 16, -1));
    EXPECT_TRUE(out.Deinit());
    EXPECT_TRUE(out.ENDITALLstat());
    // Deinit leaves the flag set; only setEndPipeMonitoring(false) clears it here.
    out.setEndPipeMonitoring(false);
    EXPECT_FALSE(out.ENDITALLstat());
}

} // namespace
} // namespace qev
