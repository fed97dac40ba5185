/*
 * Tests WaveOut, an audio output that takes blocks of samples tagged with a number, plays them
 * after Play, and returns each tag through BufferDone, with StatusChanged on state changes.
 * QEV_WAVE_OUTPUT and QEV_WAVE_PACED_FILE choose between a paced test output that records what it
 * plays to a file and the ALSA default device, which the suite's setup also redirects to a file.
 * Each test compares those files, the returned tags and their order, elapsed time, volumes and
 * underrun counts with what was queued. PlayStatus is expected as 0 while playing, 1 paused and 2
 * stopped.
 */
#include "platform/WaveOut.h"
#include "platform/Wait.h"
#include "support/HoldUpWatch.h"
#include "support/TestAlsaConfig.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using test::pattern;

QString home()
{
    return QDir::homePath();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Chooses the output for the devices opened from now on.
void useOutput(const char* kind, const QString& record = QString())
{
    // The choice is read when a device opens, so it affects only Init calls made afterwards.
    qputenv("QEV_WAVE_OUTPUT", kind);
    qputenv("QEV_WAVE_PACED_FILE", record.toLocal8Bit());
}

class WaveOut_ : public ::testing::Test {
protected:
    static QString alsaFile() { return home() + u"/alsa-played.raw"_s; }
    static QString pacedFile() { return home() + u"/paced-played.raw"_s; }

    // Runs once for the suite; the written ALSA configuration sends the default device's output to
    // alsaFile.
    static void SetUpTestSuite() { ASSERT_TRUE(test::writeTestAlsaConfig(alsaFile())); }

    void SetUp() override
    {
        QFile::remove(alsaFile());
        QFile::remove(pacedFile());
        useOutput("paced", pacedFile());
        // Volumes are stored per device, outside any instance, so each test starts with device -1
        // and device 0 at full volume whatever an earlier test set.
        WaveOut::setVolumeForDev(-1, 65535);
        WaveOut::setVolumeForDev(0, 65535);
    }
    void TearDown() override { useOutput(""); }
};

TEST_F(WaveOut_, InitTakesTheFormatsInRangeAndClosesWhatWasOpenFirst)
{
    struct Case {
        int rate, channels, bits;
        bool opens;
        int blockAlign;
    };
    const Case cases[] = {
        {44100, 2, 16, true, 4}, {8000, 1, 8, true, 1},      {48000, 2, 24, true, 6},
        {1, 1, 16, true, 2},     {100000, 2, 16, true, 4},   {22050, 1, 12, true, 2},
        {22050, 2, 12, true, 3}, {22050, 1, 20, true, 2},    {44100, 1, 7, false, 0},
        {44100, 1, 25, false, 0}, {0, 1, 16, false, 0},      {100001, 1, 16, false, 0},
        {44100, 0, 16, false, 0}, {44100, 3, 16, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bits");
        WaveOut out;
        // Opening a format first makes every case also check that the second Init closes it, seen
        // as a StatusChanged of 2.
        ASSERT_TRUE(out.Init(44100, 2, 16, -1));
        QSignalSpy status(&out, &WaveOut::StatusChanged);
        EXPECT_EQ(out.Init(c.rate, c.channels, c.bits, -1), c.opens);
        EXPECT_EQ(out.blockAlign(), c.blockAlign);
        EXPECT_EQ(out.PlayStatus(), 2);
        // The open device was closed first; a refused format leaves none open.
        ASSERT_GE(status.size(), 1);
        EXPECT_EQ(status.first().first().toInt(), 2);
        // A refused format emits only the stop of the closed device; an accepted one emits one
        // more change after it.
        EXPECT_EQ(status.size(), c.opens ? 2 : 1);
        EXPECT_EQ(out.Deinit(), c.opens);
        EXPECT_FALSE(out.Play());
    }
}

TEST_F(WaveOut_, WritesOnlyWholeFramesOnAnOpenDevice)
{
    WaveOut out;
    // With no device open, even a whole number of frames is refused.
    EXPECT_FALSE(out.WriteSamples(pattern(10240, 1), 1));
    ASSERT_TRUE(out.Init(44100, 2, 16, -1));
    // A stereo 16-bit frame is 4 bytes, so 10241 and 10238 are refused, an empty block too, and
    // 10240 (2560 frames) is taken.
    EXPECT_FALSE(out.WriteSamples(pattern(10241, 1), 1));
    EXPECT_FALSE(out.WriteSamples(pattern(10238, 1), 1));
    EXPECT_FALSE(out.WriteSamples(QByteArray(), 1));
    EXPECT_EQ(out.Buffers(), 0);
    EXPECT_TRUE(out.WriteSamples(pattern(10240, 1), 1));
    EXPECT_EQ(out.Buffers(), 1);
}

TEST_F(WaveOut_, NothingPlaysBeforePlayAndBlocksComeBackInOrderOnlyLater)
{
    WaveOut out;
    ASSERT_TRUE(out.Init(44100, 2, 16, -1));
    QSignalSpy done(&out, &WaveOut::BufferDone);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(out.WriteSamples(pattern(4410 * 4 / 10, i), i * 100)); // 10 ms each
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(done.size(), 0);
    EXPECT_EQ(out.Elapsed(), 0);
    EXPECT_EQ(out.Buffers(), 3);

    ASSERT_TRUE(out.Play());
    EXPECT_EQ(done.size(), 0) << "never inside the call";
    ASSERT_TRUE(waitUntil([&] { return done.size() == 3; }, 10000));
    EXPECT_EQ(done.at(0).first().toInt(), 100);
    EXPECT_EQ(done.at(1).first().toInt(), 200);
    EXPECT_EQ(done.at(2).first().toInt(), 300);
    EXPECT_EQ(out.Buffers(), 0);
    // Three blocks of 10 ms give an elapsed count of 30 ms.
    EXPECT_EQ(out.Elapsed(), 30);
    EXPECT_EQ(readAll(pacedFile()), pattern(1764, 1) + pattern(1764, 2) + pattern(1764, 3));
}

TEST_F(WaveOut_, ClearingWhilePlayingReturnsEachBlockStoppingOrPausingReturnsThemSilently)
{
    // Ten blocks of a second each: none is played through during the test.
    const QByteArray second = pattern(44100 * 2, 3);
    // 44100*2 bytes is one second of 16-bit mono, so ten such blocks outlast every part of the
    // test.
    const auto fill = [&](WaveOut& out) {
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(out.WriteSamples(second, i));
    };

    {
        WaveOut out;
        ASSERT_TRUE(out.Init(44100, 1, 16, -1));
        fill(out);
        ASSERT_TRUE(out.Play());
        QSignalSpy done(&out, &WaveOut::BufferDone);
        EXPECT_TRUE(out.ClearBufferQueue());
        EXPECT_EQ(done.size(), 0) << "never inside the call";
        // Clearing while playing leaves the output playing and later returns all ten tags in
        // order.
        EXPECT_EQ(out.PlayStatus(), 0);
        ASSERT_TRUE(waitUntil([&] { return done.size() == 10; }, 10000));
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(done.at(i).first().toInt(), i);
        EXPECT_EQ(out.Buffers(), 0);
    }
    {
        WaveOut out;
        ASSERT_TRUE(out.Init(44100, 1, 16, -1));
        fill(out);
        ASSERT_TRUE(out.Play());
        QSignalSpy done(&out, &WaveOut::BufferDone);
        QSignalSpy status(&out, &WaveOut::StatusChanged);
        // Stopping drops the queue at once and emits only the stop status; its blocks are never
        // returned through BufferDone.
        EXPECT_TRUE(out.StopPlayback());
        EXPECT_EQ(out.Buffers(), 0);
        EXPECT_EQ(out.PlayStatus(), 2);
        ASSERT_EQ(status.size(), 1);
        EXPECT_EQ(status.first().first().toInt(), 2);
        // Blocks queued before the returns arrive are not counted out by them.
        ASSERT_TRUE(out.WriteSamples(second, 77));
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(done.size(), 0);
        EXPECT_EQ(out.Buffers(), 1);
    }
    {
        WaveOut out;
        ASSERT_TRUE(out.Init(44100, 1, 16, -1));
        fill(out);
        ASSERT_TRUE(out.Play());
        ASSERT_TRUE(out.Pause());
        EXPECT_EQ(out.PlayStatus(), 1);
        QSignalSpy done(&out, &WaveOut::BufferDone);
        // While paused, clearing also empties the queue without any BufferDone and leaves the
        // output paused.
        EXPECT_TRUE(out.ClearBufferQueue());
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(done.size(), 0);
        EXPECT_EQ(out.Buffers(), 0);
        EXPECT_EQ(out.PlayStatus(), 1);
    }
}

TEST_F(WaveOut_, ElapsedFollowsWhatWasPlayedAndTheOffsetsSetOnIt)
{
    WaveOut out;
    EXPECT_EQ(out.Elapsed(), 0);
    ASSERT_TRUE(out.Init(8000, 1, 16, -1));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(out.WriteSamples(pattern(16000, i), i)); // a second each
    // The output plays at the clock's pace: what it counts is bounded by the
    // time that passed, however long a busy machine kept the test away.
    QElapsedTimer sincePlay;
    sincePlay.start();
    ASSERT_TRUE(out.Play());
    EXPECT_TRUE(waitUntil([&] { return out.Elapsed() >= 250; }, 10000));
    const qint64 playing = out.Elapsed();
    // Elapsed may not exceed the real time since Play; 5 ms allows for the two clocks starting a
    // moment apart.
    EXPECT_LE(playing, sincePlay.elapsed() + 5);

    ASSERT_TRUE(out.Pause());
    const qint64 paused = out.Elapsed();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(out.Elapsed(), paused);

    out.ResetElapsed();
    EXPECT_EQ(out.Elapsed(), 0);

    ASSERT_TRUE(out.Play());
    out.SetElapsed(5000);
    QElapsedTimer sinceSet;
    sinceSet.start();
    EXPECT_TRUE(out.ClearBufferQueue());
    // Clearing keeps the offset from SetElapsed, so Elapsed stays near 5000 instead of dropping
    // back.
    EXPECT_NEAR(double(out.Elapsed()), 5000.0, 5.0);
    QSignalSpy done(&out, &WaveOut::BufferDone);
    // The owner refills from the new place as its blocks come back; a refill
    // of a minute cannot come back itself while the test looks.
    QObject::connect(&out, &WaveOut::BufferDone, &out, [&](qint32) { out.WriteSamples(pattern(960000, 9), 9); });
    EXPECT_TRUE(waitUntil([&] { return out.Elapsed() >= 5200; }, 10000));
    // Only the five cleared blocks come back; the long refill is still playing.
    EXPECT_EQ(done.size(), 5);
    EXPECT_LE(out.Elapsed(), 5000 + sinceSet.elapsed() + 5);

    ASSERT_TRUE(out.StopPlayback());
    // Stopping resets Elapsed to 0. The second Deinit fails because nothing is open.
    EXPECT_EQ(out.Elapsed(), 0);
    ASSERT_TRUE(out.Deinit());
    EXPECT_EQ(out.Elapsed(), 0);
    EXPECT_FALSE(out.Deinit());
}

TEST_F(WaveOut_, VolumeIsAWordPerDeviceAndScalesTheSamplesPlayed)
{
    struct Case {
        qint64 set;
        int reads;
    };
    // The volume is kept as a 16-bit word: 70000 wraps to 70000 - 65536 = 4464, while 0, 32768 and
    // 65535 read back unchanged.
    for (const Case c : {Case{70000, 4464}, Case{65535, 65535}, Case{0, 0}, Case{32768, 32768}}) {
        WaveOut::setVolumeForDev(5, c.set);
        EXPECT_EQ(WaveOut::VolumeForDev(5), c.reads) << c.set;
    }
    EXPECT_EQ(WaveOut::VolumeForDev(6), 65535) << "a device never set is at full volume";

    QByteArray samples;
    for (const qint16 v : {qint16(1000), qint16(-1000), qint16(32767), qint16(-32768)}) {
        QByteArray s(2, '\0');
        qToLittleEndian(v, s.data());
        samples += s;
    }
    WaveOut out;
    ASSERT_TRUE(out.Init(8000, 2, 16, -1));
    // Setting the volume of an instance opened on device -1 also sets the stored volume of -1.
    // 32767 of 65535 roughly halves each sample: 1000 to 500, 32767 to 16383, -32768 to -16384.
    out.setVolume(32767);
    EXPECT_EQ(out.Volume(), 32767);
    EXPECT_EQ(WaveOut::VolumeForDev(-1), 32767);
    QSignalSpy done(&out, &WaveOut::BufferDone);
    ASSERT_TRUE(out.WriteSamples(samples, 1));
    ASSERT_TRUE(out.Play());
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }, 10000));
    const QByteArray played = readAll(pacedFile());
    // Two stereo frames of 16-bit samples make 8 bytes.
    ASSERT_EQ(played.size(), 8);
    const qint16* s = reinterpret_cast<const qint16*>(played.constData());
    EXPECT_EQ(qFromLittleEndian(s[0]), 500);
    EXPECT_EQ(qFromLittleEndian(s[1]), -500);
    EXPECT_EQ(qFromLittleEndian(s[2]), 16383);
    EXPECT_EQ(qFromLittleEndian(s[3]), -16384);
}

TEST_F(WaveOut_, APacedPlayFedFromItsReturnsNeverRunsDryAndAGapIsCounted)
{
    WaveOut out;
    ASSERT_TRUE(out.Init(44100, 2, 16, -1));
    const QByteArray block = pattern(10240, 4);
    int left = 20; // about 1.2 s in all
    QObject::connect(&out, &WaveOut::BufferDone, &out, [&](qint32) {
        // Only the first 20 returns refill. After that, left is below zero, nothing more is
        // queued, and the queue drains.
        if (left-- > 0)
            out.WriteSamples(block, 0);
    });
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(out.WriteSamples(block, 0));
    QElapsedTimer clock;
    clock.start();
    // The card holds a fifth of a second: only a machine that holds the
    // program up for longer may run it dry.
    const test::HoldUpWatch holdUps(150);
    ASSERT_TRUE(out.Play());
    ASSERT_TRUE(waitUntil([&] { return out.Buffers() == 0; }, 10000));
    const int underrunsWhilePlaying = out.underruns();
    EXPECT_LE(underrunsWhilePlaying, holdUps.holdUps());
    EXPECT_GE(clock.elapsed(), 1500) << "the paced output plays at the card's pace";
    // 10 first blocks plus 20 refills make 30 blocks of 2560 frames: 76800 / 44.1 ≈ 1741.5 ms, and
    // the expectation rounds that to the nearest integer.
    EXPECT_EQ(out.Elapsed(), qint64(std::nearbyint(30.0 * 2560 / 44.1)));

    // Dry now; what comes later is played after a gap.
    ASSERT_TRUE(out.WriteSamples(block, 0));
    // The queue ran dry after the last block, so this write adds exactly one underrun.
    EXPECT_EQ(out.underruns(), underrunsWhilePlaying + 1);
}

TEST_F(WaveOut_, TheDeviceListNamesTheOutputsWithTheirVersion)
{
    // With the paced output chosen, one device is listed, its name ending in a major.minor number.
    // Index 1 has no name and cannot be opened.
    EXPECT_EQ(WaveOut::GetNumDevs(), 1);
    EXPECT_TRUE(WaveOut::GetDevName(0).startsWith(u"Paced test output "_s)) << WaveOut::GetDevName(0).toStdString();
    EXPECT_TRUE(WaveOut::GetDevName(0).contains(QRegularExpression(u"^Paced test output \\d+\\.\\d+$"_s)));
    EXPECT_EQ(WaveOut::GetDevName(1), QString());
    WaveOut out;
    EXPECT_TRUE(out.Init(44100, 2, 16, 0));
    EXPECT_FALSE(out.Init(44100, 2, 16, 1));

    // Clearing the choice switches to ALSA, and the device list now comes from the system.
    useOutput("");
    // No sound card in the test's world: only the default output opens.
    for (int i = 0; i < WaveOut::GetNumDevs(); ++i)
        EXPECT_FALSE(WaveOut::GetDevName(i).isEmpty());
    // An index equal to the count lies past the list and is refused; -1, the default device,
    // opens.
    EXPECT_FALSE(out.Init(44100, 2, 16, WaveOut::GetNumDevs()));
    EXPECT_TRUE(out.Init(44100, 2, 16, -1));
}

// The ALSA default device, redefined as a file: every byte queued reaches
// the device once and in order, across pauses and a resume.
TEST_F(WaveOut_, OnAlsaTheQueuedBytesReachTheDeviceExactlyAcrossAPause)
{
    useOutput("");
    WaveOut out;
    ASSERT_TRUE(out.Init(44100, 2, 16, -1));
    QByteArray expected;
    for (int i = 0; i < 12; ++i) {
        const QByteArray block = pattern(10240, i);
        expected += block;
        ASSERT_TRUE(out.WriteSamples(block, i));
    }
    QSignalSpy done(&out, &WaveOut::BufferDone);
    ASSERT_TRUE(out.Play());
    // Pausing right after Play and resuming checks that no byte is dropped or repeated across the
    // pause.
    ASSERT_TRUE(out.Pause());
    ASSERT_TRUE(out.Play());
    ASSERT_TRUE(waitUntil([&] { return done.size() == 12; }, 5000));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(done.at(i).first().toInt(), i);
    // 12 blocks of 2560 frames at 44100 Hz give 696 ms by integer division; Elapsed must reach at
    // least that.
    EXPECT_GE(out.Elapsed(), qint64(12 * 2560 * 1000 / 44100));
    ASSERT_TRUE(out.Deinit());
    const QByteArray played = readAll(alsaFile());
    // The device file may hold more bytes than were queued, so only its start is compared.
    ASSERT_GE(played.size(), expected.size());
    EXPECT_TRUE(played.startsWith(expected));
}

} // namespace
} // namespace qev
