/*
 * Checks WAV parsing and ALSA playback. parseWav is fed files built with the support byte builders
 * (pcm, riff, chunk, fmtBody, extensibleBody, le16, le32, pattern). Some are accepted and the
 * parsed layout and frames are compared; the rest must be refused. The fixture points ALSA's
 * default device at a raw file in the home folder, so each playback test can compare exactly what
 * reached the device with the frames it wrote. The fixture's suite setup writes that configuration
 * before any player opens the device. Each test's setup removes the previous output, and played()
 * then reads what the player produced.
 */
#include "platform/AlsaSoundPlayer.h"
#include "platform/WavFile.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <optional>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using namespace test;

// ---- reading WAV files ---------------------------------------------------------

TEST(WavFile, TakesUncompressedPcmInTheLayoutsRecordersWrite)
{
    // 48 bytes is a whole number of frames for every layout below: 24 frames of 16-bit mono or
    // 8-bit stereo, and 8 frames of 24-bit stereo.
    const QByteArray data = pattern(48, 1);
    struct Case {
        const char* what;
        QByteArray file;
        int channels, rate, bits;
        QByteArray frames;
    };
    const Case cases[] = {
        {"16-bit mono", pcm(1, 22050, 16, data), 1, 22050, 16, data},
        {"8-bit stereo behind an odd-sized LIST chunk (padded)",
         riff(chunk("LIST", "abc") + chunk("fmt ", fmtBody(1, 2, 8000, 8)) + chunk("data", data)), 2, 8000, 8, data},
        {"24-bit stereo in the extensible format",
         riff(chunk("fmt ", extensibleBody(1, 2, 48000, 24)) + chunk("data", data)), 2, 48000, 24, data},
        {"a format chunk longer than 16 bytes",
         riff(chunk("fmt ", fmtBody(1, 1, 11025, 16) + le16(0)) + chunk("data", data)), 1, 11025, 16, data},
        // A recorder that died before it fixed its header: what is there
        // plays, cut to whole frames (6 bytes of 16-bit stereo are 1 frame).
        {"a data chunk that claims more than the file holds",
         riff(chunk("fmt ", fmtBody(1, 2, 44100, 16))) + "data" + le32(0xFFFFFFFFu) + data.left(6), 2, 44100, 16,
         data.left(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty optional would end the case here, so the field checks below never read a
        // missing sound.
        const std::optional<WavSound> sound = parseWav(c.file);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->channels, c.channels);
        EXPECT_EQ(sound->sampleRate, c.rate);
        EXPECT_EQ(sound->bitsPerSample, c.bits);
        // Bytes per frame follow from channels and bits, e.g. 24-bit stereo gives 2 * 24 / 8 = 6.
        EXPECT_EQ(sound->frameBytes, c.channels * c.bits / 8);
        // For the truncated file, 16-bit stereo frames are 4 bytes, so 6 trailing bytes keep only
        // data.left(4).
        EXPECT_EQ(sound->frames, c.frames);
    }
}

TEST(WavFile, RefusesWhatIsNotPlayablePcmAndHeadersThatLie)
{
    // 32 bytes is whole frames for each format here, so a refusal comes from the header rather
    // than from the data's length.
    const QByteArray data = pattern(32, 2);
    const QByteArray fmt16 = chunk("fmt ", fmtBody(1, 1, 22050, 16));
    struct Case {
        const char* what;
        QByteArray file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than a RIFF header", QByteArray("RIFF\x04\0\0\0WAV", 11)},
        {"not RIFF", "RIFX" + pcm(1, 22050, 16, data).mid(4)},
        {"RIFF but not WAVE", "RIFF" + le32(4) + "AVI " + fmt16 + chunk("data", data)},
        {"plain text", "This is not a sound at all, only some words."},
        {"IEEE float", riff(chunk("fmt ", fmtBody(3, 1, 22050, 32)) + chunk("data", data))},
        {"ADPCM", riff(chunk("fmt ", fmtBody(2, 1, 22050, 4, 256)) + chunk("data", data))},
        {"extensible with a float sub-format", riff(chunk("fmt ", extensibleBody(3, 1, 48000, 32)) + chunk("data", data))},
        {"extensible cut short", riff(chunk("fmt ", extensibleBody(1, 1, 48000, 16).left(30)) + chunk("data", data))},
        {"format chunk of 14 bytes", riff(chunk("fmt ", fmtBody(1, 1, 22050, 16).left(14)) + chunk("data", data))},
        {"format chunk claiming more than the file", riff(chunk("fmt ", fmtBody(1, 1, 22050, 16), 0xFFFFFFF0u))},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 22050, 16, 2)) + chunk("data", data))},
        {"nine channels", riff(chunk("fmt ", fmtBody(1, 9, 22050, 16)) + chunk("data", data))},
        {"12-bit samples", riff(chunk("fmt ", fmtBody(1, 1, 22050, 12, 2)) + chunk("data", data))},
        {"block align that does not fit the samples", riff(chunk("fmt ", fmtBody(1, 2, 22050, 16, 2)) + chunk("data", data))},
        {"no sample rate", riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + chunk("data", data))},
        {"sample rate beyond any card", riff(chunk("fmt ", fmtBody(1, 1, 0xFFFFFFFFu, 16)) + chunk("data", data))},
        {"sound before its format", riff(chunk("data", data) + fmt16)},
        {"two format chunks", riff(fmt16 + fmt16 + chunk("data", data))},
        {"no data chunk", riff(fmt16 + chunk("LIST", "info"))},
        {"an empty data chunk", riff(fmt16 + chunk("data", {}))},
        {"less than one frame of data", riff(chunk("fmt ", fmtBody(1, 2, 22050, 16)) + chunk("data", "ab"))},
        {"a chunk whose size runs past the end before the data",
         riff(fmt16 + chunk("LIST", "info", 0xFFFFFFF0u) + chunk("data", data))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must yield an empty optional; none may be accepted with a partial result.
        EXPECT_FALSE(parseWav(c.file));
    }
}

// ---- playing -------------------------------------------------------------------

// The test's home redefines ALSA's "default" device as its file plugin over
// the null device, so what the player hands the device lands in a file.
class AlsaSoundPlayer_ : public ::testing::Test {
protected:
    // ALSA reads the user's configuration from the home folder, so the config file, the sounds and
    // the captured output all live there.
    static QString home() { return QDir::homePath(); }
    static QString playedPath() { return home() + u"/played.raw"_s; }

    // Runs once before the suite's first test, so every player in the suite opens the redirected
    // default device.
    static void SetUpTestSuite()
    {
        QFile rc(home() + u"/.asoundrc"_s);
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The ! replaces any existing definition of default; the raw format puts no header in the
        // captured file, so it holds sample bytes only.
        rc.write("pcm.!default {\n"
                 "    type file\n"
                 "    slave.pcm \"null\"\n"
                 "    file \"" + playedPath().toUtf8() + "\"\n"
                 "    format \"raw\"\n"
                 "}\n");
    }

    // With the file gone, played() returns an empty array unless this test's own player writes
    // something.
    void SetUp() override { QFile::remove(playedPath()); }

    // Truncate lets a case reuse a name such as tone.wav without old bytes trailing the new file.
    static QString writeSound(const QString& name, const QByteArray& bytes)
    {
        const QString path = home() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    // A missing output file reads as an empty array rather than failing the test here.
    static QByteArray played()
    {
        QFile f(playedPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(AlsaSoundPlayer_, PlaysTheSoundDataToTheDeviceWithoutHoldingTheCaller)
{
    struct Case {
        const char* what;
        int channels, rate, bits;
        qsizetype bytes;
    };
    const Case cases[] = {
        {"8-bit mono", 1, 8000, 8, 4000},
        {"16-bit stereo, more than the device buffers at once", 2, 44100, 16, 441000},
        {"24-bit mono", 1, 48000, 24, 14400},
        {"32-bit stereo", 2, 22050, 32, 8000},
    };
    // One player serves every case, so each playback must also leave it ready for the next.
    AlsaSoundPlayer player;
    QSignalSpy done(&player, &AlsaSoundPlayer::finished);
    // Each case gets a different pattern, so output left from an earlier case would not compare
    // equal.
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray data = pattern(c.bytes, ++seed);
        const QString path = writeSound(u"tone.wav"_s, pcm(c.channels, quint32(c.rate), c.bits, data));
        // Clearing the spy makes the count and wait below refer to this case's playback only.
        done.clear();
        ASSERT_TRUE(player.playAsync(path));
        // It returns while the sound still plays; the rest happens from the event loop.
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(done.count(), 0);
        // wait spins the event loop, which drives the playback; 441000 bytes of 16-bit stereo at
        // 44100 Hz is 2.5 seconds of sound.
        ASSERT_TRUE(done.wait(5000));
        EXPECT_FALSE(player.isPlaying());
        // An exact match shows the WAV header is stripped and every frame reached the device, in
        // order.
        EXPECT_EQ(played(), data);
    }
}

TEST_F(AlsaSoundPlayer_, ANewSoundReplacesTheOneStillPlaying)
{
    AlsaSoundPlayer player;
    QSignalSpy done(&player, &AlsaSoundPlayer::finished);
    // 88200 bytes of 16-bit mono at 22050 Hz is 2 seconds, so the first sound is still playing
    // when the second call comes.
    const QByteArray first = pattern(88200, 1);
    const QByteArray second = pattern(2000, 2);
    ASSERT_TRUE(player.playAsync(writeSound(u"first.wav"_s, pcm(1, 22050, 16, first))));
    ASSERT_TRUE(player.playAsync(writeSound(u"second.wav"_s, pcm(1, 22050, 16, second))));
    ASSERT_TRUE(done.wait(5000));
    // The pause gives a late finished signal from the first sound time to arrive, so a count of 1
    // shows it never reported.
    QTest::qWait(100);
    // Only the second one played to its end; the device was opened afresh for it.
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(played(), second);
}

TEST_F(AlsaSoundPlayer_, AFileThatCannotBePlayedReturnsFalseAndLeavesTheSoundPlaying)
{
    const QByteArray data = pattern(8000, 3);
    const QString good = writeSound(u"good.wav"_s, pcm(1, 8000, 8, data));
    // Each path fails a different way: missing, a folder, empty, text, float samples, and a format
    // chunk whose size runs past the file.
    const QString bad[] = {
        home() + u"/missing.wav"_s,
        home(), // a folder
        writeSound(u"empty.wav"_s, {}),
        writeSound(u"text.wav"_s, "not a sound"),
        writeSound(u"float.wav"_s, riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", data))),
        writeSound(u"lying.wav"_s, riff(chunk("fmt ", fmtBody(1, 1, 8000, 16), 0x7FFFFFFFu))),
    };
    AlsaSoundPlayer player;
    QSignalSpy done(&player, &AlsaSoundPlayer::finished);
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(player.playAsync(path));
        EXPECT_FALSE(player.isPlaying());
    }
    // The bad paths are tried again while a sound plays, to show a refused file does not stop it.
    ASSERT_TRUE(player.playAsync(good));
    for (const QString& path : bad)
        EXPECT_FALSE(player.playAsync(path));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(done.wait(5000));
    // The good sound's bytes arrive unbroken despite the refused calls in between.
    EXPECT_EQ(played(), data);
}

TEST_F(AlsaSoundPlayer_, StopEndsTheSoundAndADeviceThatCannotOpenPlaysNothing)
{
    const QString path = writeSound(u"tone.wav"_s, pcm(1, 22050, 16, pattern(44100, 4)));
    AlsaSoundPlayer player;
    QSignalSpy done(&player, &AlsaSoundPlayer::finished);
    ASSERT_TRUE(player.playAsync(path));
    // stop is called before playback can finish, and the wait below shows it emits no finished
    // signal.
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    QTest::qWait(100);
    EXPECT_EQ(done.count(), 0);
    player.stop(); // nothing playing: nothing to do

    // The device name is passed to the constructor; one that ALSA cannot open makes playAsync
    // return false at once, even with a valid file.
    AlsaSoundPlayer nowhere("qev_no_such_device");
    EXPECT_FALSE(nowhere.playAsync(path));
    EXPECT_FALSE(nowhere.isPlaying());
}

// The sounds the build writes beside the client: each a PCM WAV file the
// player takes, short, and each one different from the others.
TEST_F(AlsaSoundPlayer_, TheShippedSoundsArePlayableAndDistinct)
{
    // QEV_PROGRAM_DIR is a macro supplied by the build, naming the folder the sounds are written
    // to.
    const QString folder = QStringLiteral(QEV_PROGRAM_DIR);
    QList<QByteArray> seen;
    AlsaSoundPlayer player;
    QSignalSpy done(&player, &AlsaSoundPlayer::finished);
    for (const QString& name : {u"mk.wav"_s, u"mg.wav"_s, u"WXPIB.wav"_s, u"TM.wav"_s, u"EAlrt.wav"_s, u"GAlrt.wav"_s}) {
        SCOPED_TRACE(name.toStdString());
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const std::optional<WavSound> sound = parseWav(f.readAll());
        ASSERT_TRUE(sound);
        // Length in seconds is frames over rate, e.g. 22050 frames at 44100 Hz gives 0.5.
        const double seconds = double(sound->frameCount()) / sound->sampleRate;
        EXPECT_GT(seconds, 0.01);
        EXPECT_LT(seconds, 2.0);
        // Frames are compared byte for byte with every earlier sound, so no two files may carry
        // the same sound data.
        EXPECT_FALSE(seen.contains(sound->frames));
        seen.append(sound->frames);

        done.clear();
        ASSERT_TRUE(player.playAsync(f.fileName()));
        ASSERT_TRUE(done.wait(5000));
        EXPECT_EQ(played(), sound->frames);
    }
}

} // namespace
} // namespace qev
