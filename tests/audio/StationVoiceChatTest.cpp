// Two stations' clients, each on its own namespace, session bus and engine,
// agree through a relaying server and talk through the real engines.
// The station's recorders come first: the namespaces' helpers have a
// Station of their own.
#include "support/RecordingStation.h"

#include "app/Station.h"
#include "audio/RelayServer.h"
#include "shell/Client.h"
#include "shell/ProcessControl.h"
#include "voicechat/TwoStations.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>

#include <iostream>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using test::RelayServer;
using test::TwoStationsNet;

// Runs what is made in its scope (sockets) inside a station's namespace.
class InNamespace {
public:
    explicit InNamespace(qint64 pid)
        : self_(::open("/proc/self/ns/net", O_RDONLY))
    {
        const int target = ::open(QStringLiteral("/proc/%1/ns/net").arg(pid).toLatin1().constData(), O_RDONLY);
        ok_ = self_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            ::close(target);
    }
    ~InNamespace()
    {
        if (self_ >= 0) {
            ::setns(self_, CLONE_NEWNET);
            ::close(self_);
        }
    }
    bool ok() const { return ok_; }

private:
    int self_;
    bool ok_ = false;
};

// The engine processes a client may end by name: on one machine, only the
// ones its own station started (each real station is a machine of its own).
class StationProcesses final : public ProcessControl {
public:
    explicit StationProcesses(test::Station& s) : s_(s) {}
    bool IsProcessRunning(const QString&) override { return s_.engineRunning(); }
    bool KillProcessByName(const QString& name, bool kill) override
    {
        EXPECT_EQ(name, u"QEVQEVVC.exe"_s);
        const bool running = s_.engineRunning();
        if (running && kill)
            TwoStationsNet::stopEngine(s_);
        return running;
    }
    bool TerminateProcessById(std::int32_t, std::int32_t) override { return false; }

private:
    test::Station& s_;
};

// One client as main() builds it, joined to the server from its station.
struct Client2 {
    Client2(TwoStationsNet& net, test::Station& ns) : ns(ns), processes(ns)
    {
        station = std::make_unique<qev::Station>(outside.seams());
        Client& c = station->client;
        work = ns.home + u"/work"_s;
        QDir().mkpath(work);
        c.shell.AppDataPath = work;
        for (const char group : {'A', 'B', 'C'})
            station->views.startState(group);
        StationVoiceChat& chat = this->chat();
        chat.setProcessControl(&processes);
        chat.host.connectionName = ns.connectionName;
        chat.host.start = [&net, &ns](const QString& program, QString& reason) {
            EXPECT_EQ(program, u"QEVQEVVC"_s);
            if (net.launchEngine(ns, QStringLiteral(QEV_ENGINE)))
                return ns.engine->processId();
            reason = net.error;
            return qint64(0);
        };
    }
    ~Client2()
    {
        station->client.StatusTIM.setEnabled(false);
        station.reset();
    }

    bool join(const QHostAddress& server)
    {
        Client& c = station->client;
        {
            InNamespace in(ns.holderPid);
            if (!in.ok() || !c.WS1.bind(QHostAddress(ns.address)))
                return false;
            c.WS1.connectToHost(server, 5214);
        }
        if (!QTest::qWaitFor([&] { return c.WS1.state() == QAbstractSocket::ConnectedState; }, 5000))
            return false;
        c.shell.IsConnected = true;
        c.shell.HasConnected = true;
        c.shell.AccessLevel = 4;
        c.shell.CurrentTab = 3;
        return true;
    }

    StationVoiceChat& chat() { return station->voiceChats.stationChat; }

    // Asks for a chat with the one other station, as the user does.
    void askForChat()
    {
        ASSERT_NO_FATAL_FAILURE(openChooser());
        ASSERT_NO_FATAL_FAILURE(pickTheOther());
    }
    // The user's click on the request button, which shows the chooser.
    void openChooser()
    {
        // The time limit of an earlier list wait, which is not restarted
        // while it runs, would cut this wait short on a loaded machine.
        ASSERT_TRUE(test::pollUntil([&] { return !chat().QevQevTIM.enabled(); }, 10000));
        QPushButton* button = station->views.centre.VoiceChatREQ_Button;
        button->setEnabled(true);
        button->click();
        ASSERT_NE(chat().chooser(), nullptr) << "no chooser; boxes: " << outside.boxes.shown.size();
    }
    // The user's double click on the other station in the chooser.
    void pickTheOther()
    {
        ASSERT_NE(chat().chooser(), nullptr);
        QTreeWidget* LV = chat().chooser()->LV;
        ASSERT_EQ(LV->topLevelItemCount(), 1);
        LV->setCurrentItem(LV->topLevelItem(0));
        chat().chooser()->LV_DblClick();
    }
    // How often the relay message `message` reached this station since the
    // test mode's debug window opened: it shows each one as it is handled.
    int received(const QByteArray& message)
    {
        if (!chat().DebugWindowOpen())
            return 0;
        return int(chat().debugWindow()->RTB->toPlainText().count(u"Command Received: "_s + QString::fromLatin1(message)));
    }
    // The boxes shown other than the chat questions.
    QStringList otherBoxes() const
    {
        QStringList other;
        for (const BoxRequest& b : outside.boxes.shown)
            if (b.title != u"Chat Request"_s)
                other << b.title + u": "_s + b.text;
        return other;
    }

    test::Station& ns;
    StationProcesses processes;
    test::StationRecorders outside;
    std::unique_ptr<qev::Station> station;
    QString work;
};

QByteArray ramp(int step)
{
    QByteArray b(44100 * 2 * 20, '\0');
    for (int i = 0; i < b.size() / 2; ++i)
        qToLittleEndian<quint16>(quint16(i * step), b.data() + 2 * i);
    return b;
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

class StationChats : public ::testing::Test {
protected:
    TwoStationsNet net;
    RelayServer server;
    std::unique_ptr<Client2> alice;
    std::unique_ptr<Client2> bob;
    QString A, B;

    void SetUp() override
    {
        ASSERT_TRUE(net.setUp()) << net.error.toStdString();
        ASSERT_TRUE(TwoStationsNet::writeMicrophone(net.a, ramp(1)));
        ASSERT_TRUE(TwoStationsNet::writeMicrophone(net.b, ramp(7)));
        A = net.a.address;
        B = net.b.address;
        server.stationList = (u"Alice@"_s + A + u",Bob@"_s + B).toLatin1();
        {
            InNamespace in(net.a.holderPid);
            ASSERT_TRUE(in.ok());
            ASSERT_TRUE(server.listen(QHostAddress(A), 5214));
        }
        alice = std::make_unique<Client2>(net, net.a);
        bob = std::make_unique<Client2>(net, net.b);
        ASSERT_TRUE(alice->join(QHostAddress(A)));
        ASSERT_TRUE(bob->join(QHostAddress(A)));
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (const RelayServer::Received& r : server.received)
                std::cerr << "server got from " << r.from.toStdString() << ": " << r.message.toStdString() << "\n";
            for (Client2* c : {alice.get(), bob.get()}) {
                if (!c)
                    continue; // the set-up failed before this station was made
                for (const BoxRequest& b : c->outside.boxes.shown)
                    std::cerr << c->ns.name.toStdString() << " box " << b.title.toStdString() << ": "
                              << b.text.toStdString() << "\n";
            }
        }
        alice.reset();
        bob.reset();
    }

    int relayed(const QString& from, const QByteArray& message) const { return server.count(from, message); }
    // The engine window at a station, once it is on the screen.
    QString engineWindow(const test::Station& s, const QString& peerName)
    {
        QString window;
        test::pollUntil([&] { return !(window = net.windowOf(s, peerName)).isEmpty(); }, 10000);
        return window;
    }
    static QByteArray relay(const QString& code, const QString& address)
    {
        return (u"qevqevcom|"_s + code + u'|' + address).toLatin1();
    }

    bool bothUp(int ms = 30000)
    {
        return test::pollUntil([&] { return alice->chat().wOPEN && bob->chat().wOPEN; }, ms);
    }
    // The asking engine reports listening once more when its line is up.
    bool connected(int ms = 40000)
    {
        return test::pollUntil([&] { return relayed(A, relay(u"6"_s, B)) >= 2; }, ms);
    }
};

TEST_F(StationChats, AskAcceptFollowAPortChangeTalkAndCloseFromTheAskingSide)
{
    // Something at Bob's station sits on the first voice port, so Alice's
    // engine must move and Bob's must follow through the relay.
    QProcess squatter;
    squatter.start(u"nsenter"_s, {net.b.netns(), u"--"_s, u"python3"_s, u"-c"_s,
                                  u"import socket,time\ns=socket.socket()\ns.bind(('0.0.0.0',5352))\nprint('bound',flush=True)\ntime.sleep(120)"_s});
    ASSERT_TRUE(squatter.waitForStarted(5000));
    ASSERT_TRUE(test::pollUntil([&] { return squatter.canReadLine(); }, 10000));

    bob->outside.boxes.answers = {BoxAnswer::Yes};
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    EXPECT_EQ(alice->chat().ChatPeerIP, B);
    EXPECT_EQ(alice->chat().ChatPeerName, u"Bob"_s);
    ASSERT_TRUE(test::pollUntil([&] { return relayed(A, relay(u"1"_s, B)) == 1; }, 10000));

    ASSERT_TRUE(bothUp()) << "alice boxes " << alice->outside.boxes.shown.size() << ", bob boxes "
                          << bob->outside.boxes.shown.size();
    ASSERT_EQ(bob->outside.boxes.shown.size(), 1u);
    const BoxRequest& question = bob->outside.boxes.shown[0];
    EXPECT_EQ(question.title, u"Chat Request"_s);
    EXPECT_EQ(question.text, u"Voice Chat Request from Alice.  \r\n\r\nAccept Voice Chat?"_s);
    EXPECT_EQ(relayed(B, relay(u"4"_s, A)), 1);
    EXPECT_EQ(bob->chat().ChatPeerName, u"Alice"_s);

    ASSERT_TRUE(connected(30000));
    EXPECT_EQ(relayed(A, relay(u"8"_s, B) + "|5353"), 1);
    bool followed = false;
    for (const RelayServer::Received& r : server.delivered)
        followed |= r.from == B && r.message == relay(u"8"_s, A) + "|5353";
    EXPECT_TRUE(followed);

    // Alice holds her talk area: Bob's engine is told and plays her voice.
    const QString window = engineWindow(net.a, u"Bob"_s);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(net.mouse(window, 0, true));
    ASSERT_TRUE(test::pollUntil([&] { return relayed(A, relay(u"5"_s, B)) == 1; }, 8000));
    ASSERT_TRUE(test::pollUntil([&] { return fileSize(net.b.playedPath()) > 44100; }, 10000));
    ASSERT_TRUE(net.mouse(window, 0, false));
    ASSERT_TRUE(test::pollUntil([&] { return relayed(A, relay(u"6"_s, B)) >= 3; }, 8000));

    // Alice closes her engine window: both chats end, both engines go.
    ASSERT_TRUE(alice->chat().SZVC()->call(u"CloseZVC"_s));
    ASSERT_TRUE(test::pollUntil([&] { return !alice->chat().wOPEN && !bob->chat().wOPEN; }, 5000));
    EXPECT_EQ(relayed(A, relay(u"7"_s, B)), 1);
    ASSERT_TRUE(test::pollUntil([&] { return !net.a.engineRunning() && !net.b.engineRunning(); }, 5000));
    // Bob's close report came back to Alice and was let be.
    EXPECT_TRUE(test::pollUntil([&] { return relayed(B, relay(u"7"_s, A)) == 1; }, 10000));
    EXPECT_EQ(alice->outside.boxes.shown.size(), 0u);
    squatter.kill();
    squatter.waitForFinished(3000);
}

TEST_F(StationChats, ARefusalStraysAndADeadEngineLeaveNoChatHalfOpen)
{
    bob->outside.boxes.answers = {BoxAnswer::No};
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    ASSERT_TRUE(test::pollUntil([&] { return alice->outside.boxes.shown.size() == 1; }, 8000));
    EXPECT_EQ(alice->outside.boxes.shown[0].title, u"Connection Rejected"_s);
    EXPECT_EQ(alice->outside.boxes.shown[0].text, u"Bob refused connection."_s);
    EXPECT_EQ(relayed(B, relay(u"3"_s, A)), 1);
    EXPECT_TRUE(bob->chat().ChatPeerIP.isEmpty());
    EXPECT_FALSE(net.a.engineRunning() || net.b.engineRunning());
    // An accept nobody asked for starts nothing; its sender is told the chat is off.
    ASSERT_TRUE(server.sendTo(A, relay(u"4"_s, B)));
    EXPECT_TRUE(test::pollUntil([&] { return relayed(A, relay(u"7"_s, B)) == 1; }, 3000));
    EXPECT_FALSE(alice->chat().wOPEN || net.a.engineRunning());

    bob->outside.boxes.answers = {BoxAnswer::Yes};
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    ASSERT_TRUE(bothUp());
    ASSERT_TRUE(connected());
    const QString aliceEngine = alice->chat().SZVC()->owner();

    // Malformed, unknown, stray and repeated codes change nothing here.
    const int busyBefore = relayed(A, relay(u"2"_s, B));
    for (const QByteArray& m : {QByteArray("qevqevcom"), QByteArray("qevqevcom|8"), relay(u"8"_s, B) + "|abc",
                                relay(u"9"_s, B), relay(u"4"_s, B), relay(u"7"_s, u"10.231.0.9"_s),
                                relay(u"1"_s, B)}) {
        ASSERT_TRUE(server.sendTo(A, m));
        QTest::qWait(150);
    }
    QTest::qWait(500);
    EXPECT_TRUE(alice->chat().wOPEN);
    EXPECT_TRUE(net.a.engineRunning());
    ASSERT_NE(alice->chat().SZVC(), nullptr);
    EXPECT_EQ(alice->chat().SZVC()->owner(), aliceEngine);
    EXPECT_TRUE(alice->chat().ProbeZVC());
    // The repeated request from the peer is settled by the chat: no question,
    // no busy answer.
    EXPECT_EQ(relayed(A, relay(u"2"_s, B)), busyBefore);
    EXPECT_EQ(alice->outside.boxes.shown.size(), 1u);

    // Bob's engine dies. Alice talks; Bob's client finds its engine gone,
    // clears its chat and tells Alice, whose engine closes.
    TwoStationsNet::stopEngine(net.b);
    const QString window = engineWindow(net.a, u"Bob"_s);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(net.mouse(window, 0, true));
    ASSERT_TRUE(test::pollUntil([&] { return !bob->chat().wOPEN; }, 8000));
    EXPECT_EQ(bob->chat().SZVC(), nullptr);
    ASSERT_TRUE(test::pollUntil([&] { return !alice->chat().wOPEN && !net.a.engineRunning(); }, 8000));
    net.mouse(window, 0, false);
    EXPECT_EQ(relayed(B, relay(u"7"_s, A)), 1);
    EXPECT_TRUE(test::pollUntil([&] { return relayed(A, relay(u"7"_s, B)) == 2; }, 10000));
    // Bob saw the questions, nothing about his engine.
    EXPECT_EQ(bob->outside.boxes.shown.size(), 2u);
}

// The asking station's engine fails during its start, after the accepting
// station has begun to listen: the accepting station's chat ends with its
// engine, an engine that died before its bus name is noticed at once rather
// than at the arrival limit, and the next request makes a chat.
TEST_F(StationChats, AStartThatFailsAtTheAskingStationEndsTheChatAtBoth)
{
    const auto normalStart = alice->chat().host.start;
    QElapsedTimer sinceLaunch;
    struct Case {
        const char* name;
        std::function<qint64(const QString&, QString&)> start;
    };
    const Case cases[] = {
        {"its engine cannot be started", [&](const QString&, QString& reason) {
             sinceLaunch.start();
             reason = u"not found"_s;
             return qint64(0);
         }},
        {"its engine ends before its bus name appears", [&](const QString& program, QString& reason) {
             const qint64 pid = normalStart(program, reason);
             sinceLaunch.start();
             // Ended from outside while the start waits for it.
             QTimer::singleShot(0, [this] { TwoStationsNet::stopEngine(net.a); });
             return pid;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alice->outside.boxes.shown.clear();
        bob->outside.boxes.shown.clear();
        const int closes = relayed(A, relay(u"7"_s, B));
        const int bobCloses = relayed(B, relay(u"7"_s, A));
        const int accepts = relayed(B, relay(u"4"_s, A));
        qint64 reportedAfter = -1;
        alice->outside.boxes.whileOpen = [&](const BoxRequest& box) {
            if (box.title == u"Failed"_s)
                reportedAfter = sinceLaunch.elapsed();
        };
        alice->chat().host.start = c.start;
        bob->outside.boxes.answers = {BoxAnswer::Yes};
        ASSERT_NO_FATAL_FAILURE(alice->askForChat());
        ASSERT_TRUE(test::pollUntil([&] { return reportedAfter >= 0; }, 20000));
        alice->outside.boxes.whileOpen = {};
        alice->chat().host.start = normalStart;
        ASSERT_EQ(alice->outside.boxes.shown.size(), 1u);
        EXPECT_TRUE(alice->outside.boxes.shown[0].text.startsWith(
            u"Failed to start QEV to QEV Voice Chat!\r\nError# 429 - "_s))
            << alice->outside.boxes.shown[0].text.toStdString();
        EXPECT_LT(reportedAfter, 3000) << "the start waited for an engine that had ended";
        // Bob had accepted and was listening; he is told, and his chat ends.
        EXPECT_EQ(relayed(B, relay(u"4"_s, A)), accepts + 1);
        EXPECT_TRUE(test::pollUntil([&] { return relayed(A, relay(u"7"_s, B)) == closes + 1; }, 10000));
        EXPECT_TRUE(test::pollUntil([&] { return !bob->chat().wOPEN && !net.b.engineRunning(); }, 10000));
        // His engine's close report is in before Alice asks again.
        EXPECT_TRUE(test::pollUntil([&] { return relayed(B, relay(u"7"_s, A)) == bobCloses + 1; }, 10000));
        EXPECT_FALSE(alice->chat().wOPEN || alice->chat().starting() || net.a.engineRunning());
        ASSERT_EQ(bob->outside.boxes.shown.size(), 1u);
        EXPECT_EQ(bob->outside.boxes.shown[0].title, u"Chat Request"_s);

        // Alice asks again: Bob is free, and the chat comes up and ends.
        bob->outside.boxes.answers = {BoxAnswer::Yes};
        ASSERT_NO_FATAL_FAILURE(alice->askForChat());
        ASSERT_TRUE(bothUp());
        ASSERT_TRUE(alice->chat().SZVC()->call(u"CloseZVC"_s));
        ASSERT_TRUE(test::pollUntil([&] {
            return !alice->chat().wOPEN && !bob->chat().wOPEN && !net.a.engineRunning() && !net.b.engineRunning();
        }, 10000));
        EXPECT_EQ(bob->outside.boxes.shown.size(), 2u);
        EXPECT_EQ(alice->outside.boxes.shown.size(), 1u);
        // Bob's close report of this chat is in, and read, before Alice asks
        // again: it answers no request of hers.
        ASSERT_TRUE(test::pollUntil([&] { return relayed(B, relay(u"7"_s, A)) == bobCloses + 2; }, 10000));
        QTest::qWait(1000);
    }
}

// Another station asks this one in the moment between the user's pick and
// the request: the request still goes to the station the user picked, whose
// refusal names it, and whose acceptance brings the chat with it up.
TEST_F(StationChats, ARequestFromAThirdStationBeforeTheAskGoesOutLeavesItWithThePickedStation)
{
    const QString carol = u"10.231.0.9"_s;
    // Alice's user reads Carol's question while the timer sends the request
    // (the only requests the server gets are Alice's; Carol's comes from it).
    alice->outside.boxes.whileOpen = [&](const BoxRequest& box) {
        if (box.title == u"Chat Request"_s)
            test::pollUntil([&] { return server.countStarting("qevqevcom|1|") > relayed(A, relay(u"3"_s, carol)); },
                            5000);
    };
    for (const BoxAnswer bobSays : {BoxAnswer::No, BoxAnswer::Yes}) {
        SCOPED_TRACE(bobSays == BoxAnswer::No ? "Bob refuses" : "Bob accepts");
        const int round = bobSays == BoxAnswer::No ? 1 : 2;
        alice->outside.boxes.shown.clear();
        alice->outside.boxes.answers = {BoxAnswer::No};
        bob->outside.boxes.answers = {bobSays};
        ASSERT_NO_FATAL_FAILURE(alice->askForChat());
        ASSERT_TRUE(server.sendTo(A, relay(u"1"_s, carol)));
        ASSERT_TRUE(test::pollUntil([&] { return relayed(A, relay(u"3"_s, carol)) == round; }, 10000));
        ASSERT_FALSE(alice->outside.boxes.shown.empty());
        EXPECT_EQ(alice->outside.boxes.shown[0].text,
                  u"Voice Chat Request from IP 10.231.0.9.  \r\n\r\nAccept Voice Chat?"_s);
        EXPECT_TRUE(test::pollUntil([&] { return relayed(A, relay(u"1"_s, B)) == round; }, 10000));
        EXPECT_EQ(relayed(A, relay(u"1"_s, carol)), 0);
        if (bobSays == BoxAnswer::No) {
            ASSERT_TRUE(test::pollUntil([&] { return alice->outside.boxes.shown.size() == 2; }, 10000));
            EXPECT_EQ(alice->outside.boxes.shown[1].title, u"Connection Rejected"_s);
            EXPECT_EQ(alice->outside.boxes.shown[1].text, u"Bob refused connection."_s);
            continue;
        }
        ASSERT_TRUE(bothUp());
        EXPECT_EQ(alice->chat().ChatPeerIP, B);
        EXPECT_EQ(alice->chat().ChatPeerName, u"Bob"_s);
        ASSERT_TRUE(connected());
        ASSERT_TRUE(alice->chat().SZVC()->call(u"CloseZVC"_s));
        ASSERT_TRUE(test::pollUntil([&] {
            return !alice->chat().wOPEN && !bob->chat().wOPEN && !net.a.engineRunning() && !net.b.engineRunning();
        }, 10000));
    }
    alice->outside.boxes.whileOpen = {};
}

TEST_F(StationChats, ClosingTheClientClosesBothEngines)
{
    bob->outside.boxes.answers = {BoxAnswer::Yes};
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    ASSERT_TRUE(bothUp());
    ASSERT_TRUE(connected());

    // Bob quits: his engine reports its close within the bounded wait, and
    // Alice's follows through the relay.
    bob->outside.boxes.answers = {BoxAnswer::Yes};
    ASSERT_TRUE(bob->station->client.shutdown());
    EXPECT_FALSE(bob->chat().wOPEN);
    EXPECT_FALSE(net.b.engineRunning());
    EXPECT_EQ(bob->outside.boxes.shown.back().title, u"Disconnect from Server"_s);
    ASSERT_TRUE(test::pollUntil([&] { return !alice->chat().wOPEN && !net.a.engineRunning(); }, 5000));
    // Told once by the way out and once more by the engine's closing report,
    // which an engine ended at the wait's limit never sends.
    ASSERT_TRUE(test::pollUntil([&] { return relayed(B, relay(u"7"_s, A)) == 2; }, 10000));
}

// Both users pick each other, so each station is asked about the other's
// request while its own is on its way, and both answer Yes. However the
// answers fall, one chat comes up between the two (where both engines came
// to listen, the lower address, Alice's, connects), and neither user hears
// that the station they are talking to refused or is busy.
TEST_F(StationChats, TwoStationsThatAskEachOtherEndInOneChat)
{
    struct Case {
        const char* name;
        // Bob's user answers only once Alice's acceptance has made the chat;
        // else both accept before either acceptance arrives.
        std::optional<BoxAnswer> bobLate;
    };
    const Case cases[] = {
        {"both accept before either acceptance arrives", std::nullopt},
        {"Bob accepts late", BoxAnswer::Yes},
        {"Bob declines late", BoxAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.received.clear();
        for (Client2* s : {alice.get(), bob.get()}) {
            s->outside.boxes.shown.clear();
            s->outside.boxes.answers = {c.bobLate && s == bob.get() ? *c.bobLate : BoxAnswer::Yes};
        }
        // Each station is one process of its own in life; here both share
        // one thread, so the server sets the order in which the late answer
        // falls: Alice's request reaches Bob only once she listens, and her
        // acceptance while Bob is being asked.
        const QByteArray aliceAsks = relay(u"1"_s, B), aliceAccepts = relay(u"4"_s, B);
        if (c.bobLate) {
            server.hold = [aliceAsks, aliceAccepts](const QByteArray& m) {
                return m.contains(aliceAsks) || m.contains(aliceAccepts);
            };
            bob->outside.boxes.whileOpen = [&](const BoxRequest& box) {
                if (box.title != u"Chat Request"_s)
                    return;
                server.releaseHeld();
                test::pollUntil([&] { return bob->chat().wOPEN; }, 20000);
            };
        } else {
            server.hold = [](const QByteArray& m) { return m.contains("qevqevcom|4|"); };
        }
        // Both choosers are open; the two picks go out within the request timer.
        ASSERT_NO_FATAL_FAILURE(alice->openChooser());
        ASSERT_NO_FATAL_FAILURE(bob->openChooser());
        ASSERT_NO_FATAL_FAILURE(alice->pickTheOther());
        ASSERT_NO_FATAL_FAILURE(bob->pickTheOther());
        ASSERT_TRUE(test::pollUntil([&] { return relayed(A, aliceAsks) == 1 && relayed(B, relay(u"1"_s, A)) == 1; },
                                    10000));
        ASSERT_TRUE(test::pollUntil([&] { return server.held.size() == 2; }, 20000));
        if (c.bobLate) {
            EXPECT_TRUE(alice->chat().wOPEN);
            server.releaseHeld("qevqevcom|1|");
        } else {
            EXPECT_TRUE(alice->chat().wOPEN && bob->chat().wOPEN);
            server.releaseHeld();
        }
        ASSERT_TRUE(bothUp());
        server.hold = {};
        // One line between the engines: the connecting one reports listening
        // once at its start and once more when its line is up.
        ASSERT_TRUE(test::pollUntil(
            [&] { return relayed(A, relay(u"6"_s, B)) >= 2 || relayed(B, relay(u"6"_s, A)) >= 2; }, 40000));
        EXPECT_GE(relayed(c.bobLate ? B : A, relay(u"6"_s, c.bobLate ? A : B)), 2);
        // Every answer has been given; the chat is still up, at both.
        ASSERT_TRUE(test::pollUntil(
            [&] { return alice->outside.boxes.answers.empty() && bob->outside.boxes.answers.empty(); }, 10000));
        bob->outside.boxes.whileOpen = {};
        QTest::qWait(500);
        EXPECT_TRUE(alice->chat().wOPEN && bob->chat().wOPEN);
        EXPECT_TRUE(net.a.engineRunning() && net.b.engineRunning());
        for (const QString& s : {A, B}) {
            const QString other = s == A ? B : A;
            EXPECT_EQ(relayed(s, relay(u"2"_s, other)) + relayed(s, relay(u"3"_s, other))
                          + relayed(s, relay(u"7"_s, other)),
                      0)
                << s.toStdString() << " answered a question the chat had settled";
        }
        EXPECT_EQ(alice->otherBoxes(), QStringList());
        EXPECT_EQ(bob->otherBoxes(), QStringList());
        // Bob's late No is not dropped in silence: the chat he asked for is
        // up, and he is told so.
        QStringList bobAsked;
        for (const BoxRequest& b : bob->outside.boxes.shown)
            bobAsked << b.text;
        QStringList expected{u"Voice Chat Request from Alice.  \r\n\r\nAccept Voice Chat?"_s};
        if (c.bobLate == BoxAnswer::No)
            expected << u"The Voice Chat with Alice has already started."_s;
        EXPECT_EQ(bobAsked, expected);

        ASSERT_TRUE(alice->chat().SZVC()->call(u"CloseZVC"_s));
        ASSERT_TRUE(test::pollUntil([&] {
            return !alice->chat().wOPEN && !bob->chat().wOPEN && !net.a.engineRunning() && !net.b.engineRunning();
        }, 10000));
        // Bob's close report is in before the next round counts anew.
        ASSERT_TRUE(test::pollUntil([&] { return relayed(B, relay(u"7"_s, A)) == 1; }, 10000));
    }
}

// Alice asks Bob and quits while Bob's user reads the question: her way out
// gives the request up, so Bob's Yes starts no engine and leaves him free,
// and he is told why.
TEST_F(StationChats, AStationThatQuitsWithItsQuestionOpenLeavesTheAskedStationFree)
{
    bob->chat().showDebugWindow();
    bob->outside.boxes.answers = {BoxAnswer::Yes};
    bob->outside.boxes.whileOpen = [&](const BoxRequest& box) {
        if (box.title != u"Chat Request"_s)
            return;
        alice->outside.boxes.answers = {BoxAnswer::Yes};
        EXPECT_TRUE(alice->station->client.shutdown());
        EXPECT_TRUE(test::pollUntil([&] { return bob->received(relay(u"7"_s, A)) == 1; }, 10000));
    };
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    ASSERT_TRUE(test::pollUntil([&] { return alice->station->client.hasEnded(); }, 15000));
    bob->outside.boxes.whileOpen = {};
    // His Yes is not dropped in silence: he is told the request is off.
    ASSERT_EQ(bob->outside.boxes.shown.size(), 2u);
    EXPECT_EQ(bob->outside.boxes.shown[1].title, u"Chat Request"_s);
    EXPECT_EQ(bob->outside.boxes.shown[1].text, u"The Voice Chat request from Alice no longer applies."_s);
    EXPECT_EQ(relayed(A, relay(u"7"_s, B)), 1);
    // Bob's Yes has been given: nothing starts, now or a little later.
    EXPECT_TRUE(bob->outside.boxes.answers.empty());
    EXPECT_FALSE(test::pollUntil([&] { return bob->chat().wOPEN || bob->chat().starting() || net.b.engineRunning(); },
                                 1500));
    EXPECT_EQ(relayed(B, relay(u"4"_s, A)), 0);
    EXPECT_TRUE(bob->chat().ChatPeerIP.isEmpty());
    EXPECT_EQ(bob->otherBoxes(), QStringList());
}

// Alice picks Bob a second time while Bob's user reads her first request:
// Bob is asked once, and his one answer makes one chat, with no box at Alice.
TEST_F(StationChats, AStationPickedTwiceIsAskedOnce)
{
    bob->chat().showDebugWindow();
    bob->outside.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    bob->outside.boxes.whileOpen = [&](const BoxRequest& box) {
        if (box.title != u"Chat Request"_s)
            return;
        bob->outside.boxes.whileOpen = {};
        alice->askForChat();
        EXPECT_TRUE(test::pollUntil([&] { return bob->received(relay(u"1"_s, A)) == 2; }, 10000));
    };
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    ASSERT_TRUE(bothUp());
    ASSERT_TRUE(connected());
    QTest::qWait(500);
    ASSERT_EQ(bob->outside.boxes.shown.size(), 1u);
    EXPECT_EQ(relayed(B, relay(u"4"_s, A)), 1);
    EXPECT_EQ(relayed(B, relay(u"2"_s, A)) + relayed(B, relay(u"3"_s, A)), 0);
    EXPECT_EQ(alice->outside.boxes.shown.size(), 0u);
    EXPECT_TRUE(alice->chat().wOPEN && bob->chat().wOPEN);

    ASSERT_TRUE(alice->chat().SZVC()->call(u"CloseZVC"_s));
    ASSERT_TRUE(test::pollUntil([&] {
        return !alice->chat().wOPEN && !bob->chat().wOPEN && !net.a.engineRunning() && !net.b.engineRunning();
    }, 10000));
}

// Both users pick each other and answer Yes at once, and one station's
// engine fails: at its launch, or 0.7 s after it. However the starts fall,
// the chat ends at both: the failing station tells the other it closed and
// lets go of its start before its user reads why (so an acceptance arriving
// meanwhile is answered as one no chat waits for), no engine is left
// listening, and neither user hears of a refusal or a busy station.
TEST_F(StationChats, ACrossingWhoseEngineFailsAtOneStationEndsAtBoth)
{
    struct Case {
        const char* name;
        bool aliceFails;
        // The engine ends this long after its launch; below 0 it cannot start.
        int endsAfterMs;
    };
    const Case cases[] = {
        {"Alice's engine cannot start", true, -1},
        {"Bob's engine cannot start", false, -1},
        {"Alice's engine ends 0.7 s after its launch", true, 700},
        {"Bob's engine ends 0.7 s after its launch", false, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client2* failing = c.aliceFails ? alice.get() : bob.get();
        Client2* other = c.aliceFails ? bob.get() : alice.get();
        const QString X = failing->ns.address, Y = other->ns.address;
        server.received.clear();
        const auto normalStart = failing->chat().host.start;
        failing->chat().host.start = [&](const QString& program, QString& reason) {
            if (c.endsAfterMs < 0) {
                reason = u"not found"_s;
                return qint64(0);
            }
            const qint64 pid = normalStart(program, reason);
            test::Station& ns = failing->ns;
            QTimer::singleShot(c.endsAfterMs, [&ns] { TwoStationsNet::stopEngine(ns); });
            return pid;
        };
        for (Client2* s : {alice.get(), bob.get()}) {
            s->outside.boxes.shown.clear();
            s->outside.boxes.answers = {BoxAnswer::Yes};
        }
        const auto idle = [](Client2* s) {
            return !s->chat().wOPEN && !s->chat().starting() && !s->ns.engineRunning();
        };
        // The start is over before the user reads why. (Both stations share
        // one thread here, so the box cannot stay open to watch the other's
        // chat end: the other's start may wait beneath it.)
        failing->outside.boxes.whileOpen = [&](const BoxRequest& box) {
            if (box.title == u"Failed"_s)
                EXPECT_FALSE(failing->chat().starting() || failing->chat().wOPEN);
        };
        ASSERT_NO_FATAL_FAILURE(alice->openChooser());
        ASSERT_NO_FATAL_FAILURE(bob->openChooser());
        ASSERT_NO_FATAL_FAILURE(alice->pickTheOther());
        ASSERT_NO_FATAL_FAILURE(bob->pickTheOther());
        ASSERT_TRUE(test::pollUntil([&] { return relayed(X, relay(u"7"_s, Y)) >= 1; }, 15000));
        EXPECT_TRUE(test::pollUntil([&] { return idle(alice.get()) && idle(bob.get()); }, 15000))
            << "Alice: up " << alice->chat().wOPEN << ", starting " << alice->chat().starting() << ", engine "
            << net.a.engineRunning() << "; Bob: up " << bob->chat().wOPEN << ", starting " << bob->chat().starting()
            << ", engine " << net.b.engineRunning() << "; server got: " << [&] {
                   std::string all;
                   for (const RelayServer::Received& r : server.received)
                       all += r.from.toStdString() + " " + r.message.toStdString() + "; ";
                   return all;
               }();
        // Late close reports are read before the next case asks anew.
        QTest::qWait(1500);
        EXPECT_TRUE(idle(alice.get()) && idle(bob.get()));
        failing->outside.boxes.whileOpen = {};
        failing->chat().host.start = normalStart;
        EXPECT_EQ(relayed(X, relay(u"3"_s, Y)) + relayed(Y, relay(u"3"_s, X)), 0);
        EXPECT_EQ(relayed(X, relay(u"2"_s, Y)) + relayed(Y, relay(u"2"_s, X)), 0);
        EXPECT_EQ(other->otherBoxes(), QStringList());
        const QStringList failures = failing->otherBoxes();
        if (c.endsAfterMs < 0) {
            ASSERT_EQ(failures.size(), 1);
            EXPECT_TRUE(failures[0].startsWith(u"Failed: Failed to start QEV to QEV Voice Chat!\r\nError# 429 - "_s))
                << failures[0].toStdString();
        } else {
            // Ended during its start it is reported; ended once up, its
            // window went as a closed chat's does.
            EXPECT_LE(failures.size(), 1);
            for (const QString& f : failures)
                EXPECT_TRUE(f.startsWith(u"Failed: "_s)) << f.toStdString();
        }
    }
}

// Alice asks Bob, Bob says Yes, and his engine cannot start: both stations
// end, and Alice is told that Bob could not start the chat, not that he
// refused it.
TEST_F(StationChats, AnAcceptedChatWhoseEngineCannotStartIsNamedSoAtTheAskingStation)
{
    bob->chat().host.start = [](const QString&, QString& reason) {
        reason = u"not found"_s;
        return qint64(0);
    };
    bob->outside.boxes.answers = {BoxAnswer::Yes};
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    ASSERT_TRUE(test::pollUntil([&] { return !alice->otherBoxes().isEmpty(); }, 15000));
    EXPECT_EQ(alice->otherBoxes(), QStringList{u"Connection Failed: Bob could not start the Voice Chat."_s});
    ASSERT_EQ(bob->otherBoxes().size(), 1);
    EXPECT_TRUE(bob->otherBoxes()[0].startsWith(u"Failed: Failed to start QEV to QEV Voice Chat!\r\nError# 429 - "_s));
    EXPECT_EQ(relayed(B, relay(u"3"_s, A)) + relayed(B, relay(u"4"_s, A)), 0);
    QTest::qWait(500);
    for (Client2* s : {alice.get(), bob.get()})
        EXPECT_FALSE(s->chat().wOPEN || s->chat().starting() || s->ns.engineRunning());
    EXPECT_EQ(alice->outside.boxes.shown.size(), 1u);
}

// A chat whose line is up goes on past the time a listening engine waits for
// its peer. Then Alice asks again and her link to the server drops while Bob
// reads the question: his Yes and his engine's reports go nowhere, and his
// listening chat ends once the time is up, with no engine left answering
// other stations busy, and Bob told why.
TEST_F(StationChats, AListeningChatEndsWhenTheAskingStationsLinkDrops)
{
    bob->chat().ListenWatchTIM.setInterval(8000);
    bob->outside.boxes.answers = {BoxAnswer::Yes};
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    ASSERT_TRUE(bothUp());
    ASSERT_TRUE(connected());
    QTest::qWait(9000);
    EXPECT_TRUE(alice->chat().wOPEN && bob->chat().wOPEN);
    EXPECT_TRUE(net.a.engineRunning() && net.b.engineRunning());
    ASSERT_TRUE(alice->chat().SZVC()->call(u"CloseZVC"_s));
    ASSERT_TRUE(test::pollUntil([&] {
        return !alice->chat().wOPEN && !bob->chat().wOPEN && !net.a.engineRunning() && !net.b.engineRunning();
    }, 10000));
    EXPECT_EQ(bob->outside.boxes.shown.size(), 1u);

    bob->outside.boxes.answers = {BoxAnswer::Yes};
    bob->outside.boxes.whileOpen = [&](const BoxRequest& box) {
        if (box.title == u"Chat Request"_s)
            server.dropLink(A);
    };
    ASSERT_NO_FATAL_FAILURE(alice->askForChat());
    ASSERT_TRUE(test::pollUntil([&] { return bob->chat().wOPEN && net.b.engineRunning(); }, 20000));
    bob->outside.boxes.whileOpen = {};
    QElapsedTimer listening;
    listening.start();
    ASSERT_TRUE(test::pollUntil([&] { return !bob->chat().wOPEN && !net.b.engineRunning(); }, 20000));
    EXPECT_GE(listening.elapsed(), 6000) << "ended before the time was up";
    EXPECT_EQ(bob->otherBoxes(), QStringList{u"Voice Chat: Alice did not connect to the Voice Chat."_s});
    EXPECT_TRUE(test::pollUntil([&] { return relayed(B, relay(u"7"_s, A)) == 2; }, 10000));
    EXPECT_FALSE(net.a.engineRunning());
}

} // namespace
} // namespace qev

#include "voicechat/moc_TwoStations.cpp"
