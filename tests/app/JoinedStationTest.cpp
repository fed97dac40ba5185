// A station joined as a user joins it, through the composed client: it takes
// the live Main Log from the first grant on without the user touching
// anything, and the join's steps reach the views.
#include "app/BusyServer.h"
#include "app/JoiningStation.h"
#include "app/LargeLogs.h"

#include "demoserver/DemoLog.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeServer.h"
#include "platform/Wait.h"
#include "shell/ConnectFormNEW.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/Version.h"
#include "support/PrivateStandIn.h"
#include "support/StallMeter.h"
#include "views/FileListBox.h"
#include "views/FullView.h"
#include "views/RichTextBox.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include <csignal>
#include <iostream>
#include <optional>
#include <utility>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;
using test::Script;

const QByteArray kEntry = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 12/14/2026 10:42:07 - Subject asked for water\\par}";

class JoinedStation : public test::JoiningStation {
protected:
    // The station started, granted full access and connected as Dana, the
    // join's script played out: `link` is the connection that live traffic
    // goes on.
    void joinWithFullAccess(int& link)
    {
        ASSERT_TRUE(start(*station));
        joined("FULL");
        connectAsDana();
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
        link = server.connectionCount() - 1;
    }
};

TEST_F(JoinedStation, ShowsLiveMainLogEntriesWithoutTheUserTouchingAnything)
{
    ASSERT_TRUE(start(*station));
    joined("FULL").send("LGUP" + kEntry);
    connectAsDana();

    RichTextBox& mainLog = *s().views.centre.RTB1;
    EXPECT_TRUE(waitUntil([&] { return mainLog.toPlainText().contains(u"Subject asked for water"_s); }, 10000))
        << server.failure().toStdString();
    QCheckBox& autoUpdate = *s().views.centre.Check3;
    EXPECT_TRUE(autoUpdate.isChecked());
    EXPECT_TRUE(autoUpdate.isEnabled());
    // The box was ticked in the design, not by a click: it asked for no log.
    EXPECT_FALSE(serverReceived("REQLOG"));
}

// A station following a live event sees each new entry as it comes: once the
// box has painted what it shows, the caret after the new entry is in view
// with the entry's last line, and a freshly loaded log shows its end whole.
// The suite runs it on a real X server too (app.JoinedStationXvfb).
TEST_F(JoinedStation, EachNewMainLogEntryIsInViewOnceItIsPainted)
{
    ASSERT_TRUE(start(*station));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s().client.Main()));
    // Entries whose text wraps over several lines in the box, so what the box
    // shows is taller than one line per paragraph.
    const QByteArray wrapping = QByteArray("The subject walked to the north window, spoke of his brother and ").repeated(6);
    const auto entry = [&](int i, int lines) {
        demo::LogEntry e{"12/14/2026 10:" + QByteArray::number(10 + i % 50) + ":07 - Notation By Dana:", {}, {}};
        for (int n = 0; n < lines; ++n)
            e.lines.append(wrapping + "line " + QByteArray::number(n) + " of entry " + QByteArray::number(i));
        return e;
    };
    demo::DemoLog log("Event log C0042 opened");
    for (int i = 0; i < 60; ++i)
        log.add(entry(i, 2));
    joined("FULL");
    connectAsDana();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    const int link = server.connectionCount() - 1;

    RichTextBox& box = *s().views.centre.RTB1;
    ASSERT_TRUE(box.isVisible());
    // Document positions: the caret, and the start and end of the last
    // paragraph that holds a text.
    const auto caret = [&box] { return box.textCursor().position(); };
    const auto paragraphOf = [&box](const QString& text) {
        const QString plain = box.toPlainText();
        const qsizetype at = plain.lastIndexOf(text);
        const qsizetype start = plain.lastIndexOf(u'\n', at) + 1;
        return std::pair{int(start), int(at + text.size())};
    };
    // The line at a position lies wholly inside the box's visible area.
    const auto inView = [&box](int position) {
        QTextCursor at(box.document());
        at.setPosition(position);
        const QRect rect = box.cursorRect(at);
        if (box.viewport()->rect().contains(rect))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "at y " << rect.top() << "-" << rect.bottom() << " of a view "
                                           << box.viewport()->height() << " high, scrolled to "
                                           << box.verticalScrollBar()->value() << " of "
                                           << box.verticalScrollBar()->maximum();
    };
    const auto arrives = [&](const QByteArray& message, const QString& marker) {
        server.sendNow(link, message);
        return waitUntil([&] { return box.toPlainText().contains(marker); }, 10000);
    };

    ASSERT_TRUE(arrives(test::bulkTransfer(log.rtf(), "LOG"), u"line 1 of entry 59"_s));
    QTest::qWait(300);
    EXPECT_TRUE(inView(caret())) << "a loaded log ends with the caret in view";
    EXPECT_TRUE(inView(paragraphOf(u"line 1 of entry 59"_s).second)) << "the last entry's last line";
    EXPECT_TRUE(inView(paragraphOf(u"-----------"_s).second)) << "the rule that closes it";

    for (const int lines : {2, 40}) {
        SCOPED_TRACE(testing::Message() << "a live entry of " << lines << " lines");
        const QString last = u"line %1 of entry %2"_s.arg(lines - 1).arg(100 + lines);
        ASSERT_TRUE(arrives("LGUP" + demo::DemoLog::fragment(entry(100 + lines, lines)), last));
        QTest::qWait(300);
        EXPECT_TRUE(inView(caret())) << "the caret after the entry";
        const auto [start, end] = paragraphOf(last);
        EXPECT_TRUE(inView(start)) << "the start of the entry's last paragraph";
        EXPECT_TRUE(inView(end)) << "its end";
    }
}

// A late join's 5 MB Main Log, the live entries the server sends while it goes
// in, and a live entry of 4 MiB: the station keeps turning its event loop, and
// the log ends as the same content set at once leaves it, each entry once, in
// its order, the long entry's file name in blue. Set in one piece, the log
// alone held the thread for seconds in the sanitizer build; in steps, the
// longest work between two turns stays well under half a second there (the
// rare long step is the sanitizer's allocator copying a growing document's
// tables whole; the Release build moves their pages instead).
TEST_F(JoinedStation, ALargeMainLogAndALargeEntryLeaveTheStationAnswering)
{
    int link = -1;
    ASSERT_NO_FATAL_FAILURE(joinWithFullAccess(link));
    RichTextBox& box = *s().views.centre.RTB1;
    ASSERT_TRUE(s().views.centre.Check3->isChecked());

    const QByteArray log = test::fiveMegabyteLog();
    const auto entry = [](const QByteArray& text) { return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " + text + "}"; };
    QList<QByteArray> entries;
    for (int i = 1; i <= 3; ++i)
        entries.append(entry("12:01:0" + QByteArray::number(i) + " - entry sent while the log goes in"));
    entries.append(entry(QByteArray("The subject spoke at length of his brother\\par ").repeated((4 << 20) / 48)
                         + "- Recording MP3 File: C0042_9.mp3 end of the long entry"));

    // What the log and the entries set at once give (timed on the thread's
    // processor clock: the work that held it in one piece).
    RichTextBox reference;
    reference.useLogLayout();
    reference.setFont(box.font());
    test::ThreadCpuClock onePiece;
    reference.setSelRtf(log);
    const qint64 logMs = onePiece.elapsed();
    onePiece.start();
    for (const QByteArray& e : entries) {
        const int length = reference.textLength();
        reference.setSelStart(length - 2);
        reference.setSelRtf(e);
    }
    const qint64 entriesMs = onePiece.elapsed();
    const QString blue = u"C0042_9.mp3"_s;
    reference.setColor(int(reference.text().lastIndexOf(blue)), int(blue.size()), QColor(0, 0, 255));

    // The server's writes are made before the meter starts: they are the
    // test's work, not the station's.
    const QByteArray transfer = test::bulkTransfer(log, "LOG");
    std::optional<test::StallMeter> stalls;
    bool allIn = false;
    EXPECT_TRUE(test::withinBoundsOnSomeRun([&] {
        server.sendNow(link, transfer);
        for (const QByteArray& e : entries)
            server.sendNow(link, "LGUP" + e);
        stalls.emplace();
        // Looked at without reading the box, which would put all in at once.
        allIn = waitUntil([&] {
            return !box.settling() && box.document()->characterCount() == reference.document()->characterCount();
        }, 300000);
        return allIn && stalls->withinBounds(500);
    })) << stalls->figures();
    std::cout << "[ figures  ] set in steps: " << stalls->figures() << "; in one piece: the log " << logMs
              << " ms, the entries " << entriesMs << " ms\n";
    ASSERT_TRUE(allIn);
    EXPECT_EQ(box.text(), reference.text());
    EXPECT_TRUE(box.textRtf() == reference.textRtf());
    EXPECT_EQ(box.selStart(), reference.selStart());
}

// A late join: the server sends the 4 MB Main Log in pieces while the event
// goes on, slipping the live entries, notices and lock changes that fall due
// between its pieces, and the network joins and cuts them anywhere. The
// joined station ends with exactly the server's log, and every message sent
// during the load is handled once, in order, after it.
TEST_F(JoinedStation, ALateJoinKeepsTheLogAndEveryMessageSentDuringIt)
{
    int link = -1;
    ASSERT_NO_FATAL_FAILURE(joinWithFullAccess(link));
    QList<QByteArray> handled;
    test::BusyServer::noteHandled(s().protocol.dispatcher.handlers, handled);
    QList<QByteArray> logs;
    std::function<void(BulkContent)>& taken = s().protocol.receiver.BulkContentIn;
    taken = [&logs, inner = std::move(taken)](BulkContent content) {
        if (content.endCode == "LOG")
            logs.append(content.payload);
        inner(std::move(content));
    };
    int reads = 0;
    QObject::connect(&s().client.WS1, &QIODevice::readyRead, &s().client, [&reads] { ++reads; });

    test::BusyServer busy(75);
    const QByteArray log = test::BusyServer::mainLog(0, 4'000'000);
    busy.mainLogTransfer(log, 20000);
    const qsizetype duringLoad = busy.handled.size();
    for (int i = 0; i < 30; ++i)
        busy.nextLive();
    const QByteArray stream = busy.writes.join();
    std::mt19937 cuts(75);
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype size = std::min<qsizetype>(stream.size() - at, cuts() % 4 ? 40 + cuts() % 9000 : 1 + cuts() % 40);
        const int before = reads;
        server.sendNow(link, stream.sliced(at, size));
        ASSERT_TRUE(waitUntil([&] { return reads > before; }, 10000));
        at += size;
    }
    RichTextBox& box = *s().views.centre.RTB1;
    ASSERT_TRUE(waitUntil([&] { return handled.size() >= busy.handled.size() && !box.settling(); }, 120000))
        << handled.size() << " of " << busy.handled.size() << " handled";
    std::cout << "[ figures  ] a late join: a log of " << log.size() << " bytes, " << duringLoad
              << " messages slipped into it, " << busy.handled.size() << " in all\n";
    EXPECT_EQ(handled, busy.handled);
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_TRUE(logs.front() == log) << "the log taken: " << logs.front().size() << " bytes";
    // Each Main Log entry shows once, after the log's last line.
    const QString shown = box.toPlainText();
    const qsizetype logEnd = shown.indexOf(u"line "_s + QString::number(log.count("\\par\r\n") - 2));
    EXPECT_GT(logEnd, 0);
    const QRegularExpression number(uR"(^LGUP.* (lgup \d+) )"_s);
    for (const QByteArray& message : busy.handled)
        if (const QRegularExpressionMatch m = number.match(QString::fromLatin1(message)); m.hasMatch()) {
            const QString entry = m.captured(1) + u" {ok}"_s;
            EXPECT_EQ(shown.count(entry), 1) << entry.toStdString();
            EXPECT_GT(shown.indexOf(entry), logEnd) << entry.toStdString();
        }
    EXPECT_FALSE(shown.contains(u"rtf1"_s) || shown.contains(u"LGUP"_s) || shown.contains(u"STARTDAT"_s));
    EXPECT_FALSE(s().protocol.state.DatREC);
}

// The full view opened while a 5 MB Main Log still goes in takes the log in
// steps as it comes, the station answering all along, and then follows it.
TEST_F(JoinedStation, TheFullViewOpenedDuringALargeLoadTakesItInSteps)
{
    int link = -1;
    ASSERT_NO_FATAL_FAILURE(joinWithFullAccess(link));
    RichTextBox& box = *s().views.centre.RTB1;

    // The log is made and written before the meter starts: that is the
    // test's work, not the station's.
    server.sendNow(link, test::bulkTransfer(test::fiveMegabyteLog(), "LOG"));
    test::StallMeter stalls;
    // Looked at without reading the box, which would put all in first.
    ASSERT_TRUE(waitUntil([&] { return box.settling() && box.document()->characterCount() > 100'000; }, 60000));
    QAction& menuItem = *s().client.Main().menus.mnuFSV;
    ASSERT_TRUE(menuItem.isEnabled());
    menuItem.trigger();
    FullView& full = s().fullView;
    ASSERT_TRUE(full.form() && full.form()->isVisible());
    EXPECT_TRUE(box.settling()) << "the window opened while the log went in";
    ASSERT_TRUE(waitUntil([&] { return !box.settling() && full.inStep(); }, 300000));
    // The window taken whole at once held the thread for 6 to 7 s of its
    // time in this build. In steps, a stretch holds a step of the log and
    // one of the window's copy; the sanitizer's allocator copies a growing
    // document's tables whole, which takes the most (100 to 260 ms measured
    // on a loaded machine, about 50 ms in the Release build).
    EXPECT_TRUE(stalls.withinBounds(500)) << stalls.figures();
    std::cout << "[ figures  ] the full view opened during a load: " << stalls.figures() << "\n";

    server.sendNow(link, "LGUP" + kEntry);
    RichTextBox& copy = *full.form()->FVRT;
    ASSERT_TRUE(waitUntil([&] { return copy.toPlainText().contains(u"Subject asked for water"_s); }, 10000));
    EXPECT_EQ(copy.text(), box.text());
    EXPECT_TRUE(copy.textRtf() == box.textRtf());
}

// The live stream player is an outside program: its stand-in, under a name
// that exists only in this run, on the test's PATH where the client looks
// for the player. It writes its process id to a record when it starts.
class StreamPlayerStandIn {
public:
    StreamPlayerStandIn()
    {
        record_ = QDir::homePath() + u"/stream-player.log"_s;
        QFile::remove(record_);
        qputenv("QEV_STANDIN_LOG", QFile::encodeName(record_));
    }
    ~StreamPlayerStandIn()
    {
        // No copy outlives the test, whatever it left running.
        for (const int pid : started())
            ::kill(pid, SIGKILL);
    }

    bool ready() const { return copy_.ready(); }
    const QString& name() const { return copy_.name(); }
    QList<int> started() const
    {
        QFile f(record_);
        QList<int> pids;
        if (!f.open(QIODevice::ReadOnly))
            return pids;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("start "))
                pids << line.mid(6).toInt();
        return pids;
    }
    // Ended: gone, or a zombie its detached start leaves behind.
    static bool ended(int pid)
    {
        QFile f(u"/proc/%1/stat"_s.arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return true;
        return f.readAll().contains(") Z ");
    }

private:
    test::PrivateStandIn copy_{QStringLiteral(QEV_STREAM_STANDIN)};
    QString record_;
};

// The user listens to the live stream once access is granted. When the
// operator then takes access away, the box is unticked and the stream player
// ended, and "QZVORN" at no access enables the player strip but takes the
// recordings list and the hidden recording files list away.
TEST_F(JoinedStation, AStationDeniedLaterLosesTheLiveStreamAndTheRecordings)
{
    ASSERT_TRUE(start(*station));
    StreamPlayerStandIn player;
    ASSERT_TRUE(player.ready());
    s().recordings.stream.programName = player.name();
    // The change comes while the data load runs, long after the grant the
    // user ticked the box on.
    joined("FULL").awaitMatch(u"REQTEAMLST"_s, 20000).send("PERMCHNG3").send("QZVORN");
    connectAsDana();
    QCheckBox& liveStream = *s().views.player.Check4;
    ASSERT_TRUE(liveStream.isEnabled()) << server.failure().toStdString();
    ASSERT_EQ(s().client.shell.AccessLevel, 3);
    liveStream.click();
    ASSERT_TRUE(waitUntil([&] { return player.started().size() == 1; }, 5000));
    const int pid = player.started().front();
    EXPECT_FALSE(StreamPlayerStandIn::ended(pid));
    EXPECT_TRUE(s().views.right.File1->isEnabled());

    ASSERT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !s().views.right.File1->isEnabled(); }, 5000));
    EXPECT_EQ(s().client.shell.AccessLevel, 1);
    EXPECT_FALSE(liveStream.isChecked());
    EXPECT_TRUE(waitUntil([&] { return StreamPlayerStandIn::ended(pid); }, 5000));
    EXPECT_TRUE(s().views.player.Frame3->isEnabled());
    EXPECT_FALSE(s().views.right.LV->isEnabled());
    EXPECT_EQ(player.started().size(), 1);
}

// How a joined station loses its link to the server.
struct LinkEnd {
    const char* name;
    // The server's order "TERMINATE"; otherwise the server goes away.
    bool terminate;
};

class LinkEnds : public JoinedStation, public ::testing::WithParamInterface<LinkEnd> {};

// The live stream stops with the link: the box goes unticked and greyed out,
// so the player it started must not play on where the user cannot stop it.
TEST_P(LinkEnds, TheLiveStreamPlayerEndsWithTheLink)
{
    ASSERT_TRUE(start(*station));
    StreamPlayerStandIn player;
    ASSERT_TRUE(player.ready());
    s().recordings.stream.programName = player.name();
    joined("FULL");
    connectAsDana();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    QCheckBox& liveStream = *s().views.player.Check4;
    ASSERT_TRUE(waitUntil([&] { return liveStream.isEnabled(); }, 10000));
    liveStream.click();
    ASSERT_TRUE(waitUntil([&] { return player.started().size() == 1; }, 5000));
    const int pid = player.started().front();

    const int link = server.connectionCount() - 1;
    if (GetParam().terminate)
        server.sendNow(link, "TERMINATE");
    else
        server.drop(link);
    EXPECT_TRUE(waitUntil([&] { return StreamPlayerStandIn::ended(pid); }, 10000));
    EXPECT_FALSE(liveStream.isChecked());
    EXPECT_FALSE(liveStream.isEnabled());
    EXPECT_EQ(s().client.shell.AccessLevel, 0);
    const std::vector<BoxRequest>& shown = outside().boxes.shown;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, u"Connection with HOST was lost!"_s);
    if (GetParam().terminate)
        EXPECT_EQ(shown.front().title, u"OffLine"_s);
    EXPECT_EQ(player.started().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkEnds,
                         ::testing::Values(LinkEnd{"Terminate", true}, LinkEnd{"ServerGone", false}),
                         [](const ::testing::TestParamInfo<LinkEnd>& info) { return std::string(info.param.name); });

// A transfer that brings more reads than the receiver takes is a failure of
// its own: the read is dropped with a beep and the hidden recording files
// list is disabled.
TEST_F(JoinedStation, ATransferBeyondThePieceLimitIsDroppedWithABeep)
{
    ASSERT_TRUE(start(*station));
    s().protocol.receiver.maxPieces = 3;
    joined("FULL").sendEach({"STARTDAT0520000{\\rtf1 one", " two", " three", " four"});
    connectAsDana();
    ASSERT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !s().views.right.File1->isEnabled(); }, 5000));
    EXPECT_GE(outside().boxes.beeps, 1);
}

// Test mode shows the hidden debug button, an ordinary CONNECT hides it
// again; CONNECT also empties what an earlier connection left in the
// recordings list.
TEST_F(JoinedStation, ConnectShowsTheDebugButtonOnlyInTestModeAndEmptiesTheRecordingsList)
{
    ASSERT_TRUE(start(*station));
    new QTreeWidgetItem(s().views.right.LV, QStringList{u"Call_0001.mp3"_s, u"00:02:10"_s});
    joined("FULL");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    bool shownInTestMode = false;
    whenShown([this] { return s().join.connectFormIfMade(); }, [&] {
        ConnectFormNEW& form = s().join.connectForm();
        form.Text2->setText(TestModeCode());
        form.Command1->click();
        shownInTestMode = !s().views.centre.Command15->isHidden();
        form.Text2->setText(u"Dana"_s);
        form.Option2->click();
        form.Text1->setText(FakeServer::address().toString());
        form.Command1->click();
    });
    s().join.showConnectDialog();

    EXPECT_TRUE(shownInTestMode);
    EXPECT_TRUE(s().views.centre.Command15->isHidden());
    EXPECT_EQ(s().views.right.LV->topLevelItemCount(), 0);
}

} // namespace
} // namespace qev
