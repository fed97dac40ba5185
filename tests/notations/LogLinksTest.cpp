#include "notations/MainLogFixture.h"
#include "notations/StationFixture.h"

#include "notations/HKReportFRM.h"
#include "notations/LogLinks.h"
#include "notations/LogReports.h"
#include "notations/NoteRepGenFORM.h"
#include "shell/MainMenus.h"
#include "support/AnsweredMeanwhile.h"
#include "support/StallMeter.h"
#include "support/TestAlsaConfig.h"
#include "support/WavBytes.h"
#include "views/BulkContents.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <QLabel>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <iostream>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using namespace test;

// The Main Log of these tests: the fixture's log, with an attachment whose
// name would climb out of the work folder and a recording name of another
// case.
QByteArray linksLog()
{
    QByteArray log = mainLogRtf();
    log.insert(log.lastIndexOf('}'), "- Attachment Added by Eve\\par\r\nFile Name: ../../escape.pdf  Type: Acrobat DOC\\par\r\n"
                                     "- Recording MP3 File: c0042_0009.mp3\\par\r\n-----------\\par\r\n");
    return log;
}

class LogLinksTest : public StationFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeTestAlsaConfig(QDir::homePath() + u"/alsa-played.raw"_s));
        // The device takes the sound at a card's pace, so positions mean seconds.
        qputenv("QEV_WAVE_OUTPUT", "paced");
        StationFixture::SetUp();
    }
    void TearDown() override
    {
        client->StatusTIM.setEnabled(false);
        qunsetenv("QEV_WAVE_OUTPUT");
        StationFixture::TearDown();
    }

    LogLinks& links() { return station->logLinks; }
    RecordingsList& list() { return station->recordings.list; }
    RecordingPlayer& player() { return station->recordings.player; }
    QString work(const QString& name) const { return client->shell.AppDataPath + u'/' + name; }

    int at(const QString& marker)
    {
        const qsizetype p = mainLog().text().indexOf(marker);
        EXPECT_GE(p, 0) << marker.toStdString();
        return int(p);
    }

    // A click in the Main Log whose link checks find the caret at `caret`.
    void clickAt(int caret)
    {
        QTest::mousePress(mainLog().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(mainLog().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        mainLog().setSelStart(caret);
        waitForLinkChecks();
    }

    // The recording and attachment checks a click started have run (20 and
    // 38 ms after it, later on a loaded machine).
    void waitForLinkChecks()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !links().MP3LOCLOG_TIM.enabled() && !links().ATT_Chk_Timer.enabled(); }, 5000));
    }

    void doubleClickAt(int caret)
    {
        clickAt(caret);
        mainLog().setSelStart(caret);
        links().RTB1_DblClick();
    }

    // The recordings list as the server's list file fills it.
    void recordingsListed()
    {
        QFile f(work(u"FL.Tmp"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x,y,2\r\nC0042_0000.mp3,0:10\r\nC0042_0001.mp3,3:00\r\n");
        f.close();
        list().LVmp3TIM_Timer();
        ASSERT_EQ(station->views.right.LV->topLevelItemCount(), 2);
    }

    // A recording as the decoder writes it: `seconds` of silence.
    static QString decodedWav(const QString& name, int seconds)
    {
        const QString wav = QDir::homePath() + u'/' + name;
        QFile w(wav);
        if (!w.open(QIODevice::WriteOnly))
            return QString();
        w.write(pcm(1, 8000, 16, QByteArray(seconds * 16000, '\0')));
        return wav;
    }

    // A decoder on PATH, quietly running `script` (arguments: "--decode",
    // the MP3 file, the WAV file to write).
    void standInDecoder(const QByteArray& script)
    {
        const QString folder = QDir::homePath() + u"/bin"_s;
        QDir().mkpath(folder);
        QFile f(folder + u"/qevtest-decoder"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", folder.toLocal8Bit() + ':' + qgetenv("PATH"));
        player().decoderName = u"qevtest-decoder"_s;
    }
    // A decoder that writes a 130 s recording at once.
    void standInDecoder()
    {
        const QString wav = decodedWav(u"decoded.wav"_s, 130);
        ASSERT_FALSE(wav.isEmpty());
        standInDecoder("cp \"" + wav.toLocal8Bit() + "\" \"$3\"\n");
    }

    // A recording already on the station, as the server's copy: it is
    // decoded, not asked for.
    void onStation(const QString& name)
    {
        QFile mp3(work(name));
        ASSERT_TRUE(mp3.open(QIODevice::WriteOnly));
        mp3.write("ID3");
    }

    // Joined at view-only, once the Main Log and the station's answers to it are in.
    void joinSettled()
    {
        join(2);
        ASSERT_TRUE(QTest::qWaitFor([this] { return received().contains("NOTEDIT"); }, 5000));
    }

    bool loaded() { return player().clsPlayer.WaveLoaded(); }
    qint64 position() { return player().clsPlayer.Position(); }
};

TEST_F(LogLinksTest, AClickSelectsTheLinkUnderTheCaretAsTheChecksFindIt)
{
    withHotKeysAndLog(linksLog()).expectPrefix("NOTEDIT");
    ASSERT_NO_FATAL_FAILURE(joinSettled());

    struct Case {
        const char* what;
        QString marker;
        int offset;
        QString selected; // empty: nothing
    };
    const Case cases[] = {
        {"recording name", u"C0042_0001.mp3"_s, 6, u"C0042_0001.mp3"_s},
        {"recording of another case spelling", u"c0042_0009.mp3"_s, 3, QString()},
        {"attachment name", u"floorplan.pdf"_s, 4, u"floorplan.pdf"_s},
        {"attachment name leaving the work folder", u"../../escape.pdf"_s, 8, QString()},
        {"plain text", u"He has a rifle"_s, 3, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clickAt(at(c.marker) + c.offset);
        EXPECT_EQ(mainLog().selText(), c.selected);
    }
    // The attachment check runs 38 ms after the button went down, on the
    // caret of that moment: the caret moves right after the recording check
    // at 20 ms, whatever the machine's pace.
    QTest::mousePress(mainLog().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(mainLog().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    mainLog().setSelStart(at(u"C0042_0001.mp3"_s) + 2);
    const int floorplan = at(u"floorplan.pdf"_s);
    const QMetaObject::Connection moveCaret = QObject::connect(
        &links().MP3LOCLOG_TIM, &VbTimer::fired, &links(), [this, floorplan] { mainLog().setSelStart(floorplan); });
    waitForLinkChecks();
    QObject::disconnect(moveCaret);
    EXPECT_TRUE(links().MP3LinkFound);
    EXPECT_TRUE(links().AttLinkFound);
    EXPECT_EQ(mainLog().selText(), u"floorplan.pdf"_s);

    // Below view-only a click checks nothing.
    client->shell.AccessLevel = 1;
    clickAt(at(u"C0042_0001.mp3"_s) + 2);
    EXPECT_EQ(mainLog().selLength(), 0);
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    EXPECT_FALSE(received().contains("REQATT"));
}

// A Main Log of `bytes` whose entries each name a recording of the event.
QByteArray recordingsLog(qsizetype bytes)
{
    QByteArray log = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 Event log\\par\r\n";
    for (int i = 0; log.size() < bytes; ++i)
        log += "-----------\\par\r\n- Recording MP3 File: C0042_" + QByteArray::number(i).rightJustified(6, '0') +
               ".mp3\\par\r\nHe stands by the window, entry " + QByteArray::number(i) + "\\par\r\n";
    return log + "-----------\\par\r\n}\r\n";
}

// The user clicks, with the mouse, on the middle of a recording name the
// Main Log shows; the name clicked.
QString clickOnAShownName(RichTextBox& box)
{
    const QRect view = box.viewport()->rect();
    for (QTextBlock block = box.cursorForPosition(QPoint(2, 2)).block(); block.isValid(); block = block.next()) {
        QTextCursor at(block);
        const QRect line = box.cursorRect(at);
        if (line.top() > view.bottom())
            break;
        const qsizetype name = block.text().indexOf(u"C0042_"_s);
        if (line.top() < view.top() || line.bottom() > view.bottom() || name < 0 || !block.text().endsWith(u".mp3"_s))
            continue;
        at.setPosition(block.position() + int(name) + 5);
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.cursorRect(at).center());
        return block.text().mid(name);
    }
    return QString();
}

// A click on a recording name while a large log, or a large live entry,
// still goes in: the name clicked is the link found and selected, the caret
// and view stay there once all is in, and the station answers all along.
TEST_F(LogLinksTest, AClickWhileALargeLogOrEntryGoesInSelectsTheNameClicked)
{
    withHotKeysAndLog(linksLog()).expectPrefix("NOTEDIT");
    ASSERT_NO_FATAL_FAILURE(joinSettled());
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    RichTextBox& box = mainLog();
    const QByteArray log = recordingsLog(5'000'000);
    const QByteArray entry = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " +
                             QByteArray("The subject spoke at length of his brother\\par ").repeated((4 << 20) / 48) +
                             "- Recording MP3 File: C0042_999999.mp3}";

    struct Case {
        const char* what;
        QByteArray message;
    };
    const Case cases[] = {
        {"a 5 MB log", bulkTransfer(log, "LOG")},
        {"a 4 MiB live entry", "LGUP" + entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = box.document()->characterCount();
        server.sendNow(0, c.message);
        test::StallMeter stalls;
        // Looked at without reading the box, which would put all in first.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return box.settling() && std::abs(box.document()->characterCount() - before) > 100'000; }, 60000));
        const QString name = clickOnAShownName(box);
        ASSERT_FALSE(name.isEmpty());
        waitForLinkChecks();
        EXPECT_TRUE(box.settling()) << "the click came while the text went in";
        EXPECT_TRUE(links().MP3LinkFound);
        EXPECT_EQ(links().MP3LinkName, name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box.settling(); }, 120000));
        EXPECT_TRUE(stalls.withinBounds(500)) << stalls.figures();
        std::cout << "[ figures  ] a click during " << c.what << ": " << stalls.figures() << "\n";
        EXPECT_EQ(box.selText(), name) << "the link stays selected";
        EXPECT_EQ(box.selStart(), box.text().indexOf(name));
    }
    EXPECT_TRUE(box.text().endsWith(u"C0042_999999.mp3\r\n"_s));
}

// The hot key report's jump, asked while a 4 MiB live entry goes in, looks
// for its header in the whole log: it waits for the entry, the station
// answering meanwhile, and then plays the notation chosen from ten seconds
// before it. A report closed while its jump waits ends the jump: nothing
// plays, nothing is asked, nothing crashes.
TEST_F(LogLinksTest, TheHotKeyReportsJumpDuringALargeEntryWaitsForItAndEndsWithTheReport)
{
    withHotKeysAndLog(linksLog()).expectPrefix("NOTEDIT");
    ASSERT_NO_FATAL_FAILURE(joinSettled());
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(standInDecoder());
    ASSERT_NO_FATAL_FAILURE(recordingsListed());
    ASSERT_NO_FATAL_FAILURE(onStation(u"C0042_0001.mp3"_s));
    RichTextBox& box = mainLog();
    const QByteArray entry = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " +
                             QByteArray("The subject spoke at length of his brother\\par ").repeated((4 << 20) / 48) + "}";

    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "the report closed while its jump waits" : "the report left open");
        client->Main().menus.mnuHKG->trigger();
        HKReportFRM* report = station->reports.hotKeyReport();
        ASSERT_NE(report, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([report] { return !report->building(); }, 20000));
        report->HKOP[2]->click();
        report->RTB->settle();
        const int header = int(report->nRTB.indexOf(u"Notation By Alice"_s));
        ASSERT_GE(header, 0);

        const int before = box.document()->characterCount();
        server.sendNow(0, "LGUP" + entry);
        // Looked at without reading the box, which would put all in first.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return box.settling() && box.document()->characterCount() - before > 100'000; }, 60000));
        // From the double click on, until the entry is in.
        StallMeter stalls;
        const AnsweredMeanwhile answered(box, stalls);
        report->RTB->setSelStart(header);
        report->RTB_DblClick();
        EXPECT_FALSE(player().decoderRunning() || loaded()) << "the jump waits for the entry";
        if (closed)
            report->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.settled; }, 120000));
        EXPECT_TRUE(answered.bounded) << answered.figures;
        std::cout << "[ figures  ] a hot key jump during a 4 MiB entry: " << answered.figures << "\n";
        if (closed) {
            QTest::qWait(100);
            EXPECT_FALSE(player().decoderRunning() || loaded());
            EXPECT_TRUE(links().NoteMP3Name.isEmpty());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return loaded() && position() >= 115000; }, 15000));
        EXPECT_LT(position(), 117000);
        EXPECT_EQ(links().NoteMP3Name, u"C0042_0001.mp3"_s);
    }
    EXPECT_FALSE(received().contains("REQMP3"));
    EXPECT_TRUE(boxes.shown.empty());
}

// What a report window shows: its buttons or names, its status and its report.
QString shownBy(const HKReportFRM& w)
{
    QString shown;
    for (const QRadioButton* b : w.HKOP)
        shown += b->text() + (b->isEnabled() ? u"+"_s : u"-"_s) + (b->isChecked() ? u"*\n"_s : u"\n"_s);
    return shown + w.status->text() + u'\n' + w.RTB->text();
}

QString shownBy(const NoteRepGenFORM& w)
{
    QString shown = w.Combo1->isEnabled() ? u"+"_s : u"-"_s;
    for (int i = 0; i < w.Combo1->count(); ++i)
        shown += w.Combo1->itemText(i) + u'\n';
    return shown + w.Combo1->currentText() + u'\n' + w.status->text() + u'\n' + w.RTB->text();
}

// Opening either report while a 4 MiB live entry goes in: the window comes at
// once, empty, the station answering meanwhile; once the entry is in, the
// report holds exactly what it holds when opened on the settled log, the
// entry's notation included. Asking again while it waits fills it once, and
// a window closed while it waits is not filled: the one opened after it is.
TEST_F(LogLinksTest, AReportOpenedDuringALargeEntryFillsOnceItIsInAsOnTheSettledLog)
{
    withHotKeysAndLog(linksLog()).expectPrefix("NOTEDIT");
    ASSERT_NO_FATAL_FAILURE(joinSettled());
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    RichTextBox& box = mainLog();
    const QByteArray entry = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " +
                             QByteArray("The subject spoke at length of his brother\\par ").repeated((4 << 20) / 48) +
                             "-----------\\par 12:30:00 - (00:30) Notation By Zed: \\par \\b Demands\\b0\\par "
                             "Drop the car.\\par -----------\\par }";
    QAction& hotKeyMenu = *client->Main().menus.mnuHKG;
    QAction& notationMenu = *client->Main().menus.mnuNe;
    // The modal notation report runs `inside` while it is open, then closes.
    const auto withNotationReport = [&](const std::function<void(NoteRepGenFORM&)>& inside) {
        QTimer::singleShot(0, [&] {
            NoteRepGenFORM* w = station->reports.notationReport();
            ASSERT_NE(w, nullptr);
            inside(*w);
            w->close();
        });
        notationMenu.trigger();
        EXPECT_EQ(station->reports.notationReport(), nullptr);
    };
    const auto startEntry = [&] {
        const int before = box.document()->characterCount();
        server.sendNow(0, "LGUP" + entry);
        // Looked at without reading the box, which would put all in first.
        return QTest::qWaitFor(
            [&] { return box.settling() && box.document()->characterCount() - before > 100'000; }, 60000);
    };

    struct Case {
        const char* what;
        // Opens the report during the entry, asks again, closes it, opens it
        // again and returns what that one shows once the entry is in.
        std::function<QString(const AnsweredMeanwhile&)> duringTheEntry;
        std::function<QString()> onTheSettledLog;
    };
    const Case cases[] = {
        {"the hot key report",
         [&](const AnsweredMeanwhile& answered) {
             hotKeyMenu.trigger();
             QPointer<HKReportFRM> first = station->reports.hotKeyReport();
             hotKeyMenu.trigger();
             EXPECT_EQ(station->reports.hotKeyReport(), first.data()) << "asked again, the same window";
             first->close();
             hotKeyMenu.trigger();
             HKReportFRM* w = station->reports.hotKeyReport();
             EXPECT_TRUE(box.settling());
             EXPECT_EQ(shownBy(*w).count(u'+'), 0) << "nothing in it yet";
             EXPECT_TRUE(w->RTB->text().isEmpty());
             EXPECT_TRUE(QTest::qWaitFor([&] { return answered.settled; }, 120000));
             EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() && w->SelectedHotKey != 0; }, 5000));
             const QString shown = shownBy(*w);
             w->close();
             QTest::qWait(0);
             return shown;
         },
         [&] {
             hotKeyMenu.trigger();
             HKReportFRM* w = station->reports.hotKeyReport();
             EXPECT_TRUE(QTest::qWaitFor([w] { return !w->building(); }, 20000));
             const QString shown = shownBy(*w);
             w->close();
             QTest::qWait(0);
             return shown;
         }},
        {"the notation report",
         [&](const AnsweredMeanwhile& answered) {
             withNotationReport([&](NoteRepGenFORM& w) {
                 notationMenu.trigger();
                 EXPECT_EQ(station->reports.notationReport(), &w) << "asked again, the same window";
                 EXPECT_EQ(w.Combo1->count(), 0) << "nothing in it yet";
             });
             EXPECT_TRUE(box.settling());
             QString shown;
             withNotationReport([&](NoteRepGenFORM& w) {
                 EXPECT_EQ(w.Combo1->count(), 0) << "nothing in it yet";
                 EXPECT_TRUE(QTest::qWaitFor([&] { return answered.settled; }, 120000));
                 EXPECT_TRUE(QTest::qWaitFor([&] { return w.Combo1->count() > 0; }, 5000));
                 shown = shownBy(w);
             });
             return shown;
         },
         [&] {
             QString shown;
             withNotationReport([&](NoteRepGenFORM& w) {
                 EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.listing(); }, 20000));
                 shown = shownBy(w);
             });
             return shown;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startEntry());
        // From the opening on, until the entry is in.
        StallMeter stalls;
        const AnsweredMeanwhile answered(box, stalls);
        const QString duringTheEntry = c.duringTheEntry(answered);
        EXPECT_TRUE(answered.bounded) << answered.figures;
        std::cout << "[ figures  ] " << c.what << " opened during a 4 MiB entry: " << answered.figures << "\n";
        EXPECT_TRUE(duringTheEntry.contains(u"Zed"_s)) << duringTheEntry.toStdString();
        EXPECT_EQ(duringTheEntry, c.onTheSettledLog());
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LogLinksTest, ADoubleClickFetchesAMissingAttachmentAndOpensWhatArrived)
{
    withHotKeysAndLog(linksLog()).expectPrefix("NOTEDIT")
        .expectMatch(u"REQATT[0-9A-F]{3}floorplan\\.pdf"_s)
        .send(bulkTransfer("%PDF-1.4 plan", "ATH"))
        .expectMatch(u"REQATT[0-9A-F]{3}floorplan\\.pdf"_s);
    ASSERT_NO_FATAL_FAILURE(joinSettled());
    auto& opener = built.outside.shellOpener;

    doubleClickAt(at(u"floorplan.pdf"_s) + 2);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], work(u"floorplan.pdf"_s));
    QFile got(work(u"floorplan.pdf"_s));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "%PDF-1.4 plan");
    got.close();
    EXPECT_TRUE(boxes.shown.empty());

    // On the station already: opened without a request.
    doubleClickAt(at(u"floorplan.pdf"_s) + 2);
    EXPECT_EQ(opener.opened.size(), 2u);

    // A name that would leave the work folder asks for nothing.
    doubleClickAt(at(u"../../escape.pdf"_s) + 8);
    EXPECT_EQ(opener.opened.size(), 2u);

    // Not answered within 8 s: the box, and nothing is opened.
    QFile::remove(work(u"floorplan.pdf"_s));
    doubleClickAt(at(u"floorplan.pdf"_s) + 2);
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    EXPECT_EQ(opener.opened.size(), 2u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Data Error"_s);
    EXPECT_EQ(boxes.shown[0].text, u"Problem acquiring Attachment File from VORN Tessivane Server!        "_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Information);
    EXPECT_EQ(received().count("REQATT"), 2);
}

TEST_F(LogLinksTest, ADoubleClickOnANotationPlaysItsRecordingFromTenSecondsBefore)
{
    const QByteArray mp3 = "ID3 the server's recording";
    withHotKeysAndLog(linksLog()).expectPrefix("NOTEDIT")
        .expectMatch(u"REQMP3[0-9A-F]{3}0002"_s)
        .send(bulkTransfer(mp3, "MP3"))
        .expectMatch(u"DEADLINEUP[0-9A-F]{3}"_s);
    ASSERT_NO_FATAL_FAILURE(joinSettled());
    ASSERT_NO_FATAL_FAILURE(standInDecoder());
    ASSERT_NO_FATAL_FAILURE(recordingsListed());

    // In Alice's text: her notation was made 2:05 into C0042_0001.
    doubleClickAt(at(u"rifle"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return received().contains("REQMP3"); }, 10000));
    EXPECT_EQ(links().NoteMP3Name, u"C0042_0001.mp3"_s);
    EXPECT_EQ(links().NoteTimeText, u"02:05"_s);
    EXPECT_EQ(station->views.right.LV->currentItem()->text(0), u"C0042_0001"_s);
    EXPECT_EQ(list().SelMP3, "C0042_0001");
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return loaded() && position() >= 115000; }, 15000));
    EXPECT_LT(position(), 117000);
    EXPECT_EQ(station->bulkContents.flags.NoteAudioOffset, 0);
    QFile stored(work(u"C0042_0001.mp3"_s));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), mp3);

    // Alice's second notation, 1:00 into the same recording: only a seek.
    doubleClickAt(at(u"Second call"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return position() < 100000; }, 10000));
    EXPECT_GE(position(), 50000);
    EXPECT_LT(position(), 52000);
    EXPECT_EQ(received().count("REQMP3"), 1);
    EXPECT_FALSE(player().decoderRunning());

    // A notation without an offset plays nothing.
    const qint64 before = position();
    doubleClickAt(at(u"Asked about"_s));
    QTest::qWait(100);
    EXPECT_GE(position(), before);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LogLinksTest, TheHotKeyReportPlaysTheNotationOfTheHeaderDoubleClicked)
{
    withHotKeysAndLog(linksLog()).expectPrefix("NOTEDIT").expectMatch(u"DEADLINEUP[0-9A-F]{3}"_s);
    ASSERT_NO_FATAL_FAILURE(joinSettled());
    ASSERT_NO_FATAL_FAILURE(standInDecoder());
    ASSERT_NO_FATAL_FAILURE(recordingsListed());
    ASSERT_NO_FATAL_FAILURE(onStation(u"C0042_0001.mp3"_s));

    client->Main().menus.mnuHKG->trigger();
    HKReportFRM* w = station->reports.hotKeyReport();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->building(); }, 20000));
    w->HKOP[2]->click();
    const QString text = w->RTB->text();
    // Below the header nothing plays; on it the notation's recording does.
    w->RTB->setSelStart(int(text.indexOf(u"Hot Key Report"_s)));
    w->RTB_DblClick();
    EXPECT_FALSE(player().decoderRunning() || loaded());
    w->RTB->setSelStart(int(text.indexOf(u"Notation By Alice"_s)));
    w->RTB_DblClick();
    // Decoded by the outside decoder, however long a busy machine takes.
    ASSERT_TRUE(QTest::qWaitFor([this] { return loaded() && position() >= 115000; }, 15000));
    EXPECT_LT(position(), 117000);
    EXPECT_EQ(links().NoteMP3Name, u"C0042_0001.mp3"_s);
    EXPECT_EQ(list().SelMP3, "C0042_0001");
    EXPECT_EQ(station->bulkContents.flags.NoteAudioOffset, 0);
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    EXPECT_FALSE(received().contains("REQMP3"));
}

TEST_F(LogLinksTest, ARecordingPickedWhileAJumpLoadsTakesItsPlaceAndTheNextJumpLoadsItsOwn)
{
    withHotKeysAndLog(linksLog()).expectPrefix("NOTEDIT");
    ASSERT_NO_FATAL_FAILURE(joinSettled());
    ASSERT_NO_FATAL_FAILURE(recordingsListed());
    // Both recordings are on the station; each takes the decoder a moment,
    // C0042_0001 lasts 130 s, C0042_0000 10 s.
    for (const QString& name : {u"C0042_0000.mp3"_s, u"C0042_0001.mp3"_s})
        ASSERT_NO_FATAL_FAILURE(onStation(name));
    const QString longer = decodedWav(u"longer.wav"_s, 130);
    const QString shorter = decodedWav(u"shorter.wav"_s, 10);
    ASSERT_NO_FATAL_FAILURE(standInDecoder("sleep 0.3\ncase \"$2\" in\n*C0042_0001.mp3) cp \"" + longer.toLocal8Bit()
                                           + "\" \"$3\" ;;\n*) cp \"" + shorter.toLocal8Bit() + "\" \"$3\" ;;\nesac\n"));

    // The user double-clicks Alice's notation (2:05 into C0042_0001) and,
    // while it decodes, picks C0042_0000 in the recordings list.
    bool picked = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (picked || !player().recording().endsWith(u"C0042_0001.mp3"_s) || !player().decoderRunning())
            return;
        picked = true;
        station->views.right.LV->setCurrentItem(station->views.right.LV->topLevelItem(0));
        list().LV_Click();
    });
    user.start(10);
    doubleClickAt(at(u"rifle"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked && loaded(); }, 15000));
    user.stop();
    // The pick plays as picked: from its start, and marked as the list's pick.
    EXPECT_TRUE(player().recording().endsWith(u"C0042_0000.mp3"_s));
    EXPECT_LT(player().clsPlayer.Duration(), 11000);
    QTest::qWait(300);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(list().SelMP3, "C0042_0000.mp3");

    // Alice's second notation (1:00 into C0042_0001) loads her recording
    // and plays it from ten seconds before.
    doubleClickAt(at(u"Second call"_s));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return loaded() && player().clsPlayer.Duration() > 100000 && position() >= 50000; }, 15000));
    EXPECT_LT(position(), 53000);
    EXPECT_EQ(list().SelMP3, "C0042_0001");
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
} // namespace qev
