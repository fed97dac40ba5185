// One station's side of asking for and being asked for a chat with another
// station, against a server that relays and answers the station list.
#include "audio/AudioStation.h"
#include "audio/RelayServer.h"

#include "audio/StationVoiceChat.h"

#include <QPushButton>
#include <QTextEdit>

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

    StationVoiceChat& chat() { return station->voiceChats.stationChat; }
    QPushButton& button() { return *station->views.centre.VoiceChatREQ_Button; }

    void clickButton() { button().click(); }
    // The server's message, once the station has read it (however long a
    // loaded machine takes) and the messages it read have been handed on.
    void fromServer(const QByteArray& message)
    {
        ASSERT_TRUE(server.sendTo(me, message));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return server.deliveredTo(me) && test::unreadBytes(client->WS1) == 0; }, 10000));
        QTest::qWait(150);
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
    // told no rather than left connecting to nothing.
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::Yes};
    fromServer("qevqevcom|1|10.213.13.7");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"Voice Chat Request from Bob.  \r\n\r\nAccept Voice Chat?"_s);
    EXPECT_EQ(boxes.shown[1].title, u"Failed"_s);
    EXPECT_TRUE(boxes.shown[1].text.startsWith(u"Failed to start QEV to QEV Voice Chat!\r\nError# 429 - "_s))
        << boxes.shown[1].text.toStdString();
    EXPECT_EQ(boxes.shown[1].icon, BoxIcon::Critical);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count(me, "qevqevcom|3|10.213.13.7") == 1; }, 10000));
    EXPECT_EQ(server.count(me, "qevqevcom|4|10.213.13.7"), 0);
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

} // namespace
} // namespace qev
