/*
 * Tests for the log request view. Refresh buttons send a request keyword followed by an id to a
 * fake server, and the bulk transfer that answers replaces the matching box. Live "LGUP" updates
 * are put into the Main Log. Each action is also checked with no link and at low access. The
 * fixture builds the views and the log requests over the protocol fixture's client and protocol,
 * then attaches them to the join hooks. `joinAt` starts the server, connects, and sets the
 * connection flag and access level by hand, which every test that talks to the server needs first.
 */
#include "fakeserver/BulkTransfer.h"
#include "protocol/ProtocolFixture.h"

#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "shell/StatusPanels.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Three upper-case hex digits: the request id that follows each keyword on the wire, so "REQLOG"
// plus its id is nine bytes.
const QString kId = u"[0-9A-F]{3}"_s;

// The main window's views with the log requests plugged in, against the fake
// server, at view-only access unless a test says otherwise.
class LogRequestsTest : public ProtocolFixture {
protected:
    std::unique_ptr<MainViews> views;
    // Built over `*views`, so it is reset before `views` in TearDown.
    std::unique_ptr<LogRequests> logs;
    JoinHooks joinHooks;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        views = std::make_unique<MainViews>(*client, *protocol);
        logs = std::make_unique<LogRequests>(*client, *protocol, *views);
        logs->attach(joinHooks);
    }

    void TearDown() override
    {
        logs.reset();
        views.reset();
        ProtocolFixture::TearDown();
    }

    CentrePanel& centre() { return views->centre; }

    void joinAt(FakeServer& server, int level)
    {
        // A failed ASSERT here only leaves this helper; the calling test carries on.
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        ASSERT_TRUE(connectTo());
        client->shell.IsConnected = true;
        client->shell.AccessLevel = level;
    }

    // The Main Log as the server sends it: entries ending in a paragraph.
    static QByteArray mainLog(const QByteArray& body)
    {
        // One font table and a closing paragraph, so the last entry ends in a line break once
        // loaded.
        return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + body + "\\par }";
    }

    // A live update as the server sends it: a new paragraph with the entry,
    // to go in before the log's closing paragraph.
    static QByteArray update(const QByteArray& entry)
    {
        // The leading \par makes the entry a paragraph of its own after whatever it is inserted
        // behind.
        return "LGUP{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " + entry + "}";
    }

    QByteArray received(FakeServer& server) { return server.connection(0).received; }

    // The colour of the character at `position` of a box (CR LF counted two).
    static QColor colourAt(const RichTextBox& box, int position)
    {
        QTextCursor cursor(box.document());
        // The cursor's char format is that of the character before it, so the cursor is placed one
        // past the converted position.
        cursor.setPosition(box.toDocPosition(position) + 1);
        return cursor.charFormat().foreground().color();
    }
};

TEST_F(LogRequestsTest, MainLogRefreshLoadsTheLogOverManyReadsThenAsksForTheRecordings)
{
    logToDesktop();
    QByteArray body;
    // Over 20000 bytes, so the 1400-byte pieces below arrive as more than a dozen separate reads.
    for (int i = 0; body.size() < 20000; ++i)
        body += "Entry " + QByteArray::number(i) + " negotiator called the subject\\par ";
    const QByteArray log = mainLog(body);

    FakeServer server;
    // After the whole log has arrived the client must ask for the recordings (REQLUD) on its own,
    // with no further click.
    server.script()
        .expectMatch(u"REQLOG"_s + kId)
        .sendEach(splitEvery(bulkTransfer(log, "LOG"), 1400))
        .expectMatch(u"REQLUD"_s + kId);
    joinAt(server, 2);
    // Stale text that a full load has to replace, not append to.
    centre().RTB1->setText(u"old text that must go"_s);

    QTest::mouseClick(centre().Command1, Qt::LeftButton);
    // The pending flag is set as soon as the click is handled, before any reply comes back.
    EXPECT_TRUE(state().ReqPending);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();

    const QString text = centre().RTB1->text();
    EXPECT_TRUE(text.startsWith(u"Entry 0 negotiator called the subject\r\n"_s)) << text.left(60).toStdString();
    EXPECT_TRUE(text.contains(u"Entry 300 negotiator"_s));
    EXPECT_FALSE(text.contains(u"old text"_s));
    // The caret ends up at the end of the loaded log.
    EXPECT_EQ(centre().RTB1->selStart(), centre().RTB1->textLength());
    EXPECT_FALSE(state().ReqPending);
    EXPECT_TRUE(state().LoadParms[9]);

    // The debug line names the id that went on the wire.
    const QByteArray sent = received(server);
    // Keyword plus the three-character id of the first request sent.
    const QByteArray request = sent.left(9);
    EXPECT_TRUE(logRecords().contains(" -:- SEND: [" + request + "]")) << request.toStdString();
    EXPECT_TRUE(std::ranges::any_of(logRecords(), [](const QByteArray& r) { return r.endsWith(" LoadParms(9) = True"); }));
    EXPECT_TRUE(boxes.shown.empty());
}

// A click waits while a transfer still arrives; once its watchdog has given
// up, the click drops it and asks again.
TEST_F(LogRequestsTest, RefreshClickRunsTheStalledTransferCheck)
{
    FakeServer server;
    server.script().expectMatch(u"REQLOG"_s + kId);
    joinAt(server, 2);
    // Starts a transfer by hand so that one looks to be arriving.
    dispatch("STARTDAT0210abc");
    ASSERT_TRUE(state().DatREC);

    QTest::mouseClick(centre().Command1, Qt::LeftButton);
    // The watchdog still runs, so the click neither requests nor drops the transfer.
    EXPECT_FALSE(state().ReqPending);
    EXPECT_TRUE(state().DatREC);

    // With the watchdog stopped the transfer counts as stalled.
    protocol->receiver.SensingTIM.setEnabled(false);
    QTest::mouseClick(centre().Command1, Qt::LeftButton);
    EXPECT_FALSE(state().DatREC);
    EXPECT_TRUE(state().ReqPending);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // The short wait shows that no second REQLOG follows the first.
    QTest::qWait(100);
    EXPECT_EQ(received(server).count("REQLOG"), 1);
}

// Each log goes into its own box, replaces it whole, and only the Main Log
// marks a bulk request pending.
TEST_F(LogRequestsTest, EachLogIsRequestedAndReplacesItsBox)
{
    struct Case {
        const char* name;
        bool nocMode;
        // Member pointers let one loop drive a different button and box per case.
        void (LogRequests::*click)();
        QByteArray keyword;
        QByteArray endCode;
        RichTextBox* CentrePanel::*box;
    };
    const Case cases[] = {
        {"NPP Report", false, &LogRequests::Command3_Click, "REQNPP", "NPP", &CentrePanel::RTB2},
        {"ADMIN COMM", false, &LogRequests::Command9_Click, "REQADCOM", "ADM", &CentrePanel::RTBC1},
        {"NOC", true, &LogRequests::Command9_Click, "REQNOC", "NOC", &CentrePanel::RTBNOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh views and log requests for each case, so that no state is left from the one
        // before.
        TearDown();
        SetUp();
        FakeServer server;
        server.script()
            .expectMatch(QString::fromLatin1(c.keyword) + kId)
            .sendEach(splitEvery(bulkTransfer(mainLog("The " + QByteArray(c.name) + " log"), c.endCode), 20));
        joinAt(server, 3);
        // NOCMode decides whether the same reload button asks for the NOC log or ADMIN COMM.
        client->shell.NOCMode = c.nocMode;
        RichTextBox* box = centre().*c.box;
        box->setText(u"stale"_s);

        ((*logs).*c.click)();
        EXPECT_FALSE(state().ReqPending);
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
        // The box may be filled after the server's script has finished, so this polls.
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->text().startsWith(u"The "_s); }, 10000));
        EXPECT_EQ(box->text().trimmed(), u"The "_s + QString::fromLatin1(c.name) + u" log"_s);
        EXPECT_TRUE(centre().RTB1->text().isEmpty());
    }
}

TEST_F(LogRequestsTest, NotConnectedShowsTheNoticeAndSendsNothing)
{
    struct Case {
        const char* name;
        std::function<void(LogRequests&, CentrePanel&)> act;
        bool disablesAutoUpdate;
    };
    const Case cases[] = {
        {"Refresh Main Log", [](LogRequests& l, CentrePanel&) { l.Command1_Click(); }, false},
        {"Refresh NPP Report", [](LogRequests& l, CentrePanel&) { l.Command3_Click(); }, false},
        {"reload", [](LogRequests& l, CentrePanel&) { l.Command9_Click(); }, false},
        {"Auto Update ticked", [](LogRequests&, CentrePanel& c) {
             // Unticking first makes sure that ticking is a real change of state.
             c.Check3->setChecked(false);
             c.Check3->setChecked(true);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        centre().Check3->setEnabled(true);
        client->shell.AccessLevel = 2;
        // No server is joined, so the connection flag is true while no link exists, and each
        // action then finds it gone.
        client->shell.IsConnected = true;
        state().ReqPending = false;

        c.act(*logs, centre());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"No Connection"_s);
        EXPECT_EQ(boxes.shown[0].text, u"You are not connected to the VORN Tessivane Server."_s);
        EXPECT_EQ(client->Main().StBar1->panelText(6), u"No Connection"_s);
        EXPECT_FALSE(client->shell.IsConnected);
        EXPECT_FALSE(state().ReqPending);
        // Only the Auto Update case disables the checkbox.
        EXPECT_EQ(centre().Check3->isEnabled(), !c.disablesAutoUpdate);

        // Below view-only access nothing at all happens.
        boxes.shown.clear();
        client->shell.AccessLevel = 1;
        c.act(*logs, centre());
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// With the link gone the NPP repeat gives one notice and stops, rather than
// stacking a new box every second.
TEST_F(LogRequestsTest, NppRepeatStopsAtTheFirstNoConnectionNotice)
{
    client->shell.AccessLevel = 2;
    // A 20 ms interval: the 150 ms wait below gives several more ticks, any of which could add a
    // box.
    logs->ReqFullNPPtim.setInterval(20);
    logs->ReqFullNPPtim.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 10000));
    QTest::qWait(150);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(logs->ReqFullNPPtim.enabled());
}

TEST_F(LogRequestsTest, LiveUpdatesAppendWhileAutoUpdateIsTickedAndTickingReloads)
{
    logToDesktop();
    FakeServer server;
    // The server pushes updates on its own, pausing long enough for the test to untick Auto Update
    // between them.
    server.script()
        .send(update("Second entry"))
        .pause(300)
        // Unticked: frozen.
        .send(update("Missed entry"))
        .pause(300)
        // Ticked again: the whole log, without a debug line.
        .expectMatch(u"REQLOG"_s + kId);
    // Seeded before joining, so the first update lands after an existing entry.
    centre().RTB1->setSelRtf(mainLog("First entry"));
    joinAt(server, 2);

    ASSERT_TRUE(QTest::qWaitFor([&] { return centre().RTB1->text().contains(u"Second"_s); }, 10000));
    EXPECT_EQ(centre().RTB1->text(), u"First entry\r\nSecond entry\r\n"_s);

    centre().Check3->setChecked(false);
    QTest::qWait(600);
    EXPECT_FALSE(centre().RTB1->text().contains(u"Missed"_s));
    // Cleared so that the next check shows the tick itself set it.
    state().ReqPending = false;
    centre().Check3->setChecked(true);
    EXPECT_TRUE(state().ReqPending);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // The reload triggered by ticking sends REQLOG without writing a SEND debug line.
    for (const QByteArray& record : logRecords())
        EXPECT_FALSE(record.contains("SEND: [REQLOG")) << record.toStdString();
}

// Refused (1) and not yet answered (0): no entry reaches the screen of a
// connected station; with view-only access it does.
TEST_F(LogRequestsTest, LiveUpdatesAreDroppedWithoutAccess)
{
    FakeServer server;
    joinAt(server, 1);
    // Refused access is 1 and unanswered access is 0.
    for (int level : {1, 0}) {
        client->shell.AccessLevel = level;
        dispatch(update("Not for this station"));
        EXPECT_TRUE(centre().RTB1->text().isEmpty()) << level;
    }
    client->shell.AccessLevel = 2;
    dispatch(update("For this station"));
    EXPECT_TRUE(centre().RTB1->text().contains(u"For this station"_s));
}

TEST_F(LogRequestsTest, QzvornStartsTheFirstMainLogDownload)
{
    FakeServer server;
    server.script().expectMatch(u"REQLOG"_s + kId);
    joinAt(server, 3);
    centre().Command3->setEnabled(true);
    // This reply starts StrtLogTim; when the timer fires it requests the Main Log, then stops
    // itself and disables Command3.
    dispatch("QZVORNFILEERROR");
    EXPECT_TRUE(logs->StrtLogTim.enabled());
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_FALSE(logs->StrtLogTim.enabled());
    EXPECT_FALSE(centre().Command3->isEnabled());
}

// Which characters of a live update turn blue, and where it goes in.
TEST_F(LogRequestsTest, LiveUpdateColoursTheAnnouncedFileName)
{
    struct Case {
        const char* name;
        QByteArray entry;
        // The blue characters of the entry (first one and count); count 0:
        // nothing coloured.
        int first;
        int count;
    };
    // A 61-character name, one that the cases expect to be too long to colour.
    const QByteArray longName(61, 'n');
    // Worked offsets: "- Recording MP3 File: " is 22 characters and "abcdefg.mp3" is 11; "-
    // Attachment Added by ... File Name: " reaches 38 before the 8-character "plan.pdf"; in the
    // second case the recording label's name begins at 55.
    const Case cases[] = {
        {"recording", "- Recording MP3 File: abcdefg.mp3 at 10:02", 22, 11},
        {"earlier label wins", "- Sub Recording File: zz.mp3 and - Recording MP3 File: rec1234.mp3", 55, 11},
        {"label in lower case", "- recording mp3 file: abcdefg.mp3", 22, 11},
        {"extension in capitals", "- Recording MP3 File: abcdefg.MP3 end", 0, 0},
        {"name too long", "- Recording MP3 File: " + longName + ".mp3", 0, 0},
        {"name at the very end", "- Recording MP3 File: ab", 0, 0},
        {"attachment", "- Attachment Added by Dana File Name: plan.pdf saved", 38, 8},
        {"attachment without blank", "- Attachment Added by Dana File Name: " + longName, 0, 0},
        {"attachment without file name", "- Attachment Added by Dana plan.pdf ", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box: an emptied one keeps the last colour for what comes next.
        TearDown();
        SetUp();
        RichTextBox& log = *centre().RTB1;
        // The fragment is plain text after the keyword, not RTF.
        logs->AppendLogFragment("LGUP" + c.entry);
        const QString text = log.text();
        ASSERT_EQ(text, QString::fromLatin1(c.entry));
        for (int i = 0; i < text.size(); ++i) {
            // A count of 0 means no character may be blue.
            const bool blue = i >= c.first && i < c.first + c.count && c.count > 0;
            EXPECT_EQ(colourAt(log, i) == QColor(0, 0, 255), blue) << "at " << i;
        }
    }
}

TEST_F(LogRequestsTest, LiveUpdateGoesInTwoBeforeTheEndOrAtTheStart)
{
    RichTextBox& log = *centre().RTB1;
    // A bare keyword adds nothing.
    logs->AppendLogFragment("LGUP");
    EXPECT_TRUE(log.text().isEmpty());

    // With no line break the insertion point, two before the end, is 0, so the new text goes
    // first.
    log.setText(u"ab"_s);
    logs->AppendLogFragment("LGUPnew");
    EXPECT_EQ(log.text(), u"newab"_s);

    // "first\r\n" is 7 long, so the text goes in at 5; the caret then sits at 5 + 6 = 11, just
    // after it.
    log.setText(u"first\r\n"_s);
    logs->AppendLogFragment("LGUPsecond");
    EXPECT_EQ(log.text(), u"firstsecond\r\n"_s);
    EXPECT_EQ(log.selStart(), 11);
}

} // namespace
