/*
 * Drives the recording player on the strip: an MP3 is fetched from a fake server, an outside
 * decoder turns it into the work file, and that WAV is loaded and played, with pause, seek, stop,
 * volume, and the texts and waveform drawn for it. Sound goes to an ALSA file device set up once
 * for the suite, so what was played can be compared with what was decoded. QEV_WAVE_OUTPUT is set
 * to "paced" by the tests that watch the position move. Decoder failures are staged with small
 * shell scripts put first on PATH, which write to their third argument.
 */
#include "audio/AudioStation.h"

#include "platform/Wait.h"
#include "support/TestAlsaConfig.h"
#include "support/WavBytes.h"

#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

#include <cmath>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using namespace test;

// Files the tests make outside the work folder go in the home, so the wipe of the work folder in
// SetUp leaves them alone.
QString home(const QString& name)
{
    return QDir::homePath() + u'/' + name;
}

// A tone that changes as it goes, so a lost or doubled piece shows.
QByteArray toneWav(int seconds)
{
    QByteArray data;
    // One second is 44100 stereo frames of two 16-bit samples, 4 bytes a frame, so three seconds
    // come to 529200 bytes of sound.
    const int frames = 44100 * seconds;
    data.reserve(frames * 4);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / 44100.0;
        // The pitch keeps rising and the right channel is minus half the left, so no two pieces of
        // the stream are alike.
        const auto v = qint16(12000 * std::sin(2 * M_PI * (220 + 40 * t) * t));
        data += le16(quint16(v)) + le16(quint16(qint16(-v / 2)));
    }
    return pcm(2, 44100, 16, data);
}

// The MP3 the server holds, made by the same decoder's encoder.
QByteArray mp3Of(int seconds)
{
    const QString wav = home(u"source.wav"_s);
    const QString mp3 = home(u"source.mp3"_s);
    QFile f(wav);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(toneWav(seconds));
    f.close();
    // lame must be on PATH. A non-zero exit fails the test, but the function still returns
    // whatever file exists, or an empty array.
    EXPECT_EQ(QProcess::execute(u"lame"_s, {u"--quiet"_s, u"-b"_s, u"128"_s, wav, mp3}), 0);
    QFile m(mp3);
    return m.open(QIODevice::ReadOnly) ? m.readAll() : QByteArray();
}

// The sound of a 16-bit PCM WAV file: everything after its "data" chunk header.
QByteArray pcmOf(const QByteArray& wav)
{
    // The first "data" bytes are taken as the chunk tag; the 8 bytes skipped are the tag and its
    // 4-byte length.
    const qsizetype at = wav.indexOf("data");
    return at < 0 ? QByteArray() : wav.mid(at + 8);
}

// A stand-in decoder on PATH: a shell script of the test's own.
void standInDecoder(const QString& name, const QByteArray& body)
{
    const QString folder = home(u"bin"_s);
    QDir().mkpath(folder);
    QFile f(folder + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    // Owner execute lets the script run through its #! line.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(folder.toLocal8Bit()))
        qputenv("PATH", folder.toLocal8Bit() + ':' + path);
}

class RecordingPlayerStation : public AudioStation {
protected:
    static QString alsaFile() { return home(u"alsa-played.raw"_s); }

    // The ALSA config is written once for the suite; each test only removes the file it fills.
    static void SetUpTestSuite() { ASSERT_TRUE(writeTestAlsaConfig(alsaFile())); }

    void SetUp() override
    {
        // Cleared before the base SetUp builds the station, so neither old sound nor the paced
        // output of the last test carries over.
        QFile::remove(alsaFile());
        qunsetenv("QEV_WAVE_OUTPUT");
        AudioStation::SetUp();
    }
    void TearDown() override
    {
        AudioStation::TearDown();
        qunsetenv("QEV_WAVE_OUTPUT");
    }

    PlayerStrip& strip() { return station->views.player; }
    QString status() { return strip().NPLabel->text(); }
    bool loaded() { return player().clsPlayer.WaveLoaded(); }
};

// A recording fetched from the server, decoded by the real decoder and
// played into the ALSA file device: what the device got is the decoded sound.
TEST_F(RecordingPlayerStation, AFetchedRecordingIsDecodedWholeAndPlayedToTheDevice)
{
    const QByteArray mp3 = mp3Of(3);
    ASSERT_FALSE(mp3.isEmpty());
    // The list file holds two skipped items, the count, then name and length pairs; the timer tick
    // fills LV from it.
    ASSERT_TRUE(writeFile(workFile(u"FL.Tmp"_s), "x,y,1\r\nCall 7.mp3,0:03\r\n"));
    list().LVmp3TIM_Timer();

    FakeServer server;
    // The script waits for the request for row 1 in four hex digits, sends the MP3 as a bulk
    // transfer in 4000-byte pieces, then expects DEADLINEUP.
    granting(server, 2)
        .expectMatch(u"REQMP3[0-9A-F]{3}0001"_s)
        .sendEach(splitEvery(bulkTransfer(mp3, "MP3"), 4000))
        .expectMatch(u"DEADLINEUP[0-9A-F]{3}"_s);
    join(server, 2);
    click(1);
    ASSERT_TRUE(server.waitFinished(20000)) << server.failure().toStdString();
    EXPECT_EQ(readFile(workFile(u"Call 7.mp3"_s)), mp3);
    // Loading follows the decoder's exit, so it is polled on its own after the transfer has ended.
    ASSERT_TRUE(QTest::qWaitFor([this] { return loaded(); }, 20000)) << status().toStdString();
    EXPECT_EQ(status(), u"Playing Call 7"_s);
    EXPECT_FALSE(player().decoderRunning());
    EXPECT_EQ(strip().lblTime->text(), u"0:00/0:03"_s);
    // Once the recording is loaded, the watchdog StatusTIM runs again.
    EXPECT_TRUE(client->StatusTIM.enabled());

    QSignalSpy ended(&player().clsPlayer, &WAVPlayer::EndOfStream);
    strip().PlayButton->click();
    EXPECT_FALSE(strip().PlayButton->isEnabled());
    EXPECT_TRUE(strip().StopButton->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 10000));
    EXPECT_TRUE(strip().PlayButton->isEnabled());
    EXPECT_FALSE(strip().PauseButton->isEnabled());

    const QByteArray decoded = pcmOf(readFile(player().workFile()));
    // Three seconds are 3 × 176400 bytes; the 10000 bytes of slack let the decoded sound run a
    // little short.
    ASSERT_GT(decoded.size(), 3 * 176400 - 10000);
    const QByteArray played = readFile(alsaFile());
    // The device may get more bytes than the sound holds, so only the decoded length must match
    // byte for byte.
    ASSERT_GE(played.size(), decoded.size());
    qsizetype diff = 0;
    // diff stops at the first byte that differs, so a lost or doubled piece leaves it short of the
    // decoded size.
    while (diff < decoded.size() && played[diff] == decoded[diff])
        ++diff;
    EXPECT_EQ(diff, decoded.size()) << "played " << played.size() << " decoded " << decoded.size();
}

// Pause, seek and stop on the paced output, with the strip as the user sees it.
TEST_F(RecordingPlayerStation, PauseSeekAndStopHoldTheirPlaces)
{
    qputenv("QEV_WAVE_OUTPUT", "paced");
    const QByteArray mp3 = mp3Of(4);
    ASSERT_TRUE(writeFile(workFile(u"FL.Tmp"_s), "x,y,1\r\nCall 8.mp3,0:04\r\n"));
    list().LVmp3TIM_Timer();
    // The MP3 is already in the work folder, so the pick decodes it without asking the server.
    ASSERT_TRUE(writeFile(workFile(u"Call 8.mp3"_s), mp3));
    FakeServer server;
    join(server, 2);

    // A double click on a local copy plays it once loaded.
    LV().setCurrentItem(LV().topLevelItem(0));
    list().LV_Click();
    list().LV_DblClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return player().clsPlayer.status() == 2; }, 20000)) << status().toStdString();
    // PlayOnLoad, set by the double click, is expected cleared once the player reaches status 2.
    EXPECT_FALSE(player().PlayOnLoad);
    // The cursor passing 200 shows the paced output moving before the pause is tried.
    EXPECT_TRUE(QTest::qWaitFor([this] { return player().cursorPosition() > 200; }, 10000));
    EXPECT_TRUE(strip().lblTime->text().endsWith(u"/0:04"_s));

    strip().PauseButton->click();
    const qint64 held = player().clsPlayer.Position();
    QTest::qWait(300);
    // While paused, the position must not move at all over 300 ms.
    EXPECT_EQ(player().clsPlayer.Position(), held);
    EXPECT_FALSE(strip().PauseButton->isEnabled());
    EXPECT_TRUE(strip().PlayButton->isEnabled());

    // A drag on the waveform shows the place under the mouse; the release
    // seeks to the nearest whole second.
    player().waveMouseDown(2400);
    // A mouse down at 2400 shows 0:02 and a move to 2600 shows 0:03, so the label rounds to the
    // nearest second while dragging.
    EXPECT_EQ(strip().lblTime->text(), u"0:02/0:04"_s);
    player().waveMouseMove(2600, true);
    EXPECT_EQ(player().cursorPosition(), 2600);
    EXPECT_EQ(strip().lblTime->text(), u"0:03/0:04"_s);
    player().waveMouseUp(1400);
    // The release at 1400 snaps to 1000, the nearest whole second, and the player seeks there to
    // within 5 ms.
    EXPECT_EQ(player().cursorPosition(), 1000);
    EXPECT_NEAR(double(player().clsPlayer.Position()), 1000, 5);
    player().waveMouseDown(3000);
    player().waveMouseUp(5000); // past the end: no seek
    EXPECT_NEAR(double(player().clsPlayer.Position()), 1000, 5);

    // The strip as the user sees it, for people to look at.
    QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS");
    if (artefacts.isEmpty())
        artefacts = QDir::tempPath() + u"/qev-artefacts"_s;
    QDir().mkpath(artefacts);
    // The picture is only saved for people to look at; nothing checks it.
    strip().Frame3->grab().save(artefacts + u"/player-strip.png"_s);

    strip().PlayButton->click();
    // Playing from the seek point must pass 1200, which shows it resumed at 1000.
    EXPECT_TRUE(QTest::qWaitFor([this] { return player().clsPlayer.Position() >= 1200; }, 10000));

    strip().StopButton->click();
    // Stop returns position, cursor and label to the start at once and disables its own button.
    EXPECT_EQ(player().clsPlayer.Position(), 0);
    EXPECT_EQ(player().cursorPosition(), 0);
    EXPECT_EQ(strip().lblTime->text(), u"0:00/0:04"_s);
    EXPECT_FALSE(strip().StopButton->isEnabled());
}

TEST_F(RecordingPlayerStation, DecoderFailuresEndInTheirOwnTexts)
{
    FakeServer server;
    granting(server, 2).expectMatch(u"DEADLINEUP[0-9A-F]{3}"_s);
    join(server, 2);
    ASSERT_TRUE(writeFile(workFile(u"a.mp3"_s), "not really"));

    // No decoder at all: it cannot start.
    player().decoderName = u"qevtest-missing-decoder"_s;
    player().ConvertMP3(workFile(u"a.mp3"_s));
    // With no decoder the start fails at once; the caption carries the code and one beep is
    // counted.
    EXPECT_EQ(status(), u"ShellExecute Failed - 2"_s);
    EXPECT_EQ(boxes.beeps, 1);
    // The server's script, which ends in DEADLINEUP, must have finished by now.
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();

    // A decoder that ends without writing anything.
    standInDecoder(u"qevtest-silent-decoder"_s, "exit 1");
    player().decoderName = u"qevtest-silent-decoder"_s;
    player().ConvertMP3(workFile(u"a.mp3"_s));
    // While the script runs the caption reads as converting; its exit without output turns it into
    // the failure caption.
    EXPECT_EQ(status(), u"Converting MP3 to WAV"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return status() == u"MP3 Acquisition Failed..."_s; }, 5000));
    EXPECT_FALSE(loaded());

    // A decoder that never ends is given up at its limit and ended.
    standInDecoder(u"qevtest-endless-decoder"_s, "echo x > \"$3\"; exec sleep 60");
    player().decoderName = u"qevtest-endless-decoder"_s;
    player().decoderLimitMs = 500;
    player().ConvertMP3(workFile(u"a.mp3"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return status() == u"MP3 Acquisition Failed..."_s; }, 5000));
    // After the limit the decoder is ended, its partial output deleted and the busy cursor
    // removed.
    EXPECT_FALSE(player().decoderRunning());
    EXPECT_FALSE(QFileInfo::exists(player().workFile()));
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// The file is opened only once the decoder has exited, never half-written.
TEST_F(RecordingPlayerStation, ASlowDecoderIsWaitedForAndItsFileLoadedWhole)
{
    qputenv("QEV_WAVE_OUTPUT", "paced");
    const QByteArray wav = toneWav(1);
    ASSERT_TRUE(writeFile(home(u"whole.wav"_s), wav));
    // Writes the header and half the sound, waits, then the rest.
    standInDecoder(u"qevtest-slow-decoder"_s,
                   "head -c 100000 \"$HOME/whole.wav\" > \"$3\"; sleep 1; cat \"$HOME/whole.wav\" > \"$3\"");
    player().decoderName = u"qevtest-slow-decoder"_s;
    FakeServer server;
    join(server, 2);
    ASSERT_TRUE(writeFile(workFile(u"b.mp3"_s), "mp3"));
    player().ConvertMP3(workFile(u"b.mp3"_s));
    // At 600 ms the script is still sleeping, so nothing may be loaded yet.
    QTest::qWait(600);
    EXPECT_FALSE(loaded());
    EXPECT_EQ(status(), u"Converting MP3 to WAV"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return loaded(); }, 5000));
    // A whole load gives the full 1000 ms; loading the partial file would give less.
    EXPECT_EQ(player().clsPlayer.Duration(), 1000);
}

TEST_F(RecordingPlayerStation, AFileThatNeverLoadsIsTriedFifteenTimes)
{
    // The output is text rather than a WAV, so every load try fails.
    standInDecoder(u"qevtest-bad-decoder"_s, "echo 'no wave here' > \"$3\"");
    player().decoderName = u"qevtest-bad-decoder"_s;
    // Tries 20 ms apart keep all fifteen well inside the ten-second wait.
    player().WaveLoadTIM.setInterval(20);
    FakeServer server;
    join(server, 2);
    ASSERT_TRUE(writeFile(workFile(u"c.mp3"_s), "mp3"));
    QStringList captions;
    QList<QColor> colours;
    // Records the caption and colour each time the load timer fires, which is what the previous
    // try left.
    QObject::connect(&player().WaveLoadTIM, &VbTimer::fired, [&] {
        captions << status();
        colours << strip().NPLabel->palette().color(QPalette::WindowText);
    });
    player().ConvertMP3(workFile(u"c.mp3"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return status() == u"Couldn't Load Audio Clip"_s; }, 10000));
    // Each entry is what the next try left: after the k-th failure the
    // caption has k + 1 dots, red from the seventh on.
    ASSERT_EQ(captions.size(), 14);
    EXPECT_EQ(captions[0], u"Loading..."_s);
    EXPECT_EQ(captions[12], u"Loading"_s + QString(15, u'.'));
    EXPECT_EQ(captions[13], u"Couldn't Load Audio Clip"_s);
    EXPECT_EQ(colours[4], QColor(Qt::black));
    EXPECT_EQ(colours[5], QColor(255, 0, 0));
    // After giving up, the try counter is back at 0.
    EXPECT_EQ(player().loadTries(), 0);
}

TEST_F(RecordingPlayerStation, TheResizeRedrawOpensNothingThatIsNotThere)
{
    // With GlobParmsTimInteger at 11, the redraw the resize causes must report no recording,
    // create no work file and leave no busy cursor.
    client->shell.GlobParmsTimInteger = 11;
    client->Main().resize(1100, 720);
    ASSERT_TRUE(QTest::qWaitFor([this] { return status() == u"No Recording Loaded - 0 Bytes"_s; }, 10000));
    EXPECT_FALSE(QFileInfo::exists(player().workFile()));
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(RecordingPlayerStation, TheVolumeBarsFirstClickSetsTheVolumeItPointsAt)
{
    // Device -1 is set to 65535 first, so the bar starts from a known volume.
    WaveOut::setVolumeForDev(-1, 65535);
    player().clsPlayer.setSelectedDevice(-1);
    QWidget* bar = station->views.player.Vol;
    // Nothing has been drawn yet: the bar is as the window made it.
    const int x = bar->width() * 3 / 4;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, 5));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(player().clsPlayer.Volume(), qint64(std::nearbyint(double(x) / bar->width() * 67000)));
    EXPECT_NEAR(double(player().clsPlayer.Volume()), 0.75 * 67000, 67000.0 / bar->width());
    // A press alone, with no release, already sets the volume.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 5));
    EXPECT_EQ(player().clsPlayer.Volume(), qint64(std::nearbyint(double(bar->width() / 2) / bar->width() * 67000)));
    player().volMouse(30000, true);
    EXPECT_EQ(player().clsPlayer.Volume(), 30000);
    player().volMouse(30000, false);
    player().volMouse(70000, true);
    // After a call with false, a later 70000 with true is not taken and the volume stays at 30000.
    EXPECT_EQ(player().clsPlayer.Volume(), 30000);
    player().clsPlayer.setVolume(65535);
    player().PopulateGFX();
    // After PopulateGFX a volume of 65535 reads back as 65534.
    EXPECT_EQ(player().clsPlayer.Volume(), 65534);
    // The volume is put back to 65535 for the tests that follow.
    player().clsPlayer.setVolume(65535);
}

TEST(RecordingPlayerTexts, TimesAndWaveformStepsRoundAsTheyShould)
{
    // Halves go to the even second: 61.5 s and 62.5 s both give 1:02 and 0.5 s gives 0:00. Minutes
    // do not roll into hours, so an hour shows 60:00.
    const std::pair<qint64, const char*> times[] = {{0, "0:00"}, {59400, "0:59"}, {61500, "1:02"},
                                                    {62500, "1:02"}, {3600000, "60:00"}, {500, "0:00"}};
    for (const auto& [ms, text] : times)
        EXPECT_EQ(RecordingPlayer::MinSecText(ms), QString::fromLatin1(text)) << ms;
    // The step is 1 up to 4000000 bytes, 8 up to 9000000 and 16 above that.
    const std::pair<qint64, int> steps[] = {{40, 1}, {4000000, 1}, {4000001, 8}, {9000000, 8}, {9000001, 16}};
    for (const auto& [bytes, step] : steps)
        EXPECT_EQ(WaveformPicture::stepFor(bytes), step) << bytes;
}

} // namespace
} // namespace qev

namespace qev {
namespace {

// One value at the start of each 128-byte record, zeros between.
QByteArray recordsOf(int records, qint16 value)
{
    QByteArray file(records * 128, '\0');
    for (int r = 0; r < records; ++r) {
        // Each record's first two bytes hold the value, low byte first.
        file[r * 128] = char(quint16(value) & 0xFF);
        file[r * 128 + 1] = char(quint16(value) >> 8);
    }
    return file;
}

TEST(WaveformPicture, LargerValuesLieLowerAndTheLineSpansTheWidth)
{
    struct Case {
        qint16 value;
        int row; // of 70: (35000 + value) / 70000 of the height
    };
    // 20000 lies at row (35000 + 20000) / 70000 × 70 = 55, -20000 at row 15, and 0 on the middle
    // row, 35.
    for (const Case c : {Case{20000, 55}, Case{-20000, 15}, Case{0, 35}}) {
        SCOPED_TRACE(c.value);
        const QString path = QDir::homePath() + u"/wave.bin"_s;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(recordsOf(300, c.value));
        f.close();
        WaveformPicture picture;
        ASSERT_EQ(picture.drawFile(path, QSize(100, 70)), WaveformPicture::Result::Drawn);
        const QImage& image = picture.image();
        // Columns from 2 on must have the wave colour on that row; columns 0 and 1 are not
        // checked.
        for (int x = 2; x < 100; ++x) {
            EXPECT_EQ(image.pixelColor(x, c.row), WaveformPicture::kWave) << x;
            // Ten rows toward the middle must not have the wave colour, so the line is thin rather
            // than a filled band.
            EXPECT_NE(image.pixelColor(x, c.row > 35 ? c.row - 10 : c.row + 10), WaveformPicture::kWave) << x;
        }
    }
    WaveformPicture picture;
    // A missing file gives TooShort, is not created by the attempt, and leaves the picture in the
    // ground colour.
    EXPECT_EQ(picture.drawFile(QDir::homePath() + u"/no-such.wav"_s, QSize(100, 70)),
              WaveformPicture::Result::TooShort);
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + u"/no-such.wav"_s));
    EXPECT_EQ(picture.image().pixelColor(45, 5), WaveformPicture::kGround);
}

} // namespace
} // namespace qev
