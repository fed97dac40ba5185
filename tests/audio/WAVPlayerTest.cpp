/*
 * Tests WAVPlayer on the "paced" wave output, which the environment variables set in SetUp select.
 * That output keeps a card's time and appends every byte it is handed to a raw file in the home
 * folder. Each test writes a WAV file built from a byte pattern and opens it. It then drives the
 * player with start, pause, stop and seeks, and waits on the clock or on spied signals through
 * waitUntil. Finally it compares what played() read back with the pattern's bytes. SetUp runs
 * before each test body, so the variables are in place when the body builds its player.
 */
#include "audio/WAVPlayer.h"
#include "platform/Wait.h"
#include "support/HoldUpWatch.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using namespace test;

// All of the test's files go in the home folder, including the paced output's record that SetUp
// names.
QString homeFile(const QString& name)
{
    return QDir::homePath() + u'/' + name;
}

// Truncate drops an earlier file of the same name. A failed open only counts as a non-fatal
// failure, so the caller's FileOpen assertion is what stops the test.
QString writeFile(const QByteArray& bytes, const QString& name)
{
    QFile f(homeFile(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return f.fileName();
}

// Empty until the paced output has written, since SetUp removes the record before each test.
QByteArray played()
{
    QFile f(homeFile(u"played.raw"_s));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The condition never holds, so this always waits the full ms.
void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The player on the paced output, which keeps a card's time and records
// what it is handed.
class WAVPlayer_ : public ::testing::Test {
protected:
    // Removing the old record makes played() start empty, so each test sees only its own sound.
    void SetUp() override
    {
        QFile::remove(homeFile(u"played.raw"_s));
        qputenv("QEV_WAVE_OUTPUT", "paced");
        qputenv("QEV_WAVE_PACED_FILE", homeFile(u"played.raw"_s).toLocal8Bit());
    }
    void TearDown() override
    {
        qunsetenv("QEV_WAVE_OUTPUT");
        qunsetenv("QEV_WAVE_PACED_FILE");
    }
};

// One second of stereo 44.1 kHz 16-bit sound is 2 × 44100 × 2 = 176400 bytes, hence Duration 1000.
TEST_F(WAVPlayer_, PlaysASecondInTenQueuedBlocksEndsOnceAndPlaysAgainFromTheStart)
{
    const QByteArray data = pattern(176400, 1);
    WAVPlayer player;
    player.setSelectedDevice(-1);
    ASSERT_TRUE(player.FileOpen(writeFile(pcm(2, 44100, 16, data), u"second.wav"_s)));
    EXPECT_TRUE(player.WaveLoaded());
    EXPECT_EQ(player.Duration(), 1000);
    // Status 2 follows a start, 1 a pause, and 0 a stop or the end, as these tests read it.
    QSignalSpy status(&player, &WAVPlayer::StatusChanged);
    QSignalSpy ended(&player, &WAVPlayer::EndOfStream);
    QSignalSpy blocks(&player.waveOut(), &WaveOut::BufferDone);

    // The card holds a fifth of a second: only a machine that holds the
    // program up for longer may run it dry.
    const HoldUpWatch holdUps(150);
    ASSERT_TRUE(player.PlaybackStart());
    EXPECT_EQ(player.waveOut().Buffers(), 10);
    EXPECT_EQ(player.status(), 2);
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status.first().first().toInt(), 2);
    // The extra 100 ms gives a second, unwanted EndOfStream time to arrive.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }, 10000));
    pause(100);
    EXPECT_EQ(ended.size(), 1);
    // With 17 full blocks and a last block of 2320 bytes, 176400 − 2320 = 174080 = 17 × 10240, so
    // a full block holds 10240 bytes.
    EXPECT_EQ(blocks.size(), 18) << "17 full blocks and one of 2320 bytes";
    EXPECT_EQ(status.size(), 1) << "the end raises no status change";
    // The end returns the player to stopped at position 0 without emitting StatusChanged.
    EXPECT_EQ(player.status(), 0);
    EXPECT_EQ(player.Position(), 0);
    // Underruns are tolerated only up to the number of hold-ups the watch counted.
    EXPECT_LE(player.waveOut().underruns(), holdUps.holdUps());
    EXPECT_EQ(played(), data);

    // A start after the end plays from byte 0 again, so the record holds the data twice.
    ASSERT_TRUE(player.PlaybackStart());
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }, 10000));
    EXPECT_EQ(played(), data + data);

    EXPECT_TRUE(player.FileClose());
    EXPECT_FALSE(player.WaveLoaded());
    EXPECT_FALSE(player.FileClose());
}

// With nothing loaded, start fails silently, pause fails but still reports status 1, and a seek
// leaves the position at 0.
TEST_F(WAVPlayer_, WithNoFileStartRefusesQuietlyAndPauseStillReports)
{
    WAVPlayer player;
    QSignalSpy status(&player, &WAVPlayer::StatusChanged);
    EXPECT_FALSE(player.PlaybackStart());
    EXPECT_EQ(status.size(), 0);
    EXPECT_FALSE(player.PlaybackPause());
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status.first().first().toInt(), 1);
    player.setPosition(5000);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_FALSE(player.FileOpen(homeFile(u"missing.wav"_s)));
    EXPECT_FALSE(player.WaveLoaded());
}

// Sound after a seek resumes from the whole second (61 × 16000 = 976000 bytes), while Position
// reports the 61500 ms asked for.
TEST_F(WAVPlayer_, SeekingGoesOnFromTheWholeSecondAndReadsTheMillisecondsAsked)
{
    // Three minutes of 8 kHz mono: 16000 bytes a second.
    const QByteArray data = pattern(180 * 16000, 2);
    WAVPlayer player;
    player.setSelectedDevice(-1);
    ASSERT_TRUE(player.FileOpen(writeFile(pcm(1, 8000, 16, data), u"long.wav"_s)));
    ASSERT_TRUE(player.PlaybackStart());
    pause(200);
    const qsizetype before = played().size();
    player.setPosition(61500);
    EXPECT_NEAR(double(player.Position()), 61500, 5);
    pause(300);
    EXPECT_GE(player.Position(), 61700);
    EXPECT_LE(player.Position(), 62100);
    EXPECT_EQ(player.status(), 2);
    const QByteArray after = played().mid(before);
    // 4000 bytes is a quarter second at 16000 bytes a second.
    ASSERT_GE(after.size(), 4000);
    EXPECT_EQ(after, data.mid(61 * 16000, after.size())) << "sound from second 61 on, nothing older";

    // Paused: holds still; a seek then waits for the start.
    ASSERT_TRUE(player.PlaybackPause());
    // While paused, neither the position nor the record moves, and a seek only takes effect at the
    // next start.
    const qint64 held = player.Position();
    pause(200);
    EXPECT_EQ(player.Position(), held);
    player.setPosition(120000);
    const qsizetype atPause = played().size();
    pause(100);
    EXPECT_EQ(played().size(), atPause);
    ASSERT_TRUE(player.PlaybackStart());
    pause(100);
    // 120 × 16000 = 1920000 is the byte offset of second 120, and 3200 bytes is 0.1 s.
    EXPECT_TRUE(played().mid(atPause).startsWith(data.mid(120 * 16000, 3200)));

    // Stopped: back at the start.
    ASSERT_TRUE(player.PlaybackStop());
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(player.status(), 0);
    const qsizetype atStop = played().size();
    ASSERT_TRUE(player.PlaybackStart());
    pause(100);
    EXPECT_TRUE(played().mid(atStop).startsWith(data.left(3200)));
}

// The seek back comes after the reader has hit the file's end. Playing must still go on, and
// EndOfStream must come only once the sound has really finished.
TEST_F(WAVPlayer_, ASeekBackAfterTheFileWasReadToItsEndPlaysOn)
{
    // Two seconds: the reader reaches the end while the last 0.6 s are queued.
    const QByteArray data = pattern(2 * 176400, 3);
    WAVPlayer player;
    player.setSelectedDevice(-1);
    ASSERT_TRUE(player.FileOpen(writeFile(pcm(2, 44100, 16, data), u"two.wav"_s)));
    QSignalSpy ended(&player, &WAVPlayer::EndOfStream);
    ASSERT_TRUE(player.PlaybackStart());
    ASSERT_TRUE(waitUntil([&] { return player.Position() >= 1700; }, 10000));
    player.setPosition(0);
    pause(800);
    EXPECT_EQ(ended.size(), 0);
    EXPECT_EQ(player.status(), 2);
    EXPECT_GE(player.Position(), 600);
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }, 10000));
}

// The default device is 0. A change while playing throws number 256 and leaves both the device and
// the playback untouched.
TEST_F(WAVPlayer_, TheDeviceCannotChangeWhilePlayingAndAFailedChangeUnloads)
{
    const QByteArray data = pattern(176400, 4);
    WAVPlayer player;
    EXPECT_EQ(player.SelectedDevice(), 0);
    player.setSelectedDevice(-1);
    ASSERT_TRUE(player.FileOpen(writeFile(pcm(2, 44100, 16, data), u"one.wav"_s)));
    ASSERT_TRUE(player.PlaybackStart());
    try {
        player.setSelectedDevice(0);
        ADD_FAILURE() << "no error raised";
    } catch (const WavPlayerError& e) {
        EXPECT_EQ(e.number(), 256);
        EXPECT_EQ(e.description(), u"Stop playback before you change the device!"_s);
    }
    EXPECT_EQ(player.SelectedDevice(), -1);
    EXPECT_EQ(player.status(), 2);

    ASSERT_TRUE(player.PlaybackStop());
    // After a stop, changing to a listed device keeps the file loaded. A device that cannot be
    // used throws and unloads the file, so start then fails.
    player.setSelectedDevice(0); // the paced output's one listed device
    EXPECT_TRUE(player.WaveLoaded());
    try {
        player.setSelectedDevice(7);
        ADD_FAILURE() << "no error raised";
    } catch (const WavPlayerError& e) {
        EXPECT_EQ(e.number(), 256);
        EXPECT_EQ(e.description(), u"Couldn't change device!"_s);
    }
    EXPECT_FALSE(player.WaveLoaded());
    EXPECT_FALSE(player.PlaybackStart());
}

// 70000 comes back as 4464, which is 70000 − 65536: the value is kept as a 16-bit word, and it is
// the device's value, not the player's.
TEST_F(WAVPlayer_, TheVolumeIsTheSelectedDevicesWord)
{
    WAVPlayer player;
    player.setSelectedDevice(-1);
    player.setVolume(70000);
    EXPECT_EQ(player.Volume(), 4464);
    EXPECT_EQ(WaveOut::VolumeForDev(-1), 4464);
    // Leaves the selected device's word at 65535, the largest 16-bit value, once the checks are
    // done.
    player.setVolume(65535);
}

} // namespace
} // namespace qev
