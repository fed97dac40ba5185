#include "ProtocolFixture.h"

#include "platform/Wait.h"
#include "protocol/DataLoad.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "shell/StandBy.h"

#include <QFrame>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

const QString kLoadErrorText =
    u"Failed to obtain event data from VORN Tessivane Server.\r\n"
    u"Please close the program and try again.\r\n"
    u"\r\n"
    u"Check the VORN Tessivane PC's firewall to be sure the\r\n"
    u"program \"Dostrel.exe\" has a public and private\r\n"
    u"permission exception set."_s;
const QString kTimeOutText = u"A Timeout occurred while attempting to sync the Intel Upload Data folder from the "
                             u"VORN Tessivane Server.  You may not have access to all the uploaded data files."_s;

// The marks the completion check looks for.
constexpr int kAwaited[] = {0, 1, 2, 3, 4, 5, 6, 9, 11};

// The data load driven tick by tick: each test calls the timer's handler
// itself and reads the state, the interval it set and what reached the
// server, so no test waits for the real intervals. The timer is held between
// ticks so it never ticks on its own.
class DataLoadTest : public ProtocolFixture {
protected:
    FakeServer server;
    std::unique_ptr<DataLoad> load;
    bool usesPol = true;
    int repeaterStarts = 0;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        QObject::connect(&client->WS1, &QTcpSocket::bytesWritten, &client->WS1,
                         [this](qint64 bytes) { handedOver += bytes; });
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        ASSERT_TRUE(connectTo());
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 5000));
        client->hooks.discardFirstRequestId();
        client->shell.IsConnected = true;
        logToDesktop();
        load = std::make_unique<DataLoad>(*client, *protocol);
        load->hooks.usesProofOfLife = [this] { return usesPol; };
        load->hooks.repeaterRunning = [] { return false; };
    }

    void TearDown() override
    {
        load.reset();
        ProtocolFixture::TearDown();
    }

    int& loadState() { return client->shell.GlobParmsTimInteger; }
    DataLoad& l() { return *load; }

    struct After {
        int state;
        int interval;
        bool enabled;
        QByteArray sent;
    };

    // One tick; returns where it left the load and what it sent. `quiet`
    // ticks send nothing, so there is nothing to wait for.
    After tick(bool quiet = false)
    {
        const qsizetype before = received().size();
        // As when the timer fires: it is enabled, and stays so unless the
        // step stops it.
        l().GetGlobalParmsTIM.setEnabled(true);
        l().GetGlobalParmsTIM_Timer();
        After after{loadState(), l().GetGlobalParmsTIM.interval(), l().GetGlobalParmsTIM.enabled(), {}};
        l().GetGlobalParmsTIM.setEnabled(false);
        if (!quiet)
            EXPECT_TRUE(waitUntil([&] { return allHandedOverRead(); }, 10000));
        after.sent = received().mid(before);
        return after;
    }

    // The server has read every byte the station has handed to its socket,
    // and nothing waits its turn to be written: however late a busy machine
    // lets either side run.
    bool allHandedOverRead() const
    {
        return protocol->sender.writer().pending() == 0 && client->WS1.bytesToWrite() == 0
            && received().size() == handedOver;
    }
    qint64 handedOver = 0;

    QByteArray received() const
    {
        return server.connectionCount() ? server.connection(0).received : QByteArray();
    }

    void markAll()
    {
        for (int index : kAwaited)
            state().LoadParms[size_t(index)] = true;
    }

    // The debug log, line by line, with the date and time taken off.
    QList<QByteArray> logLines() const
    {
        QFile file(client->debugLog.DebugLogPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression stamp(u"^\\d{1,2}/\\d{1,2}/\\d{4}-\\d\\d:\\d\\d:\\d\\d"_s);
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast();
        for (QByteArray& line : lines) {
            line.chop(1); // CR
            const auto match = stamp.match(QString::fromLatin1(line));
            if (match.hasMatch())
                line.remove(0, match.capturedLength());
        }
        return lines;
    }

    static QByteArray rule() { return QByteArray(59, '-'); }
    static QList<QByteArray> framed(const QByteArray& text) { return {rule(), text, rule()}; }

    // Runs states 11 and 12 and answers the sync, leaving the load at the
    // completion check.
    void throughSync()
    {
        ASSERT_EQ(loadState(), 11);
        EXPECT_TRUE(tick().sent.startsWith("REQTXTPREFS"));
        EXPECT_TRUE(tick().sent.startsWith("SyncInUpFldr"));
        dispatch("SyncComplete");
    }
};

QByteArray withId(const QByteArray& keyword, int id)
{
    return keyword + QByteArray::number(id, 16).toUpper().rightJustified(3, '0');
}

TEST_F(DataLoadTest, FirstPassAsksForEachReplyInTurnAtItsInterval)
{
    // Marks of an earlier run are cleared by the first tick.
    state().LoadParms.fill(true);
    l().LEC = 4;
    EXPECT_FALSE(l().running());
    EXPECT_EQ(l().GetGlobalParmsTIM.interval(), 1900);
    l().start();
    EXPECT_TRUE(l().running());
    EXPECT_EQ(loadState(), 0);
    l().GetGlobalParmsTIM.setEnabled(false);

    const struct {
        int before;
        QByteArray request; // empty: nothing sent
        int after;
        int interval;
    } rows[] = {
        {0, "REQGLOBALS", 1, 500},  {1, "REQTEAMLST", 2, 1000},    {2, "UPDATEREQLPOL", 3, 500},
        {3, "REQHOTKEYS", 4, 500},  {4, "REQCATLST", 5, 500},      {5, "REQMRF", 6, 1000},
        {6, "NeedCaseNumber", 7, 500}, {7, "", 8, 500},            {8, "DEADLINEUP", 9, 300},
        {9, "REQLOG", 11, 1000},    {11, "REQTXTPREFS", 12, 500},  {12, "SyncInUpFldr", 13, 1000},
        // Waiting for the sync: the state and interval stay.
        {13, "", 13, 1000},
    };
    int id = 0x65;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.before);
        ASSERT_EQ(loadState(), row.before);
        const After after = tick(row.request.isEmpty());
        EXPECT_EQ(after.sent, row.request.isEmpty() ? QByteArray() : withId(row.request, id++));
        EXPECT_EQ(after.state, row.after);
        EXPECT_EQ(after.interval, row.interval);
        EXPECT_TRUE(after.enabled);
        if (row.before == 0) {
            EXPECT_EQ(state().LoadParms, (std::array<bool, 16>{}));
            EXPECT_EQ(l().LEC, 0);
        }
    }
    EXPECT_EQ(l().InUpSyncTicks, 1);

    // Every reply marked and the sync done: the check ends the load.
    markAll();
    dispatch("SyncComplete");
    const After done = tick(true);
    EXPECT_TRUE(done.sent.isEmpty());
    EXPECT_FALSE(done.enabled);
    EXPECT_EQ(done.state, 11);
    EXPECT_TRUE(boxes.shown.empty());

    // The requests with a blank before the id in their lines; the colours and
    // the sync without a SEND line, each under its own framed note.
    QList<QByteArray> expected;
    const auto firing = [&](int s) {
        expected << framed("Get Public Parms TIMER Firing.  GlobParmsTimInteger = " + QByteArray::number(s));
    };
    id = 0x65;
    const auto sendLine = [&](const QByteArray& keyword) { expected << withId(" -:- SEND: [" + keyword + ' ', id++) + ']'; };
    for (const auto& [s, keyword] : std::initializer_list<std::pair<int, QByteArray>>{
             {0, "REQGLOBALS"}, {1, "REQTEAMLST"}, {2, "UPDATEREQLPOL"}, {3, "REQHOTKEYS"}, {4, "REQCATLST"},
             {5, "REQMRF"}, {6, "NeedCaseNumber"}}) {
        firing(s);
        sendLine(keyword);
    }
    firing(7);
    expected << " UDPR_Data.UDPREP_Running = False";
    firing(8);
    sendLine("DEADLINEUP");
    firing(9);
    sendLine("REQLOG");
    firing(11);
    expected << framed(" GlobParmsTimInteger = 10. Requesting TxTCol.dat");
    firing(12);
    expected << framed(" GlobParmsTimInteger = 10. Requesting Intel Upload Folder SYNC (SyncInUpFldr)");
    firing(13);
    firing(13);
    expected << framed("Get Public Parms TIMER Firing.  Entering ClearToEnd Function. LEC = 0");
    expected << framed(" Global Parameters Function Completed Successfully. ClearToEnd = True");
    QList<QByteArray> lines = logLines();
    lines.removeIf([](const QByteArray& line) { return line.startsWith(" -:- RECIEVE"); });
    EXPECT_EQ(lines, expected);
}

// What a step does when the case number is known, the event has no proof of
// life, or the link is gone.
TEST_F(DataLoadTest, StepsThatSkipTheirRequest)
{
    const int unchanged = 777;
    const struct {
        const char* name;
        bool connected;
        bool caseKnown;
        bool pol;
        int before;
        int after;
        int interval;
    } cases[] = {
        {"case number known", true, true, true, 6, 7, 100},
        {"no proof of life", true, false, false, 2, 3, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->shell.IsConnected = c.connected;
        client->shell.CaseNumber = c.caseKnown ? u"2026-0042"_s : QString();
        usesPol = c.pol;
        state().LoadParms.fill(false);
        state().InUpSyncDone = false;
        l().InUpSyncTicks = 0;
        loadState() = c.before;
        l().GetGlobalParmsTIM.setInterval(unchanged);

        const After after = tick(true);
        QTest::qWait(50);
        EXPECT_EQ(received().size(), 0) << printable(received()).toStdString();
        EXPECT_EQ(after.state, c.after);
        EXPECT_EQ(after.interval, c.interval);
        EXPECT_EQ(l().InUpSyncTicks, c.before == c.after ? 1 : 0);
    }
    // The known case number counts as its reply.
    QList<QByteArray> lines = logLines();
    EXPECT_TRUE(lines.contains(" Skipping [NeedCaseNumber] request. Already obtained: 2026-0042"));
}

// The check looks for the replies in a fixed order and asks again for the
// first one missing, with its own interval before the next tick.
TEST_F(DataLoadTest, CheckAsksAgainForTheFirstMissingReply)
{
    const struct {
        int index;
        QByteArray request;
        int interval;
    } rows[] = {
        {0, "REQGLOBALS", 2000}, {1, "REQTEAMLST", 2000}, {2, "UPDATEREQLPOL", 1500},
        {3, "REQHOTKEYS", 2000}, {4, "REQCATLST", 1500},  {5, "REQMRF", 2000},
        {6, "NeedCaseNumber", 1500}, {9, "REQLOG", 1500}, {11, "REQTXTPREFS", 1500},
    };
    // Asked for even when the event has no proof of life.
    usesPol = false;
    int id = 0x65;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        markAll();
        state().LoadParms[size_t(row.index)] = false;
        state().LoadParms[11] = false;
        state().InUpSyncDone = true;
        loadState() = 13;
        l().LEC = 0;

        const After after = tick();
        EXPECT_EQ(after.sent, withId(row.request, id));
        EXPECT_EQ(after.state, 11);
        EXPECT_EQ(after.interval, row.interval);
        EXPECT_TRUE(after.enabled);
        EXPECT_EQ(l().LEC, 1);
        EXPECT_EQ(logLines().last(), withId(" -:- RESEND: [" + row.request + ' ', id) + ']');
        ++id;
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// A reply that never comes is asked for at every check; the eleventh failed
// check ends the client with the load error, without the exit question.
TEST_F(DataLoadTest, EleventhFailedCheckEndsTheClient)
{
    markAll();
    state().LoadParms[3] = false;
    loadState() = 11;
    for (int check = 1; check <= 11; ++check) {
        SCOPED_TRACE(check);
        throughSync();
        const After after = tick();
        EXPECT_TRUE(after.sent.startsWith("REQHOTKEYS")) << printable(after.sent).toStdString();
        EXPECT_EQ(l().LEC, check);
        if (check <= 10) {
            EXPECT_TRUE(after.enabled);
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_FALSE(client->hasEnded());
        }
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Load Error"_s, kLoadErrorText, BoxIcon::Exclamation, BoxButtons::Ok}));
    EXPECT_FALSE(client->shell.IsConnected);
    EXPECT_FALSE(l().running());
    EXPECT_TRUE(client->hasEnded());
}

// Without "SyncComplete" the wait ends with the box at the 31st tick; the
// check then runs as after a sync.
TEST_F(DataLoadTest, SyncThatNeverCompletesTimesOutAtThe31stTick)
{
    markAll();
    loadState() = 11;
    ASSERT_TRUE(tick().sent.startsWith("REQTXTPREFS"));
    ASSERT_TRUE(tick().sent.startsWith("SyncInUpFldr"));
    for (int n = 1; n <= 30; ++n) {
        const After after = tick(true);
        ASSERT_EQ(after.state, 13);
        ASSERT_EQ(after.interval, 1000);
        ASSERT_TRUE(boxes.shown.empty()) << n;
    }
    EXPECT_EQ(l().InUpSyncTicks, 30);
    boxes.whileOpen = [this](const BoxRequest&) {
        // Set before the box, which lets events run.
        EXPECT_EQ(loadState(), 13);
        EXPECT_TRUE(state().InUpSyncDone);
    };
    tick(true);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Time Out"_s, kTimeOutText, BoxIcon::Information, BoxButtons::Ok}));

    const After done = tick(true);
    EXPECT_FALSE(done.enabled);
    EXPECT_EQ(done.state, 11);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// A load whose link is gone stops at its next tick, wherever it stands: it
// sends nothing, arms no further tick (so no sync wait can time out later),
// shows no box of its own (the link watchdog tells the user) and closes the
// stand-by window. The state stays, for nothing can resume without a link.
TEST_F(DataLoadTest, ALoadWithoutItsLinkStopsAtItsNextTick)
{
    const struct {
        const char* name;
        bool socketClosed;
    } ways[] = {{"no longer connected", false}, {"socket closed", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.socketClosed)
            client->WS1.abort();
        for (const int before : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}) {
            SCOPED_TRACE(before);
            client->shell.IsConnected = way.socketClosed;
            client->showStandBy();
            state().LoadParms.fill(false);
            state().InUpSyncDone = before == 13;
            loadState() = before;
            l().InUpSyncTicks = 0;

            const After after = tick(true);
            QTest::qWait(20);
            EXPECT_EQ(after.state, before);
            EXPECT_FALSE(after.enabled);
            EXPECT_FALSE(client->shell.StandByShown);
            EXPECT_EQ(l().InUpSyncTicks, 0);
            EXPECT_EQ(l().LEC, 0);
        }
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(client->hasEnded());
    QTest::qWait(50);
    EXPECT_TRUE(received().isEmpty()) << printable(received()).toStdString();
}

// The load stopped while a step lets events run (the link watchdog's report,
// a denial): the step arms no further tick.
TEST_F(DataLoadTest, AStopDuringAStepArmsNoFurtherTick)
{
    client->showStandBy();
    loadState() = 2;
    load->hooks.usesProofOfLife = [this] {
        QTimer::singleShot(0, load.get(), [this] { l().stop(); });
        return true;
    };
    const After after = tick();
    EXPECT_EQ(after.state, 3);
    EXPECT_FALSE(after.enabled);
    EXPECT_FALSE(l().running());
    EXPECT_FALSE(client->shell.StandByShown);

    // A grant resumes it where it stands.
    l().start();
    EXPECT_TRUE(l().running());
    l().GetGlobalParmsTIM.setEnabled(false);
    EXPECT_TRUE(tick().sent.startsWith("REQHOTKEYS"));
}

// Access granted again after a denial that followed a completed load: the
// load resumes at state 11, so only the colours, the sync and the check run,
// and the marks of the first load still count.
TEST_F(DataLoadTest, ResumesWhereItStoodAfterADenial)
{
    markAll();
    loadState() = 11;
    throughSync();
    ASSERT_FALSE(tick(true).enabled);
    const qsizetype before = received().size();

    l().start();
    EXPECT_TRUE(l().running());
    EXPECT_EQ(l().GetGlobalParmsTIM.interval(), 1000);
    l().GetGlobalParmsTIM.setEnabled(false);
    throughSync();
    const After done = tick(true);
    EXPECT_FALSE(done.enabled);
    EXPECT_EQ(done.state, 11);
    const QByteArray sent = received().mid(before);
    EXPECT_TRUE(QRegularExpression(u"^REQTXTPREFS[0-9A-F]{3}SyncInUpFldr[0-9A-F]{3}$"_s)
                    .match(QString::fromLatin1(sent))
                    .hasMatch())
        << printable(sent).toStdString();
    EXPECT_FALSE(client->shell.StandByShown);
}

// The stand-by window shows one more square at each tick and closes when the
// load is done.
TEST_F(DataLoadTest, StandByShowsTheProgressAndClosesAtTheEnd)
{
    client->showStandBy();
    ASSERT_TRUE(client->shell.StandByShown);
    QPointer<StandBy> window = client->standBy();
    markAll();
    dispatch("SyncComplete");
    for (int s : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}) {
        ASSERT_EQ(loadState(), s);
        markAll();
        tick(s == 7);
        EXPECT_TRUE(window->Shape1[size_t(s)]->isVisibleTo(window)) << s;
    }
    dispatch("SyncComplete");
    EXPECT_FALSE(tick(true).enabled);
    EXPECT_FALSE(client->shell.StandByShown);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

// The case number is the event's whatever it holds: it is taken, shown and
// counted as loaded. Where it names a file, each character a plain name
// forbids becomes "_", so it never names another folder.
TEST_F(DataLoadTest, AnyCaseNumberIsTakenAndNamesFilesInItsPlainForm)
{
    const struct {
        QByteArray number;
        QString fileName;
    } cases[] = {
        {"2026/0042", u"2026_0042_Records.rmq"_s},
        {"../../.ssh/x", u".._.._.ssh_x_Records.rmq"_s},
        {"a\\b", u"a_b_Records.rmq"_s},
        {"C:x", u"C_x_Records.rmq"_s},
        {"..", u".._Records.rmq"_s},
        {"2026\r\n0042", u"2026__0042_Records.rmq"_s},
        {"x\x01y", u"x_y_Records.rmq"_s},
        {"2026-0042", u"2026-0042_Records.rmq"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(printable(c.number).toStdString());
        client->shell.CaseNumber.clear();
        state().LoadParms[6] = false;
        dispatch("CaseNumber" + c.number);
        EXPECT_EQ(client->shell.CaseNumber, QString::fromLatin1(c.number));
        EXPECT_TRUE(state().LoadParms[6]);
        EXPECT_TRUE(client->Main().windowTitle().contains(u"Incident #:"_s + QString::fromLatin1(c.number)));
        EXPECT_EQ(CaseFileName(client->shell.CaseNumber, u"_Records.rmq"), c.fileName);

        client->shell.CaseNumber.clear();
        dispatch("QXVORN" + c.number);
        EXPECT_EQ(client->shell.CaseNumber, QString::fromLatin1(c.number));
    }
    // A name that is a bare "." or ".." even with its suffix cannot happen;
    // no case number, no file.
    EXPECT_EQ(CaseFileName(u"", u"_Records.rmq"), QString());
    EXPECT_EQ(CaseFileName(u".", u""), u"_"_s);

    // A known case number is not asked for again.
    loadState() = 6;
    EXPECT_FALSE(tick().sent.startsWith("NeedCaseNumber"));
}

// The link goes just as the check asks again: the load stops without a box
// of its own, since the link watchdog tells the user that the link is gone.
TEST_F(DataLoadTest, ALinkLostAtTheCheckStopsTheLoadWithoutABoxOfItsOwn)
{
    client->showStandBy();
    markAll();
    state().LoadParms[0] = false;
    state().InUpSyncDone = true;
    loadState() = 13;
    l().start();
    // Gone after the tick looked at it: the check itself finds the re-sent
    // request unwritable.
    client->WS1.abort();
    ASSERT_TRUE(client->shell.IsConnected);

    EXPECT_FALSE(l().ClearToEnd());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(l().running());
    EXPECT_FALSE(client->shell.StandByShown);
    EXPECT_FALSE(client->hasEnded());
    EXPECT_EQ(l().LEC, 0);
}

// State 7 starts the repeater when the access answer asked for it, and logs
// the address its service was started with.
TEST_F(DataLoadTest, StartsTheRepeaterWhenAsked)
{
    std::vector<bool> asked;
    load->hooks.startRepeater = [&](bool useRepeater) {
        asked.push_back(useRepeater);
        return useRepeater;
    };
    for (bool use : {false, true}) {
        state().UseRepeater = use;
        loadState() = 7;
        const After after = tick(true);
        EXPECT_EQ(after.state, 8);
        EXPECT_EQ(after.interval, 500);
    }
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    const QList<QByteArray> lines = logLines();
    EXPECT_EQ(lines.count(" UDPR_Data.UDPREP_Running = False"), 2);
    EXPECT_EQ(lines.count(" UDPR.StartService (WS1.RemoteHostIP) = " + FakeServer::address().toString().toLatin1()), 1);
}

} // namespace
