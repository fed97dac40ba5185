/*
 * Tests the preset sticky notes: loading them from the settings file at start-up into the list,
 * the ways a note is sent and when nothing is sent, the editing popup menu, and the delayed save.
 * The fixture points the debug log at a temporary desktop folder, and sendLines() reads back the
 * SEND lines logged there. The send test runs a table of cases, each first reset to the same NOC
 * view, status text, selection and box. The last two tests check that long notes show shortened in
 * the list but are kept whole, and that a 10 MB file loads within a processor-time bound.
 */
#include "tools/StickyFixture.h"

#include "tools/StickyNotesFile.h"
#include "views/UpdateNotices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include "support/Sanitized.h"
#include "support/ThreadCpuClock.h"

#include <iostream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace qev::test {

namespace {

class StickyPresetsTest : public StickyFixture {
protected:
    // The folder is removed with the fixture; it is only where the debug log is written.
    QTemporaryDir desktop;

    void logToDesktop()
    {
        client->debugLog.setStartUp(desktop.path(), QDateTime::currentDateTime());
        client->debugLog.TestModeLogging = true;
    }

    // The debug log's SEND lines, from " -:- " on.
    QList<QByteArray> sendLines() const
    {
        QList<QByteArray> lines;
        // Splitting on '\n' leaves each line's '\r', which trimmed() removes. Cutting at " -:-
        // SEND" drops the line's leading part, so a logged line compares as "-:- SEND:
        // [STNOTERelax]".
        for (QByteArray line : fileBytes(client->debugLog.DebugLogPath).split('\n')) {
            if (const qsizetype at = line.indexOf(" -:- SEND"); at >= 0)
                lines.append(line.mid(at).trimmed());
        }
        return lines;
    }
};

} // namespace

TEST_F(StickyPresetsTest, StartUpInstallsTheDefaultsWhenTheFileIsMissingAndKeepsAShortFilesNotes)
{
    startUpLoad();
    // A missing file gets the defaults written out, and StickyEditIndex becomes 6. The second load
    // below, after the index is reset to 0, leaves it at 0.
    EXPECT_EQ(fileBytes(iniPath()), stickyNotesFileBytes(defaultStickyNotes()));
    EXPECT_EQ(client->shell.StickyEditIndex, 6);
    ASSERT_EQ(list()->topLevelItemCount(), 100);
    EXPECT_EQ(list()->topLevelItem(0)->text(0), u"1"_s);
    EXPECT_EQ(list()->topLevelItem(3)->text(1), u"Active Listening"_s);
    EXPECT_EQ(list()->topLevelItem(99)->text(0), u"100"_s);
    EXPECT_EQ(list()->headerItem()->text(1), u"Preset Sticky Notes"_s);

    // 99 lines: the user's notes, the last slot blank, the file as it was.
    QByteArray shortFile;
    // Only 99 lines are written, so slot 100 is missing from the file. The load fills it with a
    // single space and does not rewrite the file.
    for (int i = 1; i <= 99; ++i)
        shortFile += "mine " + QByteArray::number(i) + "\r\n";
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(shortFile);
    file.close();
    // The index is reset so the second load can show that it leaves the index alone.
    client->shell.StickyEditIndex = 0;
    startUpLoad();
    EXPECT_EQ(sticky->PresetNotes[1], "mine 1");
    EXPECT_EQ(sticky->PresetNotes[99], "mine 99");
    EXPECT_EQ(sticky->PresetNotes[100], " ");
    EXPECT_EQ(client->shell.StickyEditIndex, 0);
    // Rows count from zero and slots from one, so row 98 shows slot 99.
    EXPECT_EQ(list()->topLevelItem(98)->text(1), u"mine 99"_s);
    EXPECT_EQ(fileBytes(iniPath()), shortFile);
}

TEST_F(StickyPresetsTest, StartUpLoadsTheFileAsItIsAndTheListShowsTextPlainly)
{
    StickySlots notes = defaultStickyNotes();
    // Markup, an empty note and the single byte 0xE9 must come back from the load unchanged; the
    // list shows the byte as é.
    notes[2] = "<b>Relax</b>";
    notes[3] = "";
    notes[40] = "caf\xE9";
    ASSERT_TRUE(writeStickyNotesFile(iniPath(), notes));
    const QByteArray before = fileBytes(iniPath());
    startUpLoad();
    EXPECT_EQ(sticky->PresetNotes, notes);
    EXPECT_EQ(client->shell.StickyEditIndex, 0);
    EXPECT_EQ(list()->topLevelItem(1)->text(1), u"<b>Relax</b>"_s);
    EXPECT_EQ(list()->topLevelItem(39)->text(1), u"caf\u00e9"_s);
    EXPECT_EQ(fileBytes(iniPath()), before);
}

TEST_F(StickyPresetsTest, TheThreeWaysOfSendingAndWhenTheySendNothing)
{
    FakeServer server;
    ASSERT_TRUE(connectTo(server)) << server.failure().toStdString();
    startUpLoad();
    // Slot 8 is emptied so that row 8 tests an empty preset. Row 7's case expects a preset that is
    // a single space.
    sticky->PresetNotes[8] = "";
    logToDesktop();

    // sent is the exact bytes the server receives after the action, beeps is the number of beeps
    // expected, and logged is the SEND lines expected in the debug log.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::function<void()> act;
        QByteArray sent;
        int beeps;
        QList<QByteArray> logged;
    };
    CentrePanel& c = station->views.centre;
    const auto click = [&] { c.Command22->click(); };
    const auto doubleClick = [&] { sticky->SV1_DblClick(); };
    // The text is captured by value because the QString argument is a temporary that is gone by
    // the time the case runs. The panel is captured by reference.
    const auto typed = [&](const QString& text) { return [&c, text] { c.InText->setText(text); }; };
    const Case cases[] = {
        {"preset by Send Note", [&] { selectRow(2); }, click, "STNOTERelax", 0, {"-:- SEND: [STNOTERelax]"}},
        {"preset by double click", [&] { selectRow(6); }, doubleClick, "STNOTECome Out", 0,
         {"-:- SEND: [STNOTECome Out]"}},
        {"typed text wins over the row, unlogged",
         [&] {
             selectRow(2);
             c.InText->setText(u"Phone is ringing"_s);
         },
         click, "STNOTEPhone is ringing", 0, {}},
        {"a single typed space is text", typed(u" "_s), click, "STNOTE ", 0, {}},
        {"blank row of one space", [&] { selectRow(7); }, click, "", 0, {}},
        {"blank row, empty", [&] { selectRow(8); }, doubleClick, "", 0, {}},
        {"no row by Send Note", [] {}, click, "", 1, {}},
        {"no row by double click", [] {}, doubleClick, "", 0, {}},
        {"access denied", [&] {
             selectRow(2);
             client->Main().StBar1->setPanelText(3, u"Access Denied"_s);
         },
         click, "", 0, {}},
        {"access denied, typed", [&] {
             c.InText->setText(u"x"_s);
             client->Main().StBar1->setPanelText(3, u"Access Denied"_s);
         },
         click, "", 0, {}},
        {"no access", [&] {
             selectRow(2);
             client->shell.AccessLevel = 1;
         },
         doubleClick, "", 0, {}},
    };
    // Each case starts from the same state: NOC view level 2, "View Only" in the status panel, no
    // selection, an empty box and zero beeps. The counts taken before the action limit the checks
    // to this case's own traffic.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        standInNocView(2);
        client->Main().StBar1->setPanelText(3, u"View Only"_s);
        list()->clearSelection();
        list()->setCurrentItem(nullptr);
        c.InText->clear();
        boxes.beeps = 0;
        const qsizetype sentBefore = server.connection(0).received.size();
        const qsizetype loggedBefore = sendLines().size();
        k.setUp();
        k.act();
        // The send animation runs for a quarter of a second from the send:
        // whether it started is seen at once, not after the wait below.
        const bool animating = station->notices.SendPBtim.enabled();
        (void)QTest::qWaitFor([&] { return server.connection(0).received.size() >= sentBefore + k.sent.size(); }, 10000);
        QTest::qWait(60);
        EXPECT_EQ(server.connection(0).received.mid(sentBefore), k.sent);
        EXPECT_EQ(boxes.beeps, k.beeps);
        EXPECT_EQ(sendLines().mid(loggedBefore), k.logged);
        // Only a send is expected to start the animation and clear the box.
        if (!k.sent.isEmpty()) {
            EXPECT_TRUE(animating);
            EXPECT_EQ(c.InText->textLength(), 0);
        }
    }
}

TEST_F(StickyPresetsTest, EnterInTheBoxSendsAndGivesTheFocusBack)
{
    FakeServer server;
    ASSERT_TRUE(connectTo(server)) << server.failure().toStdString();
    startUpLoad();
    standInNocView(3);
    CentrePanel& c = station->views.centre;

    // An empty box sends the selected preset.
    selectRow(1);
    c.InText->setFocus();
    QTest::keyClick(c.InText, Qt::Key_Return);
    EXPECT_EQ(c.InText->textLength(), 0); // the key typed nothing
    // Moving the focus away shows ResetFocTIM at work: it hands the focus back to the box and then
    // stops.
    list()->setFocus();
    EXPECT_TRUE(sticky->ResetFocTIM.enabled());
    EXPECT_FALSE(c.InText->hasFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.InText->hasFocus(); }, 10000));
    EXPECT_FALSE(sticky->ResetFocTIM.enabled());

    QTest::keyClicks(c.InText, u"Back off"_s);
    QTest::keyClick(c.InText, Qt::Key_Enter);
    // Both sends arrive back to back on one connection: first row 1's preset, sent by Return with
    // an empty box, then the typed text sent by the keypad Enter key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connection(0).received == "STNOTEStay CalmSTNOTEBack off"; }, 10000))
        << server.connection(0).received.toStdString();
}

TEST_F(StickyPresetsTest, ThePopupMenuNeedsEditingAccess)
{
    startUpLoad();
    standInNocView(2);
    QWidget* viewport = list()->viewport();
    // At level 2 a right click opens no menu. At level 3 the menu is waited for, because it
    // becomes visible only later.
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_FALSE(sticky->mnuPop2->isVisible());

    standInNocView(3);
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sticky->mnuPop2->isVisible(); }, 10000));
    QStringList entries;
    for (QAction* a : sticky->mnuPop2->actions())
        entries << (a->isSeparator() ? u"-"_s : a->text());
    EXPECT_EQ(entries, (QStringList{u"Edit This Sticky Note"_s, u"-"_s, u"Import Sticky Notes"_s,
                                    u"Export My Sticky Notes"_s, u"Sticky Note Organizer"_s}));
    sticky->mnuPop2->hide();

    // The File menu's three entries need neither a connection nor access.
    const MainMenus& menus = client->Main().menus;
    for (QAction* a : {menus.mnuLOADSTICKY, menus.mnuSAVESTICKY, menus.mnuStickyOrganizer})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(StickyPresetsTest, SeveralChangesLeadToOneSaveOfTheLatest)
{
    startUpLoad();
    sticky->PresetNotes[1] = "first";
    // The timer is enabled twice before it can fire, and only one save of the latest value should
    // result.
    sticky->StickySaveTIM.setEnabled(true);
    // What is queued runs; the save's 100 ms are not waited for, as a loaded
    // machine could take them in any wait.
    QCoreApplication::processEvents();
    sticky->PresetNotes[1] = "second";
    sticky->StickySaveTIM.setEnabled(true);
    // Right after the second change the file still holds the defaults; slot 1's default starts
    // with these nine bytes.
    EXPECT_EQ(fileBytes(iniPath()).left(9), "Stay Calm");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileBytes(iniPath()).startsWith("second\r\n"); }, 10000));
    EXPECT_EQ(list()->topLevelItem(0)->text(1), u"second"_s);
    EXPECT_FALSE(sticky->StickySaveTIM.enabled());
}

} // namespace qev::test

namespace qev::test {

// Notes as long as an import carries show their start in the list, which
// then paints and answers keys without measuring whole notes; the note itself
// is kept whole.
TEST_F(StickyPresetsTest, ALongNoteShowsItsStartAndIsKeptWhole)
{
    StickySlots notes = defaultStickyNotes();
    for (int slot = 1; slot <= kStickySlots; ++slot)
        notes[slot] = "note " + QByteArray::number(slot) + ' ' + QByteArray(32 * 1024, 'x');
    // Slot 5 is short enough to be shown whole, at row 4.
    notes[5] = QByteArray(300, 'y');
    ASSERT_TRUE(writeStickyNotesFile(iniPath(), notes));
    startUpLoad();
    EXPECT_EQ(sticky->PresetNotes, notes);

    const QString shown = list()->topLevelItem(1)->text(1);
    EXPECT_TRUE(shown.startsWith(u"note 2 xxx"_s));
    EXPECT_TRUE(shown.endsWith(u"x..."_s));
    // A long note is shortened for the list to well under 400 characters, ending in "...".
    EXPECT_LT(shown.size(), 400);
    EXPECT_EQ(list()->topLevelItem(4)->text(1), QString(300, u'y')) << "a note that fits is shown whole";
}

} // namespace qev::test

namespace qev::test {

// A settings file of ten megabytes (notes imported whole) loads at start-up
// in one short turn, the notes kept whole and the list showing their start.
TEST_F(StickyPresetsTest, ATenMegabyteFileLoadsInAShortTurn)
{
    StickySlots notes = defaultStickyNotes();
    for (int slot = 1; slot <= kStickySlots; ++slot)
        notes[slot] = "note " + QByteArray::number(slot) + ' ' + QByteArray(100 * 1024, char('a' + slot % 26));
    notes[50] = " ";
    ASSERT_TRUE(writeStickyNotesFile(iniPath(), notes));
    ASSERT_GT(QFileInfo(iniPath()).size(), 10'000'000);

    // Well above what putting ten megabytes into memory once costs, well
    // below what copying them about does.
    const qint64 mostMs = kSanitized ? 400 : 90;
    std::string figures;
    // The lambda returns whether this run's load fitted the bound, and figures gathers each run's
    // time for the report.
    const bool bounded = withinBoundsOnSomeRun([&] {
        // Each run as at start-up: the notes of the run before are gone and
        // their memory given back, so none is found already in use.
        sticky->PresetNotes = StickySlots();
#if defined(__GLIBC__)
        // Freed heap is handed back to the system on glibc, so each run allocates as a fresh
        // start-up does.
        malloc_trim(0);
#endif
        ThreadCpuClock cpu;
        startUpLoad();
        const qint64 took = cpu.elapsed();
        figures += std::to_string(took) + " ms; ";
        return took < mostMs;
    });
    std::cout << "[ figures  ] start-up load of a 10 MB sticky notes file: " << figures << "\n";
    EXPECT_TRUE(bounded) << figures;
    EXPECT_EQ(sticky->PresetNotes, notes);
    EXPECT_EQ(fileBytes(iniPath()), stickyNotesFileBytes(notes)) << "the load writes nothing";
    const QString shown = list()->topLevelItem(0)->text(1);
    EXPECT_TRUE(shown.startsWith(u"note 1 bbb"_s) && shown.endsWith(u"b..."_s)) << shown.left(20).toStdString();
    // Row 49 is slot 50, whose single space is shown as it is.
    EXPECT_EQ(list()->topLevelItem(49)->text(1), u" "_s);
}

} // namespace qev::test
