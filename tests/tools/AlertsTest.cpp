/*
 * Exercises the emergency and general alert windows by dispatching station messages, then checking
 * each window's look, its lifetime, and the sound it plays. The suite setup writes an ALSA
 * configuration once, so the default device writes what it plays to a file in the home directory.
 * Each test starts without that file. playedToTheEnd waits for the player's finished signal before
 * reading the file. samplesOf gives the WAV frames the played bytes must equal.
 */
#include "tools/ToolsFixture.h"

#include "platform/AlsaSoundPlayer.h"
#include "platform/WavFile.h"
#include "support/TestAlsaConfig.h"
#include "tools/AlertWindows.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace qev::test {
namespace {

// The station with its real sound path: ALSA's default device is a file in
// the test's home.
class Alerts_ : public ToolsFixture {
protected:
    static QString playedPath() { return QDir::homePath() + u"/played.raw"_s; }

    static void SetUpTestSuite()
    {
        // Runs once, before any fixture is built, so every AlsaSoundPlayer the tests create
        // already finds this configuration.
        ASSERT_TRUE(writeTestAlsaConfig(playedPath()));
    }

    std::unique_ptr<AlsaSoundPlayer> alsa = std::make_unique<AlsaSoundPlayer>();

    // The station gets only a raw pointer to the fixture's player, so the player must outlive the
    // station; TearDown keeps that order.
    StationSeams seams() override { return StationSeams{boxes, adapters, opener, printers, fileDialogs, alsa.get()}; }

    void SetUp() override
    {
        // Removed before the base setup, so a file left by an earlier test is never read as this
        // test's sound.
        QFile::remove(playedPath());
        ToolsFixture::SetUp();
        tools().alerts.soundFolder = QStringLiteral(QEV_PROGRAM_DIR);
    }

    void TearDown() override
    {
        ToolsFixture::TearDown();
        // Reset only after the base teardown has disposed of the station that holds the pointer.
        alsa.reset();
    }

    // The sound's samples, once the device has played it to its end.
    QByteArray playedToTheEnd()
    {
        // The spy exists before isPlaying is checked, so a finish between the check and the wait
        // is still counted; a player already stopped skips the wait.
        QSignalSpy done(alsa.get(), &AlsaSoundPlayer::finished);
        if (alsa->isPlaying())
            EXPECT_TRUE(done.wait(10000));
        return readAll(playedPath());
    }

    static QByteArray samplesOf(const QString& fileName)
    {
        const std::optional<WavSound> sound = parseWav(readAll(QStringLiteral(QEV_PROGRAM_DIR) + u'/' + fileName));
        EXPECT_TRUE(sound && !sound->frames.isEmpty()) << fileName.toStdString();
        // On a bad file, a non-empty marker is returned, so an empty played file cannot compare
        // equal to it.
        return sound ? sound->frames : QByteArray("missing");
    }
};

TEST_F(Alerts_, TheEmergencyAlertShowsItsBannerPlaysItsSoundAndRunsItsEdge)
{
    // A trailing character, lower case and a prefix each open nothing: only the exact code counts.
    for (const QByteArray& notAlert : {QByteArray("EATRRx"), QByteArray("eatrr"), QByteArray("EATR")}) {
        dispatch(notAlert);
        EXPECT_EQ(tools().alerts.emergency(), nullptr) << notAlert.toStdString();
    }

    dispatch("EATRR");
    EmergencyAlertWindow* w = tools().alerts.emergency();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->size(), QSize(354, 203));
    EXPECT_EQ(w->Label3->text(), u"EMERGENCY ALERT"_s);
    EXPECT_EQ(w->Label3->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(w->Label2->text(), u"EMERGENCY ALERT"_s);
    EXPECT_EQ(w->Label2->pos() - w->Label3->pos(), QPoint(1, 1)) << "the shadow sits 20 twips right and below";
    EXPECT_EQ(w->Label1->palette().color(QPalette::Window), QColor(255, 255, 192));
    EXPECT_EQ(w->edgeColour(0), EmergencyAlertWindow::brightEdge());
    saveShot(w, u"EMERGENCYALERTfrm"_s);

    // The bright edge runs bottom, right, top, left, one edge per 80 ms.
    for (int next : {1, 2, 3, 0}) {
        // Each next edge must turn bright within 10 s, in the order 1, 2, 3, 0. After each step,
        // exactly one of the four edges may be bright.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->edgeColour(next) == EmergencyAlertWindow::brightEdge(); }, 10000));
        int bright = 0;
        for (int i = 0; i < 4; ++i)
            bright += w->edgeColour(i) == EmergencyAlertWindow::brightEdge();
        EXPECT_EQ(bright, 1);
    }
    EXPECT_EQ(playedToTheEnd(), samplesOf(u"EAlrt.wav"_s));

    // Again while it is open: no sound, the same window.
    dispatch("EATRR");
    // The second code neither restarts the sound nor opens a second window.
    EXPECT_FALSE(alsa->isPlaying());
    EXPECT_EQ(tools().alerts.emergency(), w);

    // A click on a border line closes it.
    QTest::mouseClick(w->Line1[2], Qt::LeftButton, {}, QPoint(20, 7));
    EXPECT_EQ(tools().alerts.emergency(), nullptr);
    EXPECT_FALSE(w->isVisible());
    // The edge timer stops as well, so no animation keeps running on the hidden window.
    EXPECT_FALSE(w->ETim.enabled());
}

TEST_F(Alerts_, TheGeneralAlertShowsTheTextItLoadedWithAndPlaysItsSound)
{
    struct Case {
        const char* what;
        QByteArray message;
        QString shown;
    };
    const QByteArray sixty(60, 'x');
    // With no LGUP, 60 letters show only the first 50. A glued LGUP shows all 60 letters before
    // it. An LGUP right after the code yields an empty label, yet a window still opens.
    const Case cases[] = {
        {"one character", "EACCCa", u"a"_s},
        {"no LGUP: the first 50", "EACCC" + sixty, QString(50, u'x')},
        {"all before a glued log update", "EACCC" + sixty + "LGUP" + QByteArray(16, 'y'), QString(60, u'x')},
        {"a log update at once: nothing", "EACCCLGUPzz", QString()},
        {"markup stays text", "EACCC<b>Shots</b> fired", u"<b>Shots</b> fired"_s},
        {"Windows-1252", "EACCCCaf\xe9", u"Caf\u00e9"_s},
    };
    for (const Case& c : cases) {
        dispatch(c.message);
        GeneralAlertWindow* w = tools().alerts.general();
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(w->Label2->text(), c.shown) << c.what;
        // Plain text format keeps the markup case as literal characters instead of rendering it.
        EXPECT_EQ(w->Label2->textFormat(), Qt::PlainText);
        QTest::mouseClick(w->Label2, Qt::LeftButton);
        EXPECT_EQ(tools().alerts.general(), nullptr) << c.what;
    }

    // Unlike "EACCCLGUPzz", which opens a window with empty text, a bare code opens no window at
    // all.
    dispatch("EACCC");
    EXPECT_EQ(tools().alerts.general(), nullptr) << "a bare EACCC shows nothing";

    QFile::remove(playedPath());
    // With the file gone and the player stopped, the file afterwards holds only this alert's
    // samples.
    alsa->stop();
    dispatch("EACCCFirst alert");
    GeneralAlertWindow* w = tools().alerts.general();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->Label3->text(), u"***   ALERT   ***"_s);
    EXPECT_EQ(w->Label3->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(w->Label1->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    saveShot(w, u"GENERALALERTfrm"_s);
    EXPECT_EQ(playedToTheEnd(), samplesOf(u"GAlrt.wav"_s));

    // A second alert while it is open takes its place in the same window and
    // sounds again: once the user clicks it away, its text would be lost.
    QFile::remove(playedPath());
    dispatch("EACCCSecond alert");
    EXPECT_EQ(tools().alerts.general(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Label2->text(), u"Second alert"_s);
    // The shared state keeps the newest text, not the first one.
    EXPECT_EQ(station->features.state.GeneralAlertText, u"Second alert"_s);
    EXPECT_EQ(playedToTheEnd(), samplesOf(u"GAlrt.wav"_s));
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(tools().alerts.general(), nullptr);
    dispatch("EACCCThird alert");
    // After the window is clicked away, a new alert opens one again with its own text.
    EXPECT_EQ(tools().alerts.general()->Label2->text(), u"Third alert"_s);
}

TEST_F(Alerts_, BothAlertsCanBeOpenAtOnceAndAMissingSoundStillBeeps)
{
    // The work folder holds no WAV files, so each alert falls back to a beep; two alerts give two
    // beeps.
    tools().alerts.soundFolder = work.path();
    dispatch("EATRR");
    dispatch("EACCCBoth");
    ASSERT_NE(tools().alerts.emergency(), nullptr);
    ASSERT_NE(tools().alerts.general(), nullptr);
    EXPECT_TRUE(tools().alerts.emergency()->isVisible());
    EXPECT_TRUE(tools().alerts.general()->isVisible());
    EXPECT_EQ(boxes.beeps, 2);

    // The way out closes them.
    client->closing.windowClosers.at(u"EMERGENCYALERTfrm"_s)();
    client->closing.windowClosers.at(u"GENERALALERTfrm"_s)();
    EXPECT_EQ(tools().alerts.emergency(), nullptr);
    EXPECT_EQ(tools().alerts.general(), nullptr);
}

} // namespace
} // namespace qev::test
