/*
 * Drives the client's way out from start to finish, whether it is reached by closing the main
 * window, through File > Exit or by calling shutdown() directly. ShutdownTest builds on
 * ClientFixture, and attach replaces each outside effect with a recorder: process kills go to
 * RecordingProcesses; player release, server voice chat and repeater stop go to counters; and
 * sends go through a SocketLink over the client's real socket WS1, which connectLive joins to a
 * local QTcpServer. The tests check when the exit question appears, the order of the steps, which
 * files survive in the work folders, how a station chat is told and closed, and that a second
 * request made while one is running does nothing. freshClient builds a new client and has to call
 * attach again, because the hooks belonged to the old one.
 */
#include "ClientFixture.h"

#include "shell/ProcessControl.h"
#include "shell/ServerLink.h"
#include "shell/Shutdown.h"
#include "support/RecordingProcesses.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <stdexcept>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The peer address that StandInChat reports; it appears at the end of the message the station chat
// tests expect the server to receive.
const QString kPeerStation = u"10.213.13.7"_s;

// Tests compare whole BoxRequests, so the title, text, icon and buttons of the exit question must
// all match.
const BoxRequest kExitQuestion{
    u"Disconnect from Server"_s,
    u"You are still connected to the VORN Tessivane Server.\r\nAre you sure you want to exit?"_s,
    BoxIcon::None, BoxButtons::YesNo};

// The station chat engine as the way out sees it. One that answers reports
// its closing a little later, from the event loop, as the engine's closing
// sequence does; one that never answers stays open until it is ended.
class StandInChat final : public StationChat {
public:
    bool open = true;
    bool answers = true;
    int closeCalls = 0;
    int endCalls = 0;
    QObject context;

    bool isOpen() const override { return open; }
    bool isStarting() const override { return false; }
    QString ChatPeerIP() const override { return kPeerStation; }
    void CloseZVC() override
    {
        ++closeCalls;
        // The report comes 200 ms later and only through the event loop, so the way out has to
        // keep processing events while it waits for the chat to close.
        if (answers)
            QTimer::singleShot(200, &context, [this] { open = false; });
    }
    // Closes at once; it is counted separately so tests can tell a forced end from a close the
    // engine reported itself.
    void endEngine() override
    {
        ++endCalls;
        open = false;
    }
    void withdrawRequest() override {}
};

// Sends on the client's socket as the protocol's sender does: one write, flushed.
class SocketLink final : public ServerLink {
public:
    explicit SocketLink(QTcpSocket& socket)
        : socket_(socket)
    {
    }
    // A fixed id that sendRequest appends to every keyword.
    QByteArray GetReqID() override { return "064"; }
    bool SocSND(const QByteArray& msg) override
    {
        // Fails when the socket is not connected or the write is short. A successful write is
        // flushed at once, so the server side can read it without waiting for the event loop.
        if (socket_.state() != QAbstractSocket::ConnectedState || socket_.write(msg) != msg.size())
            return false;
        socket_.flush();
        return true;
    }
    // failure_ is never filled in, so it stays default-constructed.
    const SendFailure& lastFailure() const override { return failure_; }
    bool SocSNDLogged(const QByteArray& msg) override { return SocSND(msg); }
    bool sendRequest(const QByteArray& keyword, RequestLine) override { return SocSND(keyword + GetReqID()); }
    // Never reports an answer.
    AnswerWait versionHandshake() override { return AnswerWait::TimedOut; }
    // Every message is written at once: none waits to be lost.
    void whenLost(QObject*, std::function<void()>) override {}
    void whenRefused(QObject*, std::function<void()>) override {}

private:
    QTcpSocket& socket_;
    SendFailure failure_;
};


class ShutdownTest : public ClientFixture {
protected:
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    // Takes the place of real process control, so the way out ends no real program.
    RecordingProcesses processes;
    std::unique_ptr<SocketLink> link;
    // These counters are raised by the hooks attach installs, and freshClient sets them back to
    // zero.
    int playerReleases = 0;
    int serverChatCloses = 0;
    int repeaterStops = 0;

    void SetUp() override
    {
        ClientFixture::SetUp();
        // Runs after the base SetUp, which creates the client these hooks attach to.
        attach();
    }

    // The stand-ins every test of the way out uses; no real process is touched.
    void attach()
    {
        client->closing.setProcessControl(&processes);
        client->closing.hooks.releasePlayer = [this] { ++playerReleases; };
        client->closing.hooks.closeServerVoiceChat = [this] { ++serverChatCloses; };
        client->closing.hooks.stopRepeater = [this] { ++repeaterStops; };
        // The link wraps the client's own socket, so messages reach the test server only after
        // connectLive has connected WS1.
        link = std::make_unique<SocketLink>(client->WS1);
        // The client holds a plain pointer; the fixture's unique_ptr keeps the link alive until
        // attach replaces it.
        client->closing.link = link.get();
    }

    void freshClient()
    {
        // Drops the server side of the previous connection, so the next connectLive takes the new
        // one.
        delete peer;
        peer = nullptr;
        // The new client is built from the same seams, so it shares the scripted box answers,
        // adapters and opener with the old one.
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
        // The connect-dialog counter has to be installed again, because the old client held the
        // previous hook.
        client->hooks.showConnectDialog = [this] { ++connectDialogs; };
        boxes.shown.clear();
        processes.kills.clear();
        playerReleases = serverChatCloses = repeaterStops = 0;
        // Points the new client's way out at the recorders and at a new link over its own socket.
        attach();
    }

    void startClient()
    {
        clickSplashAway();
        ASSERT_TRUE(client->start());
    }

    // A live link to a test server, marked connected as an applied access level leaves it.
    void connectLive()
    {
        // Listens only once per test; later connections reuse the same port.
        if (!server.isListening())
            ASSERT_TRUE(server.listen(QHostAddress(kServerEnd), 0));
        client->WS1.connectToHost(QHostAddress(kServerEnd), server.serverPort());
        ASSERT_TRUE(client->WS1.waitForConnected(10000));
        ASSERT_TRUE(server.waitForNewConnection(10000));
        peer = server.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        // The flags the exit question depends on are set directly, as an applied access level
        // would leave them; no handshake runs.
        client->shell.IsConnected = true;
        client->shell.AccessInitDone = true;
    }

    // Everything the server received so far.
    QByteArray peerReceived(int waitMs = 1000)
    {
        QByteArray received;
        // Keeps reading until something has arrived or waitMs has passed; an empty result means
        // nothing came in during that time.
        waitUntil([&] {
            received += peer->readAll();
            return !received.isEmpty();
        }, waitMs);
        return received;
    }

    static QStringList filesIn(const QString& folder)
    {
        // Hidden and System entries are included, so dot-files count. Sorting by name makes the
        // list comparisons stable, and subfolders are left out.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // The marker differs from every content the tests write, including an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Paths as start-up makes them, for tests that end a client that never started.
    void setWorkPaths()
    {
        // Start-up normally sets these paths. Here they are filled in and the two subfolders are
        // created, so shutdown has real folders to clean.
        client->shell.AppDataPath = appData();
        client->shell.IntelUploadPath = appData() + u"/IntelUpload"_s;
        client->shell.TextDataPath = appData() + u"/TextDATA"_s;
        client->shell.StickyPath = stickies();
        QDir().mkpath(client->shell.IntelUploadPath);
        QDir().mkpath(client->shell.TextDataPath);
    }
    bool questionAsked() const
    {
        // Matches on the title alone.
        return std::any_of(boxes.shown.begin(), boxes.shown.end(),
                           [](const BoxRequest& b) { return b.title == kExitQuestion.title; });
    }
};

} // namespace

TEST_F(ShutdownTest, WhileConnectedNoKeepsTheClientAsItWasAndYesEndsIt)
{
    startClient();
    connectLive();
    writeFile(appData() + u"/SB.dat"_s, "board");
    QSignalSpy ended(client.get(), &Client::ended);

    boxes.answers = {BoxAnswer::No};
    // Answered No: close() returns false, meaning the window refused to close.
    EXPECT_FALSE(client->Main().close());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], kExitQuestion);
    EXPECT_FALSE(client->hasEnded());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(client->Main().isVisible());
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::ConnectedState);
    // The window keeps its 800x500 minimum while the client runs; the step-order test shows it
    // changes to 0x0 before the repeater stops.
    EXPECT_EQ(client->Main().minimumSize(), QSize(800, 500));
    EXPECT_EQ(readFile(appData() + u"/SB.dat"_s), "board");
    EXPECT_EQ(playerReleases + serverChatCloses + repeaterStops, 0);
    EXPECT_TRUE(processes.kills.empty());

    // Still running: the watchdog reports nothing on a healthy link.
    QTest::qWait(250);
    EXPECT_EQ(boxes.shown.size(), 1u);

    // The same question again, answered Yes this time, through File > Exit.
    boxes.answers = {BoxAnswer::Yes};
    // The second request goes through the menu and asks the same question.
    client->Main().menus.mnuExit->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], kExitQuestion);
    EXPECT_TRUE(client->hasEnded());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(client->Main().isVisible());
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::UnconnectedState);
    // The client's close of WS1 reaches the server side within ten seconds.
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(playerReleases, 1);
    EXPECT_EQ(serverChatCloses, 1);
    EXPECT_EQ(repeaterStops, 1);
    // Exactly one kill: the stream player's program, with its flag set to true.
    EXPECT_EQ(processes.kills, (std::vector<std::pair<QString, bool>>{{u"Fennlow.exe"_s, true}}));
    EXPECT_FALSE(QFile::exists(appData() + u"/SB.dat"_s));
    // No further box appears after the client has ended.
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(ShutdownTest, NoQuestionWhenTheClientIsNotConnected)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> leave;
    };
    const auto closeMain = [this] { client->Main().close(); };
    const std::vector<Case> cases{
        {"never connected", [] {}, closeMain},
        // The server's TERMINATE closes the socket and leaves IsConnected set.
        {"after TERMINATE", [this] { connectLive(); client->WS1.close(); }, closeMain},
        // A failed handshake, KILLDENIED and OLDVER clear IsConnected; the
        // socket may still be up then.
        {"after a failed handshake", [this] { connectLive(); client->shell.IsConnected = false; client->WS1.close(); },
         closeMain},
        {"refused while the socket is up", [this] { connectLive(); client->shell.IsConnected = false; }, closeMain},
        {"connection lost",
         [this] {
             connectLive();
             peer->abort();
             // Waits until the client has noticed the lost link before leaving.
             waitUntil([this] { return client->WS1.state() == QAbstractSocket::UnconnectedState; }, 3000);
         },
         [this] { client->Main().menus.mnuExit->trigger(); }},
        {"Restart Required", [this] { client->shell.AccessInitDone = true; }, [this] { client->mnuConnect_Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own client, because the one before it has already ended.
        freshClient();
        startClient();
        c.arrange();
        // Cleared after arrange, so only boxes shown by leaving are counted.
        boxes.shown.clear();
        boxes.defaultAnswer = BoxAnswer::No; // a question, if asked, would keep the client running
        c.leave();
        // In every case the client ends without asking, the repeater stops exactly once, and the
        // socket is not connected.
        EXPECT_TRUE(client->hasEnded());
        EXPECT_FALSE(questionAsked());
        EXPECT_EQ(repeaterStops, 1);
        EXPECT_FALSE(client->Main().isVisible());
        EXPECT_NE(client->WS1.state(), QAbstractSocket::ConnectedState);
    }
    // The one box of the restart case is its own.
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The restart case runs last, so its box is the only one left after the final clear.
    EXPECT_EQ(boxes.shown[0].title, u"Restart Required"_s);
}

// A start-up that fails before the client owns its port and work folders
// (another copy may own them) ends without the way out's steps: it deletes
// nothing and ends no program.
TEST_F(ShutdownTest, StartUpFailureBeforeThePortLeavesFilesAndProgramsAlone)
{
    writeFile(appData() + u"/Global.ini"_s, "parms\r\n");
    // With no adapters, start() fails before the client takes its port.
    adapters.adapters.clear();
    EXPECT_FALSE(client->start());
    EXPECT_TRUE(client->hasEnded());
    EXPECT_EQ(playerReleases, 0);
    EXPECT_EQ(repeaterStops, 0);
    EXPECT_TRUE(processes.kills.empty());
    // The file written beforehand is still the only one there, so no cleaning ran.
    EXPECT_EQ(filesIn(appData()), QStringList{u"Global.ini"_s});
    EXPECT_FALSE(client->Main().isVisible());
}

TEST_F(ShutdownTest, OnlyTheDvrAddressSurvivesInTheWorkFolders)
{
    startClient();
    const QByteArray dvr = "10.20.30.40\r\n";
    writeFile(appData() + u"/DVRIP.dat"_s, dvr);
    // Files at the top level and in both work subfolders, including a hidden one, all of which the
    // way out must delete.
    for (const QString& name : {u"SB.dat"_s, u"Global.ini"_s, u"FL.Tmp"_s, u".hidden"_s, u"IntelUpload/intel.doc"_s,
                                u"TextDATA/TxT7.dat"_s})
        writeFile(appData() + u"/"_s + name, "x");
    // A file in a subfolder that is not a work folder, which must survive.
    writeFile(appData() + u"/Cases/kept.txt"_s, "below a work folder");
    writeFile(stickies() + u"/StickyNotes.ini"_s, "notes");
    writeFile(stickies() + u"/QevaSet.ini"_s, "settings");

    client->Main().close();
    ASSERT_TRUE(client->hasEnded());

    // Only DVRIP.dat remains at the top level, byte for byte as it was, CRLF included; the work
    // subfolders are emptied but kept, and the other subfolder and the sticky folder are
    // untouched.
    EXPECT_EQ(filesIn(appData()), QStringList{u"DVRIP.dat"_s});
    EXPECT_EQ(readFile(appData() + u"/DVRIP.dat"_s), dvr);
    EXPECT_TRUE(filesIn(appData() + u"/IntelUpload"_s).isEmpty());
    EXPECT_TRUE(filesIn(appData() + u"/TextDATA"_s).isEmpty());
    EXPECT_TRUE(QFileInfo(appData() + u"/IntelUpload"_s).isDir());
    EXPECT_TRUE(QFileInfo(appData() + u"/TextDATA"_s).isDir());
    EXPECT_EQ(readFile(appData() + u"/Cases/kept.txt"_s), "below a work folder");
    EXPECT_EQ(readFile(stickies() + u"/StickyNotes.ini"_s), "notes");
    EXPECT_EQ(readFile(stickies() + u"/QevaSet.ini"_s), "settings");
}

TEST_F(ShutdownTest, DvrAddressIsWrittenBackFromTheFirstItemOnlyWhenLongerThanOneCharacter)
{
    const QByteArray missing = "<missing>";
    // Written back as the default address followed by CRLF when there is no file or it is empty.
    const QByteArray defaultLine = DefaultDVRIP().toLatin1() + "\r\n";
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        QByteArray after;
    };
    const std::vector<Case> cases{
        {"missing file", std::nullopt, defaultLine},
        {"empty file", QByteArray(), defaultLine},
        {"empty first line", QByteArray("\r\n10.1.1.9\r\n"), missing},
        {"one character", QByteArray("7\r\n"), missing},
        {"two characters", QByteArray("ab"), "ab\r\n"},
        {"second item dropped", QByteArray("10.1.1.9, 554\r\n"), "10.1.1.9\r\n"},
        {"quoted item", QByteArray("  \"10.1.1.9,x\"\r\n"), "10.1.1.9,x\r\n"},
        {"no line end", QByteArray("10.1.1.9"), "10.1.1.9\r\n"},
        {"single-byte text kept", QByteArray("dvr-\xe9t\xe9\r\n"), QByteArray("dvr-\xe9t\xe9\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshClient();
        // Removes the whole app-data folder so that each case starts from nothing; setWorkPaths
        // then recreates the subfolders.
        QDir(appData()).removeRecursively();
        setWorkPaths();
        if (c.before)
            writeFile(appData() + u"/DVRIP.dat"_s, *c.before);
        // Shutdown of a client that never started still succeeds.
        EXPECT_TRUE(client->shutdown());
        EXPECT_EQ(readFile(appData() + u"/DVRIP.dat"_s), c.after);
        // "<missing>" means the file was deleted and not written back; otherwise DVRIP.dat is the
        // only file left.
        EXPECT_EQ(filesIn(appData()).size(), c.after == missing ? 0 : 1);
    }
}

TEST_F(ShutdownTest, StationChatIsToldAndClosedBeforeTheQuestion)
{
    startClient();
    connectLive();
    StandInChat chat;
    client->closing.stationChat = &chat;

    QByteArray relayedBeforeQuestion;
    bool chatOpenAtQuestion = true;
    // whileOpen runs while the box is shown, so it records the state at the moment the question is
    // asked.
    boxes.whileOpen = [&](const BoxRequest&) {
        chatOpenAtQuestion = chat.open;
        relayedBeforeQuestion = peerReceived();
    };
    boxes.answers = {BoxAnswer::No};
    client->Main().close();

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], kExitQuestion);
    // The chat was already closed when the question appeared, so the way out waited for the 200 ms
    // report before asking.
    EXPECT_FALSE(chatOpenAtQuestion);
    // The server received exactly this message, which ends with the peer station's address, before
    // the question was asked.
    EXPECT_EQ(relayedBeforeQuestion, "qevqevcom|7|10.213.13.7");
    EXPECT_EQ(chat.closeCalls, 1);
    // A close that the engine reported itself needs no forced end.
    EXPECT_EQ(chat.endCalls, 0);
    // Staying keeps the client as it was, except for the chat, which is gone.
    EXPECT_FALSE(client->hasEnded());
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::ConnectedState);

    // Leaving later: the chat is closed already, so nothing more is relayed.
    boxes.whileOpen = nullptr;
    boxes.answers = {BoxAnswer::Yes};
    client->Main().close();
    EXPECT_TRUE(client->hasEnded());
    EXPECT_EQ(chat.closeCalls, 1);
    // Nothing new reached the server after leaving.
    EXPECT_EQ(peer->readAll(), QByteArray());
}

TEST_F(ShutdownTest, StationChatEngineThatNeverReportsIsEndedAfterTheLimit)
{
    startClient();
    connectLive();
    StandInChat chat;
    // This engine never reports closing, so only endEngine can close it.
    chat.answers = false;
    client->closing.stationChat = &chat;
    bool chatOpenAtQuestion = true;
    boxes.whileOpen = [&](const BoxRequest&) { chatOpenAtQuestion = chat.open; };
    boxes.answers = {BoxAnswer::Yes};

    QElapsedTimer clock;
    clock.start();
    client->Main().close();
    const qint64 elapsed = clock.elapsed();

    EXPECT_TRUE(client->hasEnded());
    // The way out waits at least about 2.9 s and less than 6 s before ending the engine.
    EXPECT_GE(elapsed, 2900);
    EXPECT_LT(elapsed, 6000);
    EXPECT_EQ(chat.closeCalls, 1);
    EXPECT_EQ(chat.endCalls, 1);
    EXPECT_FALSE(chatOpenAtQuestion);
    // Told once: the engine was ended before the later steps look at the chat.
    EXPECT_EQ(peerReceived(), "qevqevcom|7|10.213.13.7");
}

TEST_F(ShutdownTest, StepsRunInTheirOrder)
{
    startClient();
    connectLive();
    writeFile(appData() + u"/SB.dat"_s, "board");
    writeFile(appData() + u"/DVRIP.dat"_s, "10.20.30.40\r\n");
    writeFile(appData() + u"/Global.ini"_s, "parms");
    // The StandBy dialog is shown so that its closing can be recorded among the steps.
    client->showStandBy();

    QStringList steps;
    // Each hook records its name and checks the state at that moment: SB.dat still exists when the
    // player is released and is gone by the server voice chat step.
    client->closing.hooks.releasePlayer = [&] {
        steps << u"player"_s;
        EXPECT_TRUE(QFile::exists(appData() + u"/SB.dat"_s));
    };
    client->closing.hooks.closeServerVoiceChat = [&] {
        steps << u"server voice chat"_s;
        EXPECT_FALSE(QFile::exists(appData() + u"/SB.dat"_s));
    };
    // The stream player is killed while the window still has its running-time minimum size.
    processes.onKill = [&] {
        steps << u"stream player"_s;
        EXPECT_EQ(client->Main().minimumSize(), QSize(800, 500)) << "window procedure put back too early";
    };
    // By the repeater step, the minimum size has been reset and only DVRIP.dat is left, but the
    // socket is still connected.
    client->closing.hooks.stopRepeater = [&] {
        steps << u"repeater"_s;
        EXPECT_EQ(client->Main().minimumSize(), QSize(0, 0));
        EXPECT_EQ(filesIn(appData()), QStringList{u"DVRIP.dat"_s});
        EXPECT_EQ(client->WS1.state(), QAbstractSocket::ConnectedState);
    };
    // Each window closer records its name; the first one, which runs right after the repeater,
    // also checks that the socket has been closed by then.
    for (const QString& name : Shutdown::windowOrder())
        client->closing.windowClosers[name] = [&steps, name, this] {
            if (steps.last() == u"repeater"_s)
                EXPECT_NE(client->WS1.state(), QAbstractSocket::ConnectedState) << "socket still open at the windows";
            steps << name;
        };
    // StandBy is recorded through its finished signal, which shows where the dialog closes
    // relative to the window closers.
    QObject::connect(client->standBy(), &QDialog::finished, [&] { steps << u"StandBy"_s; });

    boxes.answers = {BoxAnswer::Yes};
    client->Main().close();
    ASSERT_TRUE(client->hasEnded());

    // The four hooks come first, then the windows in their order, with StandBy between
    // AddPersonTypeForm and DVRMain.
    const QStringList expected{
        u"player"_s,         u"server voice chat"_s, u"stream player"_s, u"repeater"_s,      u"ConnectFormNEW"_s,
        u"AddNote"_s,        u"FrmReqPerm"_s,        u"FullViewFRM"_s,   u"DataEntryForm"_s, u"RCEV"_s,
        u"RecView"_s,        u"SaveWarning"_s,       u"NewWindow"_s,     u"StickyEditor"_s,  u"SNOrganizer"_s,
        u"ImportNotes"_s,    u"NoteMOD"_s,           u"MembersAssignments"_s, u"UDPloc"_s,   u"ATTSaveForm"_s,
        u"AttachDESC"_s,     u"AttachFORM"_s,        u"AttCopySave"_s,   u"AddPersonTypeForm"_s, u"StandBy"_s,
        u"DVRMain"_s,        u"GENERALALERTfrm"_s,   u"EMERGENCYALERTfrm"_s, u"HKReportFRM"_s, u"NoteRepGenFORM"_s,
    };
    EXPECT_EQ(steps, expected);
    EXPECT_FALSE(client->shell.StandByShown);
}

// A feature's timer that finds the link gone while the last windows close
// (an owed list refresh, say) finds it closed by the way out itself: the
// user, who asked to leave, gets no "No Connection" box for it.
TEST_F(ShutdownTest, TheLinkTheWayOutClosedIsNoLostLinkToTell)
{
    startClient();
    connectLive();
    bool tried = false;
    // Replaces the DataEntryForm closer with one that asks for the no-connection notice after the
    // link has been closed.
    client->closing.windowClosers[u"DataEntryForm"_s] = [&] {
        tried = true;
        client->NoConnectionNotice();
    };

    boxes.answers = {BoxAnswer::Yes};
    client->Main().close();
    ASSERT_TRUE(client->hasEnded());
    EXPECT_TRUE(tried);
    // Only the exit question may appear; if another box appears, the failure message prints the
    // last box's title.
    ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.back().title.toStdString();
    EXPECT_EQ(boxes.shown[0], kExitQuestion);
    // The way out clears IsConnected itself.
    EXPECT_FALSE(client->shell.IsConnected);
}

TEST_F(ShutdownTest, FailingStepDoesNotStopTheRest)
{
    // The client is never started; only its work paths are set.
    setWorkPaths();
    writeFile(appData() + u"/Global.ini"_s, "parms");
    // Three steps throw, two hooks and one window closer.
    client->closing.hooks.releasePlayer = [] { throw std::runtime_error("player already gone"); };
    client->closing.hooks.closeServerVoiceChat = [] { throw std::runtime_error("engine already gone"); };
    client->closing.windowClosers[u"ConnectFormNEW"_s] = [] { throw std::runtime_error("refuses to close"); };
    int laterWindows = 0;
    client->closing.windowClosers[u"EMERGENCYALERTfrm"_s] = [&] { ++laterWindows; };

    // shutdown still returns true, and every later step still runs: the kill, the cleaning, the
    // repeater stop and a later window.
    EXPECT_TRUE(client->shutdown());
    EXPECT_TRUE(client->hasEnded());
    EXPECT_EQ(processes.kills.size(), 1u);
    EXPECT_EQ(filesIn(appData()), QStringList{u"DVRIP.dat"_s});
    EXPECT_EQ(repeaterStops, 1);
    EXPECT_EQ(laterWindows, 1);
}

TEST_F(ShutdownTest, SecondWayOutWhileOneRunsDoesNothing)
{
    startClient();
    connectLive();
    QSignalSpy ended(client.get(), &Client::ended);
    // Acts only on the exit question and ignores any other box.
    boxes.whileOpen = [&](const BoxRequest& box) {
        if (box.title != kExitQuestion.title)
            return;
        // A server order or the menu asks to leave while the question is open.
        EXPECT_FALSE(client->shutdown());
        client->Main().menus.mnuExit->trigger();
    };
    boxes.answers = {BoxAnswer::Yes};
    client->Main().close();

    // The question was asked only once, and the way out ran once.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(client->hasEnded());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(repeaterStops, 1);
    EXPECT_EQ(processes.kills.size(), 1u);
    // Once ended, asking again changes nothing.
    EXPECT_TRUE(client->shutdown());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(repeaterStops, 1);
}

TEST_F(ShutdownTest, StreamPlayerOfThisUserIsEnded)
{
    // A copy of sleep under the stream player's program name, which exists
    // nowhere but in this test's folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(u"Fennlow"_s);
    // findExecutable looks up sleep on PATH; the copy gives the running process the stream
    // player's name.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(u"sleep"_s), program));
    QProcess player;
    player.start(program, {u"120"_s});
    ASSERT_TRUE(player.waitForStarted(5000));
    // Waits until /proc shows the process running the copied program, so a lookup by name can find
    // it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(player.processId())).endsWith(u"/Fennlow"_s); }, 5000));

    client->closing.setProcessControl(nullptr);
    setWorkPaths();
    EXPECT_TRUE(client->shutdown());

    const bool ended = player.waitForFinished(5000);
    // If the player was not ended, it is killed here so that sleep does not outlive the test.
    if (!ended) {
        player.kill();
        player.waitForFinished(5000);
    }
    EXPECT_TRUE(ended);
    // A process ended by a signal is reported as CrashExit.
    EXPECT_EQ(player.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(boxes.shown.empty());
}
