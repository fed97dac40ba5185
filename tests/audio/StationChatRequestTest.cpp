// One station's side of asking for and being asked for a chat with another
// station, against a server that relays and answers the station list, and
// with the engine program's stand-in where a chat starts.
#include "audio/AudioStation.h"
#include "audio/RelayServer.h"

#include "audio/StationVoiceChat.h"
#include "platform/QueuedSocketReader.h"
#include "shell/MainMenus.h"
#include "shell/ProcessControl.h"
#include "support/PrivateStandIn.h"

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using test::RelayServer;

class StationChatRequest : public test::AudioStation {
protected:
    RelayServer server;
    QString me;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(test::AudioStation::SetUp());
        ASSERT_TRUE(server.listen(test::FakeServer::address(), test::FakeServer::defaultPort));
        client->WS1.connectToHost(test::FakeServer::address(), test::FakeServer::defaultPort);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
        me = QHostAddress(client->WS1.localAddress().toIPv4Address()).toString();
        ShellState& s = client->shell;
        s.IsConnected = true;
        s.HasConnected = true;
        s.AccessLevel = 3;
        // What the connect dialog does once the link is up; then the user
        // opens the ADMIN view, which shows the chat button.
        station->join.hooks.enableViewButtons();
        station->views.buttons.Command13->click();
        ASSERT_EQ(s.CurrentTab, 3);
        ASSERT_TRUE(button().isVisible());
        ASSERT_TRUE(button().isEnabled());
        // No engine of the tests' may be ended by the real program's name.
        chat().engineClass.program = u"qev_test_no_such_engine"_s;
    }

    void TearDown() override
    {
        // No stand-in outlives its test.
        if (engineStandIn().ready())
            ProcFsProcessControl(boxes).KillProcessByName(engineStandIn().name() + u".exe"_s, true);
        test::AudioStation::TearDown();
    }

    StationVoiceChat& chat() { return station->voiceChats.stationChat; }
    QPushButton& button() { return *station->views.centre.VoiceChatREQ_Button; }

    // The engine program: one copy of its stand-in for the whole run.
    static test::PrivateStandIn& engineStandIn()
    {
        static test::PrivateStandIn copy(QStringLiteral(QEV_STANDIN_DIR "/qev_test_station_engine"));
        return copy;
    }
    QString engineLog;
    // How often the station started the engine program, and the process id
    // of the last one it started.
    int engineStarts = 0;
    qint64 enginePid = 0;

    // The station's engine is the stand-in, which comes onto the bus
    // `arriveMs` after it was started; `during` runs while the first start
    // of the engine is under way, just before the program is started.
    void useEngineStandIn(std::function<void()> during = {}, int arriveMs = 0)
    {
        ASSERT_TRUE(engineStandIn().ready());
        engineLog = QDir::homePath() + u"/engine.log"_s;
        QFile::remove(engineLog);
        qputenv("QEV_STANDIN_LOG", engineLog.toLocal8Bit());
        qputenv("QEV_STANDIN_SERVICE", "vorn.Qevarin.QevTestStationEngine");
        qputenv("QEV_STANDIN_ARRIVE_MS", QByteArray::number(arriveMs));
        chat().engineClass.program = engineStandIn().name();
        chat().engineClass.service = u"vorn.Qevarin.QevTestStationEngine"_s;
        engineStarts = 0;
        chat().host.start = [this, during](const QString& program, QString& reason) {
            if (++engineStarts == 1 && during)
                during();
            if (QProcess::startDetached(QStandardPaths::findExecutable(program), {}, {}, &enginePid))
                return enginePid;
            reason = u"not started"_s;
            return qint64(0);
        };
    }
    // The calls the engine got, in order.
    QStringList engineCalls() const
    {
        return QString::fromUtf8(readFile(engineLog)).split(u'\n', Qt::SkipEmptyParts);
    }
    bool engineRunning() { return ProcFsProcessControl(boxes).IsProcessRunning(engineStandIn().name() + u".exe"_s); }
    int sent(const QByteArray& message) const { return server.count(me, message); }
    bool sentOnce(const QByteArray& message) const
    {
        return QTest::qWaitFor([&] { return sent(message) == 1; }, 10000);
    }
    // The user picks the station at `address` in the chooser.
    void askFor(const QString& address)
    {
        // The time limit of an earlier list wait, which is not restarted
        // while it runs, would cut this wait short on a loaded machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().QevQevTIM.enabled(); }, 10000));
        clickButton();
        ASSERT_NE(chat().chooser(), nullptr) << "button " << button().isEnabled() << ", chat up " << chat().wOPEN
                                             << ", boxes " << boxes.shown.size() << ": "
                                             << (boxes.shown.empty() ? "" : boxes.shown.back().text.toStdString());
        const QList<QTreeWidgetItem*> rows = chat().chooser()->LV->findItems(address, Qt::MatchExactly, 1);
        ASSERT_EQ(rows.size(), 1);
        chat().chooser()->LV->setCurrentItem(rows[0]);
        chat().chooser()->LV_DblClick();
    }

    // With the engine's stand-in, the user asks the station at `address`,
    // and the request goes out.
    void askWithStandIn(const QByteArray& address)
    {
        ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
        ASSERT_NO_FATAL_FAILURE(askFor(QString::fromLatin1(address)));
        ASSERT_TRUE(sentOnce("qevqevcom|1|" + address));
    }

    void clickButton() { button().click(); }
    // The server's message, once the station has read it (however long a
    // loaded machine takes) and the messages it read have been handed on.
    void fromServer(const QByteArray& message)
    {
        ASSERT_TRUE(server.sendTo(me, message));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return server.deliveredTo(me) && test::unreadBytes(client->WS1) == 0; }, 10000));
        // A message that ends a read may go on in the next one: the reader
        // takes it as it stands once no byte has come for a while.
        QTest::qWait(QueuedSocketReader::kSettleMs + 150);
    }
};

TEST_F(StationChatRequest, TheListDecidesWhatTheButtonShows)
{
    struct Case {
        const char* name;
        QByteArray list; // empty: the server never answers
        QString title, text;
    };
    const Case cases[] = {
        {"no answer", {}, u"Try Again"_s, u"Failed to acquire Qevarin Computer List from Server."_s},
        {"only this station", "Me@" + me.toLatin1(), u"No one to Chat with..."_s,
         u"You are the only Qevarin PC currently logged into this Event."_s},
        {"a bad entry", "Me@" + me.toLatin1() + ",Bob", u"ERROR"_s, u"Failed to read Qevarin Computer List Data File"_s},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        server.stationList = c.list;
        QFile::remove(workFile(u"SLIST.lst"_s));
        clickButton();
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown[0].title, c.title) << c.name;
        EXPECT_EQ(boxes.shown[0].text, c.text) << c.name;
        EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Exclamation) << c.name;
        EXPECT_TRUE(button().isEnabled()) << c.name;
        EXPECT_EQ(chat().chooser(), nullptr) << c.name;
    }
    EXPECT_EQ(server.countStarting("REQSCN"), 3);

    // Two stations: the chooser lists the other; the pick asks it 100 ms later.
    boxes.shown.clear();
    server.stationList = "Me@" + me.toLatin1() + ",Bob@10.213.13.7";
    clickButton();
    ASSERT_NE(chat().chooser(), nullptr);
    EXPECT_EQ(chat().chooser()->windowTitle(), u"Available Qevarin Connections: 1"_s);
    ASSERT_EQ(chat().chooser()->LV->topLevelItemCount(), 1);
    chat().chooser()->LV->setCurrentItem(chat().chooser()->LV->topLevelItem(0));
    chat().chooser()->LV_DblClick();
    EXPECT_EQ(chat().ChatPeerName, u"Bob"_s);
    EXPECT_TRUE(chat().QevChatReqTIM.enabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count(me, "qevqevcom|1|10.213.13.7") == 1; }, 10000));
    EXPECT_TRUE(boxes.shown.empty());

    // Without access, or on another view, the button asks nothing.
    for (auto [level, tab] : {std::pair{1, 3}, std::pair{3, 1}}) {
        client->shell.AccessLevel = level;
        client->shell.CurrentTab = tab;
        clickButton();
    }
    QTest::qWait(100);
    EXPECT_EQ(server.countStarting("REQSCN"), 4);
}

TEST_F(StationChatRequest, AnIncomingRequestIsAskedNamedAndAnsweredInTheDebugWindow)
{
    server.stationList = "Me@" + me.toLatin1() + ",Bob@10.213.13.7";
    chat().showDebugWindow();
    ASSERT_TRUE(chat().DebugWindowOpen());

    // From a station the list does not hold: asked by address, declined.
    boxes.answers = {BoxAnswer::No};
    fromServer("qevqevcom|1|10.213.13.9");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Chat Request"_s);
    EXPECT_EQ(boxes.shown[0].text, u"Voice Chat Request from IP 10.213.13.9.  \r\n\r\nAccept Voice Chat?"_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count(me, "qevqevcom|3|10.213.13.9") == 1; }, 10000));
    EXPECT_TRUE(chat().ChatPeerIP.isEmpty());
    EXPECT_TRUE(chat().ChatPeerName.isEmpty());

    const QString shown = chat().debugWindow()->RTB->toPlainText();
    EXPECT_TRUE(shown.contains(QString(51, u'=') + u"\nQEV to QEV VC Command Received: qevqevcom|1|10.213.13.9\n"
                               u"\tCommand ID Number = 1\n\tTarget IP = 10.213.13.9\n"_s + QString(51, u'=') + u"\n \n"_s))
        << shown.toStdString();

    // From Bob, accepted, but the engine cannot start: reported, and Bob is
    // told this station closed rather than left connecting to nothing.
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::Yes};
    fromServer("qevqevcom|1|10.213.13.7");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"Voice Chat Request from Bob.  \r\n\r\nAccept Voice Chat?"_s);
    EXPECT_EQ(boxes.shown[1].title, u"Failed"_s);
    EXPECT_TRUE(boxes.shown[1].text.startsWith(u"Failed to start QEV to QEV Voice Chat!\r\nError# 429 - "_s))
        << boxes.shown[1].text.toStdString();
    EXPECT_EQ(boxes.shown[1].icon, BoxIcon::Critical);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count(me, "qevqevcom|7|10.213.13.7") == 1; }, 10000));
    EXPECT_EQ(server.count(me, "qevqevcom|4|10.213.13.7"), 0);
    EXPECT_EQ(server.count(me, "qevqevcom|3|10.213.13.7"), 0);
    EXPECT_FALSE(chat().wOPEN);

    // The answers to a request name the station asked.
    boxes.shown.clear();
    chat().ChatPeerName = u"Bob"_s;
    fromServer("qevqevcom|2|10.213.13.7");
    fromServer("qevqevcom|3|10.213.13.7");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, u"Connection Rejected"_s);
    EXPECT_EQ(boxes.shown[0].text, u"Bob is currently in a Voice Chat with another User."_s);
    EXPECT_EQ(boxes.shown[1].text, u"Bob refused connection."_s);
    EXPECT_EQ(boxes.shown[1].icon, BoxIcon::Information);
    // A request whose address is no station's address is no request.
    fromServer("qevqevcom|1|not-an-address");
    EXPECT_EQ(boxes.shown.size(), 2u);
}

// The asking station gives its request up while the user is asked: however
// the user answers, no engine starts for it and it hears nothing more. Another
// station's close leaves the question as it is.
TEST_F(StationChatRequest, ARequestGivenUpWhileTheUserIsAskedStartsNothing)
{
    const QByteArray bob = "10.213.13.7", carol = "10.213.13.8";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob + ",Carol@" + carol;
    for (const QByteArray& closer : {bob, carol}) {
        SCOPED_TRACE(closer.toStdString() + " closes while the user is asked");
        const bool givenUp = closer == bob;
        ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
        boxes.shown.clear();
        boxes.answers = {BoxAnswer::Yes};
        boxes.whileOpen = [&](const BoxRequest& box) {
            if (box.title == u"Chat Request"_s)
                fromServer("qevqevcom|7|" + closer);
        };
        const int accepted = sent("qevqevcom|4|" + bob);
        fromServer("qevqevcom|1|" + bob);
        boxes.whileOpen = {};
        // The user's Yes to a request given up is not dropped in silence.
        ASSERT_EQ(boxes.shown.size(), givenUp ? 2u : 1u);
        if (givenUp) {
            EXPECT_EQ(boxes.shown[1].title, u"Chat Request"_s);
            EXPECT_EQ(boxes.shown[1].text, u"The Voice Chat request from Bob no longer applies."_s);
            QTest::qWait(500);
            EXPECT_EQ(engineStarts, 0);
            EXPECT_FALSE(chat().wOPEN);
            EXPECT_TRUE(chat().ChatPeerIP.isEmpty());
            EXPECT_EQ(sent("qevqevcom|4|" + bob), accepted);
            EXPECT_EQ(sent("qevqevcom|7|" + bob), 0);
            EXPECT_EQ(sent("qevqevcom|3|" + bob), 0);
            EXPECT_TRUE(button().isEnabled());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN && sent("qevqevcom|4|" + bob) > accepted; }, 15000));
            EXPECT_EQ(engineStarts, 1);
            fromServer("qevqevcom|7|" + bob);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN && !engineRunning(); }, 10000));
        }
    }
}

TEST_F(StationChatRequest, ARequestDuringAChatStartIsAnsweredBusyAndTheChatGoesOn)
{
    const QByteArray bob = "10.213.13.7", carol = "10.213.13.8";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob + ",Carol@" + carol;
    // Whatever the user would have answered about Carol, she is not asked about.
    for (const BoxAnswer unasked : {BoxAnswer::No, BoxAnswer::Yes}) {
        SCOPED_TRACE(unasked == BoxAnswer::No ? "would decline" : "would accept");
        QFile::remove(engineLog);
        boxes.shown.clear();
        // Bob asks; while the engine for his chat starts, Carol asks too.
        ASSERT_NO_FATAL_FAILURE(useEngineStandIn([&] { fromServer("qevqevcom|1|" + carol); }));
        const int busyBefore = sent("qevqevcom|2|" + carol);
        boxes.answers = {BoxAnswer::Yes, unasked};
        fromServer("qevqevcom|1|" + bob);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN && sent("qevqevcom|4|" + bob) > 0; }, 15000));
        EXPECT_EQ(sent("qevqevcom|2|" + carol), busyBefore + 1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Voice Chat Request from Bob.  \r\n\r\nAccept Voice Chat?"_s);
        boxes.answers.clear();
        EXPECT_EQ(engineStarts, 1);
        EXPECT_EQ(chat().ChatPeerIP, QString::fromLatin1(bob));
        EXPECT_EQ(chat().ChatPeerName, u"Bob"_s);
        EXPECT_EQ(engineCalls(), (QStringList{u"started"_s, u"UseIP 10.213.13.7"_s, u"StartQEVtoQEV 10.213.13.7 Bob"_s,
                                              u"StartListen"_s}));

        // Bob ends the chat: the engine closes, Bob hears of it, and the
        // station is free again.
        const int closedBefore = sent("qevqevcom|7|" + bob);
        fromServer("qevqevcom|7|" + bob);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN && !engineRunning(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent("qevqevcom|7|" + bob) == closedBefore + 1; }, 5000));

        // Carol asks again: now she is asked, and her chat starts.
        QFile::remove(engineLog);
        ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
        const int acceptedBefore = sent("qevqevcom|4|" + carol);
        boxes.answers = {BoxAnswer::Yes};
        fromServer("qevqevcom|1|" + carol);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN && sent("qevqevcom|4|" + carol) > acceptedBefore; },
                                    15000));
        EXPECT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(engineCalls(), (QStringList{u"started"_s, u"UseIP 10.213.13.8"_s,
                                              u"StartQEVtoQEV 10.213.13.8 Carol"_s, u"StartListen"_s}));
        fromServer("qevqevcom|7|" + carol);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN && !engineRunning(); }, 10000));
    }
    EXPECT_EQ(sent("qevqevcom|3|" + carol), 0);
}

TEST_F(StationChatRequest, ExitDuringAChatStartLeavesNoEngineRunning)
{
    const QByteArray bob = "10.213.13.7";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob;
    // The engine is slow to come onto the bus; the user chooses File > Exit
    // meanwhile, and confirms.
    ASSERT_NO_FATAL_FAILURE(useEngineStandIn(
        [this] { QTimer::singleShot(0, client, [this] { client->Main().menus.mnuExit->trigger(); }); }, 1500));
    boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    fromServer("qevqevcom|1|" + bob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->hasEnded(); }, 10000));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, u"Disconnect from Server"_s);
    EXPECT_EQ(engineStarts, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engineRunning(); }, 5000));
    // Past the time the engine would have taken: nothing came up or was driven.
    QTest::qWait(2500);
    EXPECT_FALSE(engineRunning());
    EXPECT_TRUE(engineCalls().isEmpty()) << engineCalls().join(u", "_s).toStdString();
    EXPECT_FALSE(chat().wOPEN);
    EXPECT_FALSE(chat().starting());
    // Bob is not told to connect, and hears that this station is closing.
    EXPECT_EQ(sent("qevqevcom|4|" + bob), 0);
    EXPECT_EQ(sent("qevqevcom|7|" + bob), 1);
    EXPECT_EQ(boxes.shown.size(), 2u) << "no failure is reported after the end";
}

TEST_F(StationChatRequest, AnAcceptanceFromAStationNoLongerAskedIsToldTheChatIsOff)
{
    const QByteArray alice = "10.213.13.7", bob = "10.213.13.8";
    server.stationList = "Me@" + me.toLatin1() + ",Alice@" + alice + ",Bob@" + bob;
    ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
    // Alice does not answer; the user asks Bob instead.
    ASSERT_NO_FATAL_FAILURE(askFor(QString::fromLatin1(alice)));
    ASSERT_TRUE(sentOnce("qevqevcom|1|" + alice));
    ASSERT_NO_FATAL_FAILURE(askFor(QString::fromLatin1(bob)));
    ASSERT_TRUE(sentOnce("qevqevcom|1|" + bob));

    // Alice accepts late: she listens for nobody, so she is told to close.
    fromServer("qevqevcom|4|" + alice);
    EXPECT_TRUE(sentOnce("qevqevcom|7|" + alice));
    EXPECT_EQ(engineStarts, 0);
    EXPECT_FALSE(chat().wOPEN);

    // Bob's acceptance starts the chat with him, as the connecting side.
    fromServer("qevqevcom|4|" + bob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN; }, 15000));
    EXPECT_EQ(engineCalls(), (QStringList{u"started"_s, u"UseIP 10.213.13.8"_s, u"StartQEVtoQEV 10.213.13.8 Bob"_s,
                                          u"StartConnect"_s}));
    // His acceptance repeated is part of this chat; Alice's again is not.
    fromServer("qevqevcom|4|" + bob);
    fromServer("qevqevcom|4|" + alice);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent("qevqevcom|7|" + alice) == 2; }, 10000));
    EXPECT_EQ(sent("qevqevcom|7|" + bob), 0);
    EXPECT_TRUE(chat().wOPEN);
    EXPECT_EQ(engineStarts, 1);
    // Bob's late answer to an earlier question is settled by the chat with him.
    fromServer("qevqevcom|3|" + bob);
    fromServer("qevqevcom|2|" + bob);
    EXPECT_TRUE(chat().wOPEN);
    EXPECT_TRUE(boxes.shown.empty());
}

// The user asked Bob, and declines Bob's own request that crossed it: the
// user wants no chat with him, so his acceptance that follows starts nothing
// and he is told the chat is off.
TEST_F(StationChatRequest, DecliningTheStationAskedGivesTheOwnRequestUp)
{
    const QByteArray bob = "10.213.13.7";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob;
    ASSERT_NO_FATAL_FAILURE(askWithStandIn(bob));
    boxes.answers = {BoxAnswer::No};
    fromServer("qevqevcom|1|" + bob);
    ASSERT_TRUE(sentOnce("qevqevcom|3|" + bob));
    fromServer("qevqevcom|4|" + bob);
    EXPECT_TRUE(sentOnce("qevqevcom|7|" + bob));
    EXPECT_EQ(engineStarts, 0);
    EXPECT_FALSE(chat().wOPEN);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// The station whose request this one accepted accepts this one's request
// too: both would listen. The station with the lower address connects
// instead, whether the acceptance comes during its start or once it listens;
// the other goes on listening.
TEST_F(StationChatRequest, CrossedAcceptancesLeaveTheLowerAddressConnecting)
{
    const QByteArray higher = "10.213.13.7", lower = "10.0.0.9";
    ASSERT_LT(QHostAddress(me).toIPv4Address(), QHostAddress(QString::fromLatin1(higher)).toIPv4Address());
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + higher + ",Carol@" + lower;
    struct Case {
        const char* name;
        QByteArray peer;
        bool duringStart;
        bool connects;
    };
    const Case cases[] = {
        {"a higher address, during the start", higher, true, true},
        {"a higher address, once listening", higher, false, true},
        {"a lower address, during the start", lower, true, false},
        {"a lower address, once listening", lower, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.received.clear();
        boxes.shown.clear();
        const QByteArray accept = "qevqevcom|4|" + c.peer;
        if (c.duringStart)
            ASSERT_NO_FATAL_FAILURE(useEngineStandIn([&] { fromServer(accept); }));
        else
            ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
        boxes.answers = {BoxAnswer::Yes};
        fromServer("qevqevcom|1|" + c.peer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN; }, 15000));
        if (!c.duringStart) {
            ASSERT_TRUE(sentOnce(accept));
            fromServer(accept);
        }
        const QString name = c.peer == higher ? u"Bob"_s : u"Carol"_s;
        QStringList calls{u"started"_s, u"UseIP "_s + QString::fromLatin1(c.peer),
                          u"StartQEVtoQEV "_s + QString::fromLatin1(c.peer) + u' ' + name, u"StartListen"_s};
        if (c.connects)
            calls << u"StartConnect"_s;
        EXPECT_TRUE(QTest::qWaitFor([&] { return engineCalls() == calls; }, 5000))
            << engineCalls().join(u", "_s).toStdString();
        QTest::qWait(300);
        EXPECT_EQ(engineCalls(), calls);
        // A station that connects does not tell the listening one to connect.
        EXPECT_EQ(sent(accept), c.duringStart && c.connects ? 0 : 1);
        EXPECT_TRUE(chat().wOPEN);
        EXPECT_EQ(sent("qevqevcom|7|" + c.peer), 0);
        fromServer("qevqevcom|7|" + c.peer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN && !engineRunning(); }, 10000));
        EXPECT_TRUE(sentOnce("qevqevcom|7|" + c.peer));
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
}

// The peer's close while this station's engine starts, on either side of the
// chat, leaves the chat as it would have left a chat that is up: the engine
// goes, the peer hears that this side closed, and the station is free for the
// next chat. Another station's close changes nothing.
TEST_F(StationChatRequest, ThePeersCloseDuringAStartActsAsOnAChatThatIsUp)
{
    const QByteArray bob = "10.213.13.7", carol = "10.213.13.8";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob + ",Carol@" + carol;
    struct Side {
        const char* name;
        QString role;
        // Brings the chat with Bob to its start.
        std::function<void()> start;
    };
    const Side sides[] = {
        {"Bob asks and the user accepts", u"StartListen"_s, [&] {
             boxes.answers = {BoxAnswer::Yes};
             fromServer("qevqevcom|1|" + bob);
         }},
        {"the user asks Bob and he accepts", u"StartConnect"_s, [&] {
             ASSERT_NO_FATAL_FAILURE(askFor(QString::fromLatin1(bob)));
             ASSERT_TRUE(QTest::qWaitFor([&] { return sent("qevqevcom|1|" + bob) > 0; }, 10000));
             fromServer("qevqevcom|4|" + bob);
         }},
    };
    struct Closer {
        QByteArray from;
        bool closes;
    };
    const Closer closers[] = {{bob, true}, {carol, false}};
    for (const Side& side : sides) {
        for (const Closer& closer : closers) {
            for (const bool duringStart : {false, true}) {
                SCOPED_TRACE(std::string(side.name) + "; " + closer.from.toStdString() + " closes "
                             + (duringStart ? "during the start" : "once the chat is up"));
                server.received.clear();
                boxes.shown.clear();
                const QByteArray close = "qevqevcom|7|" + closer.from;
                if (duringStart) {
                    ASSERT_NO_FATAL_FAILURE(useEngineStandIn([&] { fromServer(close); }));
                    ASSERT_NO_FATAL_FAILURE(side.start());
                } else {
                    ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
                    ASSERT_NO_FATAL_FAILURE(side.start());
                    ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN; }, 15000));
                    EXPECT_EQ(engineCalls().value(3), side.role);
                    fromServer(close);
                }
                const bool up = !closer.closes;
                const auto left = [&] {
                    return chat().wOPEN == up && engineRunning() == up && sent("qevqevcom|7|" + bob) == (up ? 0 : 1);
                };
                EXPECT_TRUE(QTest::qWaitFor(left, 15000))
                    << "up " << chat().wOPEN << ", engine " << engineRunning() << ", closes sent "
                    << sent("qevqevcom|7|" + bob);
                // And it stays so: nothing comes up late, nothing more is sent.
                QTest::qWait(500);
                EXPECT_TRUE(left());
                EXPECT_FALSE(chat().starting());
                EXPECT_EQ(engineStarts, 1);
                EXPECT_EQ(sent("qevqevcom|7|" + carol), 0);
                EXPECT_EQ(sent("qevqevcom|3|" + bob), 0);
                for (const BoxRequest& b : boxes.shown)
                    EXPECT_EQ(b.title, u"Chat Request"_s) << b.text.toStdString();

                if (up) {
                    fromServer("qevqevcom|7|" + bob);
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] { return !chat().wOPEN && !engineRunning() && sent("qevqevcom|7|" + bob) == 1; }, 10000));
                }
            }
        }
    }
}

// A start whose engine hangs in its last call, after its load report counted
// the chat as up, fails: the user is told, the chat is not up, no engine stays,
// and the peer hears at once that this station closed, whichever side it was.
// The next start with the same peer is taken.
TEST_F(StationChatRequest, AStartWhoseLastCallFailsEndsTheChatAtBothStations)
{
    const QByteArray bob = "10.213.13.7";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob;
    struct Side {
        const char* name;
        QString role;
        QByteArray told;
        std::function<void()> start;
    };
    const Side sides[] = {
        {"Bob asks and the user accepts", u"StartListen"_s, "qevqevcom|7|" + bob, [&] {
             boxes.answers = {BoxAnswer::Yes};
             fromServer("qevqevcom|1|" + bob);
         }},
        {"the user asks Bob and he accepts", u"StartConnect"_s, "qevqevcom|7|" + bob, [&] {
             ASSERT_NO_FATAL_FAILURE(askFor(QString::fromLatin1(bob)));
             ASSERT_TRUE(QTest::qWaitFor([&] { return sent("qevqevcom|1|" + bob) > 0; }, 10000));
             fromServer("qevqevcom|4|" + bob);
         }},
    };
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        server.received.clear();
        boxes.shown.clear();
        qputenv("QEV_STANDIN_STALL", side.role.toLatin1());
        ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
        chat().host.callLimitMs = 500;
        ASSERT_NO_FATAL_FAILURE(side.start());
        const auto failedBox = [&] {
            for (const BoxRequest& b : boxes.shown)
                if (b.title == u"Failed"_s)
                    return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(failedBox, 15000));
        qunsetenv("QEV_STANDIN_STALL");
        chat().host.callLimitMs = AutomationHost().callLimitMs;
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_TRUE(boxes.shown.back().text.startsWith(u"Failed to start QEV to QEV Voice Chat!\r\nError# 440 - "_s))
            << boxes.shown.back().text.toStdString();
        EXPECT_EQ(engineCalls().value(3), side.role);
        EXPECT_TRUE(sentOnce(side.told));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !engineRunning(); }, 10000));
        // And it stays so: the load report leaves no chat counted as up.
        QTest::qWait(300);
        EXPECT_FALSE(chat().wOPEN);
        EXPECT_FALSE(chat().starting());
        EXPECT_EQ(chat().SZVC(), nullptr);
        EXPECT_EQ(sent("qevqevcom|4|" + bob), 0);
        EXPECT_EQ(sent("qevqevcom|7|" + bob) + sent("qevqevcom|3|" + bob), 1);

        // The next chat with Bob starts and ends as usual.
        ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
        ASSERT_NO_FATAL_FAILURE(side.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN; }, 15000));
        EXPECT_EQ(engineCalls().value(3), side.role);
        const int closes = sent("qevqevcom|7|" + bob);
        fromServer("qevqevcom|7|" + bob);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !chat().wOPEN && !engineRunning() && sent("qevqevcom|7|" + bob) == closes + 1; }, 10000));
    }
}

// An engine that ends without its closing report (here killed) ends the chat
// all the same: the peer hears so, and the user can ask for a chat again.
TEST_F(StationChatRequest, AnEngineThatEndsWithoutItsReportFreesTheChat)
{
    const QByteArray bob = "10.213.13.7";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob;
    ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
    boxes.answers = {BoxAnswer::Yes};
    fromServer("qevqevcom|1|" + bob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN && sent("qevqevcom|4|" + bob) == 1; }, 15000));

    ASSERT_EQ(::kill(pid_t(enginePid), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN; }, 10000));
    EXPECT_EQ(chat().SZVC(), nullptr);
    EXPECT_TRUE(sentOnce("qevqevcom|7|" + bob));
    ASSERT_EQ(boxes.shown.size(), 1u);

    // The user asks Bob; he accepts, and the chat starts.
    QFile::remove(engineLog);
    ASSERT_NO_FATAL_FAILURE(askFor(QString::fromLatin1(bob)));
    ASSERT_TRUE(sentOnce("qevqevcom|1|" + bob));
    fromServer("qevqevcom|4|" + bob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN; }, 15000));
    EXPECT_EQ(engineCalls(), (QStringList{u"started"_s, u"UseIP 10.213.13.7"_s, u"StartQEVtoQEV 10.213.13.7 Bob"_s,
                                          u"StartConnect"_s}));
    EXPECT_EQ(engineStarts, 2);
    EXPECT_EQ(boxes.shown.size(), 1u);
    fromServer("qevqevcom|7|" + bob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN && !engineRunning(); }, 10000));
}

// Relay messages the server wrote one after another and the station read
// in one piece are each handled: the acceptance behind a report starts the
// chat, and the reports of a chat that is up all reach its engine.
TEST_F(StationChatRequest, RelayMessagesReadTogetherAreEachHandled)
{
    const QByteArray bob = "10.213.13.7";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob;
    ASSERT_NO_FATAL_FAILURE(askWithStandIn(bob));
    fromServer("qevqevcom|6|" + bob + "qevqevcom|4|" + bob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN; }, 15000));
    fromServer("qevqevcom|5|" + bob + "qevqevcom|8|" + bob + "|5353qevqevcom|6|" + bob);
    const QStringList calls{u"started"_s,    u"UseIP 10.213.13.7"_s, u"StartQEVtoQEV 10.213.13.7 Bob"_s,
                            u"StartConnect"_s, u"SetRx"_s,             u"ChangePort 5353"_s,
                            u"SetTx"_s};
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineCalls() == calls; }, 5000))
        << engineCalls().join(u", "_s).toStdString();
    fromServer("qevqevcom|7|" + bob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN && !engineRunning(); }, 10000));
    EXPECT_TRUE(boxes.shown.empty());
}

// The user asked Bob; Bob asks too, and his acceptance of the user's request
// starts the chat while the user reads his question. The question no longer
// applies: a No does not end the chat the user asked for, and the user is
// told it is up; a Yes changes nothing. Bob hears no refusal either way.
TEST_F(StationChatRequest, AnAnswerToAQuestionAChatHasSettledIsNotDroppedInSilence)
{
    const QByteArray bob = "10.213.13.7";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob;
    for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
        SCOPED_TRACE(answer == BoxAnswer::No ? "the user says No" : "the user says Yes");
        server.received.clear();
        boxes.shown.clear();
        ASSERT_NO_FATAL_FAILURE(askWithStandIn(bob));
        boxes.answers = {answer};
        boxes.whileOpen = [&](const BoxRequest& box) {
            if (box.title != u"Chat Request"_s)
                return;
            boxes.whileOpen = {};
            fromServer("qevqevcom|4|" + bob);
            EXPECT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN; }, 15000));
        };
        fromServer("qevqevcom|1|" + bob);
        boxes.whileOpen = {};
        ASSERT_TRUE(chat().wOPEN);
        QStringList texts;
        for (const BoxRequest& b : boxes.shown)
            texts << b.title + u": "_s + b.text;
        QStringList expected{u"Chat Request: Voice Chat Request from Bob.  \r\n\r\nAccept Voice Chat?"_s};
        if (answer == BoxAnswer::No)
            expected << u"Chat Request: The Voice Chat with Bob has already started."_s;
        EXPECT_EQ(texts, expected);
        QTest::qWait(300);
        EXPECT_TRUE(chat().wOPEN);
        EXPECT_EQ(engineStarts, 1);
        EXPECT_EQ(engineCalls().value(3), u"StartConnect"_s);
        for (const QByteArray code : {"2", "3", "4", "7"})
            EXPECT_EQ(sent("qevqevcom|" + code + "|" + bob), 0) << code.toStdString();
        fromServer("qevqevcom|7|" + bob);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN && !engineRunning(); }, 10000));
        // Its close report is in before the next round counts anew.
        ASSERT_TRUE(sentOnce("qevqevcom|7|" + bob));
    }
}

// The station asked accepted, but its engine could not start: it says it
// closed. The user is told that it could not start the chat, not that it
// refused, and the request is over: a late acceptance starts nothing.
TEST_F(StationChatRequest, TheAskedStationThatCouldNotStartIsNamedSo)
{
    const QByteArray bob = "10.213.13.7";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob;
    ASSERT_NO_FATAL_FAILURE(askWithStandIn(bob));
    fromServer("qevqevcom|7|" + bob);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Connection Failed"_s);
    EXPECT_EQ(boxes.shown[0].text, u"Bob could not start the Voice Chat."_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Information);
    // Said once: the same word again is about no request.
    fromServer("qevqevcom|7|" + bob);
    fromServer("qevqevcom|4|" + bob);
    EXPECT_TRUE(sentOnce("qevqevcom|7|" + bob));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(engineStarts, 0);
    EXPECT_FALSE(chat().wOPEN);
}

// A chat this station listens in whose peer's engine never connects (the
// peer lost its link, or never heard the acceptance) ends when the time the
// connecting engine tries is up: the engine closes, the peer is told, and the
// user hears why. A chat whose line is up goes on.
TEST_F(StationChatRequest, AListeningChatNoEngineConnectsToEnds)
{
    const QByteArray bob = "10.213.13.7";
    server.stationList = "Me@" + me.toLatin1() + ",Bob@" + bob;
    EXPECT_EQ(chat().ListenWatchTIM.interval(), 40000);
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "Bob's engine connected" : "no engine connected");
        server.received.clear();
        boxes.shown.clear();
        ASSERT_NO_FATAL_FAILURE(useEngineStandIn());
        qint64 asked = -1;
        QString askedPeer;
        chat().engineLinked = [&](qint64 pid, const QString& peer) {
            asked = pid;
            askedPeer = peer;
            return linked;
        };
        chat().ListenWatchTIM.setInterval(1500);
        boxes.answers = {BoxAnswer::Yes};
        fromServer("qevqevcom|1|" + bob);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat().wOPEN && sent("qevqevcom|4|" + bob) == 1; }, 15000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked >= 0; }, 10000));
        EXPECT_EQ(asked, enginePid);
        EXPECT_EQ(askedPeer, QString::fromLatin1(bob));
        if (linked) {
            QTest::qWait(500);
            EXPECT_TRUE(chat().wOPEN);
            EXPECT_TRUE(engineRunning());
            EXPECT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(sent("qevqevcom|7|" + bob), 0);
            fromServer("qevqevcom|7|" + bob);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat().wOPEN && !engineRunning(); }, 10000));
        EXPECT_TRUE(sentOnce("qevqevcom|7|" + bob));
        ASSERT_EQ(boxes.shown.size(), linked ? 1u : 2u);
        if (!linked) {
            EXPECT_EQ(boxes.shown[1].title, u"Voice Chat"_s);
            EXPECT_EQ(boxes.shown[1].text, u"Bob did not connect to the Voice Chat."_s);
            EXPECT_TRUE(engineCalls().contains(u"CloseZVC"_s));
        }
        chat().ListenWatchTIM.setInterval(40000);
    }
}

} // namespace
} // namespace qev
