// The chat with the server operator, from the station's request button and
// the server's answers to the outside program, here a stand-in of the test's.
#include "audio/AudioStation.h"
#include "audio/RelayServer.h"

#include "audio/ServerVoiceChat.h"
#include "shell/ProcessControl.h"
#include "shell/MainMenus.h"
#include "support/PrivateStandIn.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using test::RelayServer;

const QString kService = u"vorn.Qevarin.QevTestOperatorChat"_s;

class OperatorChat : public test::AudioStation {
protected:
    // One copy for the whole run, under the run's own name.
    static test::PrivateStandIn& standIn()
    {
        static test::PrivateStandIn copy(QStringLiteral(QEV_STANDIN_DIR "/qev_test_operator_chat"));
        return copy;
    }
    const QString kProgram = standIn().name();
    RelayServer server;
    // The station's address as the server sees it.
    QString station;
    QString logPath;
    // What the server had received when the station stood on the NOC view.
    qsizetype joined = 0;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(test::AudioStation::SetUp());
        ASSERT_TRUE(standIn().ready());
        logPath = work + u"/../operator-chat.log"_s;
        QFile::remove(logPath);
        qputenv("QEV_STANDIN_LOG", logPath.toLocal8Bit());
        qputenv("QEV_STANDIN_SERVICE", kService.toLatin1());
        ServerVoiceChat& c = chat();
        c.engineClass.program = kProgram;
        c.engineClass.service = kService;

        ASSERT_TRUE(server.listen(test::FakeServer::address(), test::FakeServer::defaultPort));
        client->WS1.connectToHost(test::FakeServer::address(), test::FakeServer::defaultPort);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
        station = QHostAddress(client->WS1.localAddress().toIPv4Address()).toString();
        ShellState& s = client->shell;
        s.IsConnected = true;
        s.HasConnected = true;
        NetAdapter adapter;
        adapter.IPAddress = station;
        s.SelectedAdapter = adapter;
        // What the connect dialog does once the link is up; the server then
        // gives full access with the NOC view, and the user opens that view,
        // which shows the request button.
        station_().join.hooks.enableViewButtons();
        ASSERT_TRUE(server.sendTo(station, "PERMCHNG7"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station_().views.buttons.Command24->isVisible(); }, 10000));
        ASSERT_EQ(s.AccessLevel, 4);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"Access Info"_s);
        boxes.shown.clear();
        station_().views.buttons.Command24->click();
        ASSERT_EQ(s.CurrentTab, 4);
        ASSERT_TRUE(button().isVisible());
        ASSERT_TRUE(button().isEnabled());
        // The view asks for its log.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.countStarting("REQNOC") == 1; }, 10000));
        joined = server.received.size();
    }

    void TearDown() override
    {
        // No stand-in outlives its test.
        ProcFsProcessControl(boxes).KillProcessByName(kProgram + u".exe"_s, true);
        test::AudioStation::TearDown();
    }

    ServerVoiceChat& chat() { return station_().voiceChats.serverChat; }
    Station& station_() { return *test::AudioStation::station; }
    FeatureState& state() { return station_().features.state; }
    QPushButton& button() { return *station_().views.centre.VoiceChatREQ_Button; }

    QStringList log() const
    {
        QFile f(logPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    bool standInRunning() { return ProcFsProcessControl(boxes).IsProcessRunning(kProgram + u".exe"_s); }

    // The server's message, once the station has read it (however long a
    // loaded machine takes) and the messages it read have been handed on.
    void fromServer(const QByteArray& message)
    {
        ASSERT_TRUE(server.sendTo(station, message));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return server.deliveredTo(station) && test::unreadBytes(client->WS1) == 0; }, 10000));
        QTest::qWait(100);
    }
    bool got(const QByteArray& message, int times = 1)
    {
        return QTest::qWaitFor([&] { return server.count(station, message) == times; }, 10000);
    }
    // Raises an event of the stand-in as its user would.
    void raise(const QString& event) { ASSERT_NO_FATAL_FAILURE(callStandIn(u"Raise"_s, {event})); }
    void callStandIn(const QString& member, const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, u"/Vantrel"_s, u"vorn.Qevarin.Vantrel"_s, member);
        m.setArguments(args);
        ASSERT_EQ(QDBusConnection::sessionBus().call(m).type(), QDBusMessage::ReplyMessage);
    }
    void ask()
    {
        button().click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.countStarting("REQVC") > 0; }, 10000));
        ASSERT_NE(chat().waitingForm(), nullptr);
        EXPECT_TRUE(state().WaitingForVC);
    }
    // The process id of the program the station started last.
    qint64 programPid = 0;
    // The program is started as the station starts it, after `during` has
    // run while the first start is under way; counts the starts.
    void onProgramStart(int& starts, std::function<void()> during = {})
    {
        chat().host.start = [this, &starts, during](const QString& program, QString& reason) {
            if (++starts == 1 && during)
                during();
            if (QProcess::startDetached(QStandardPaths::findExecutable(program), {}, {}, &programPid))
                return programPid;
            reason = u"not started"_s;
            return qint64(0);
        };
    }
    // The waiting window, closed inside the start's waits, is freed once
    // the event loop runs again after them.
    bool waitingFormGone()
    {
        return QTest::qWaitFor([&] { return chat().waitingForm() == nullptr; }, 10000);
    }
    void startedAndUp()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().VC.wOPEN; }, 10000)) << boxes.shown.size();
        EXPECT_EQ(log(), (QStringList{u"started"_s, u"UseIP "_s + test::FakeServer::address().toString(),
                                      u"StartLocal "_s + station}));
    }
};

TEST_F(OperatorChat, DeniedShowsDeniedForTwoSecondsAndCancelTellsTheServer)
{
    ASSERT_NO_FATAL_FAILURE(ask());
    WaitingFORM* w = chat().waitingForm();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Label1->text(), u"Waiting for"_s);
    // The dot bounces between its two edges.
    QTest::qWait(1500);
    EXPECT_GE(w->dotLeft(), 120);
    EXPECT_LE(w->dotLeft(), 1380);
    // Shown for two seconds from the answer: a loaded machine runs the
    // timer late, never early.
    QElapsedTimer denied;
    denied.start();
    fromServer("VCDenied");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->DeniedLabel->isVisible(); }, 10000));
    EXPECT_FALSE(w->DT->isVisible());
    EXPECT_EQ(w->Timer2.interval(), 2000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat().waitingForm() == nullptr; }, 10000));
    EXPECT_GE(denied.elapsed(), 1900);
    EXPECT_FALSE(state().WaitingForVC);

    // Asked again and cancelled: the server hears of it, a late accept starts nothing.
    ASSERT_NO_FATAL_FAILURE(ask());
    chat().waitingForm()->Command1->click();
    EXPECT_FALSE(state().WaitingForVC);
    EXPECT_TRUE(got("VCRCancled"));
    fromServer("VCACCEPTED");
    fromServer("VCDenied");
    QTest::qWait(300);
    EXPECT_TRUE(log().isEmpty());
    EXPECT_FALSE(state().VC.wOPEN);
    EXPECT_EQ(server.countStarting("REQVC"), 2);
}

TEST_F(OperatorChat, AcceptedChatRelaysTalkBothWaysAndARecordingClosesIt)
{
    // The live stream is on: the chat takes its place.
    {
        const QSignalBlocker quiet(station_().views.player.Check4);
        station_().views.player.Check4->setChecked(true);
    }
    ASSERT_NO_FATAL_FAILURE(ask());
    fromServer("VCACCEPTED");
    ASSERT_NO_FATAL_FAILURE(startedAndUp());
    EXPECT_TRUE(waitingFormGone());
    EXPECT_FALSE(station_().views.player.Check4->isChecked());

    fromServer("SSTxing");
    fromServer("SSRxing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().size() == 5; }, 10000));
    EXPECT_EQ(log().mid(3), (QStringList{u"SetRemoteTx"_s, u"SetRemoteRx"_s}));
    ASSERT_NO_FATAL_FAILURE(raise(u"SendSSTXing"_s));
    EXPECT_TRUE(got("SSTxing"));
    ASSERT_NO_FATAL_FAILURE(raise(u"SendSSRXing"_s));
    EXPECT_TRUE(got("SSRxing"));
    // The server opening a chat while one is up changes nothing.
    fromServer("StartVoiceChat");
    EXPECT_EQ(log().size(), 5);

    fromServer("RecordingSTAT1");
    EXPECT_TRUE(state().VC.RecordingOn);
    EXPECT_FALSE(button().isEnabled());
    EXPECT_TRUE(got("VCClosedUp"));
    EXPECT_FALSE(state().VC.wOPEN);
    EXPECT_EQ(log().last(), u"CloseVC"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !standInRunning(); }, 10000));
    fromServer("RecordingSTAT0");
    EXPECT_FALSE(state().VC.RecordingOn);
    EXPECT_TRUE(button().isEnabled());
    // Talk reports with no chat up reach no program.
    fromServer("SSTxing");
    EXPECT_EQ(log().size(), 6);
    EXPECT_TRUE(boxes.shown.empty());
}

// The request button stays enabled while the chat runs: the user asks again
// and the operator accepts. The chat that is up goes on with the same
// program, which still carries the talk.
TEST_F(OperatorChat, ARequestAcceptedWhileTheChatIsUpLeavesItRunning)
{
    ASSERT_NO_FATAL_FAILURE(ask());
    fromServer("VCACCEPTED");
    ASSERT_NO_FATAL_FAILURE(startedAndUp());
    EXPECT_TRUE(waitingFormGone());
    ASSERT_NE(chat().MZVC(), nullptr);
    const QString program = chat().MZVC()->owner();

    ASSERT_NO_FATAL_FAILURE(ask());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.countStarting("REQVC") == 2; }, 10000));
    fromServer("VCACCEPTED");
    EXPECT_TRUE(waitingFormGone());
    fromServer("SSTxing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().size() >= 4; }, 10000));
    EXPECT_EQ(log(), (QStringList{u"started"_s, u"UseIP "_s + test::FakeServer::address().toString(),
                                  u"StartLocal "_s + station, u"SetRemoteTx"_s}));
    EXPECT_TRUE(state().VC.wOPEN);
    ASSERT_NE(chat().MZVC(), nullptr);
    EXPECT_EQ(chat().MZVC()->owner(), program);
    EXPECT_TRUE(standInRunning());
    EXPECT_EQ(server.count(station, "VCClosedUp"), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OperatorChat, TheServerOpensAChatAndADeadProgramEndsItCleanly)
{
    ASSERT_NO_FATAL_FAILURE(ask());
    fromServer("StartVoiceChat");
    ASSERT_NO_FATAL_FAILURE(startedAndUp());
    EXPECT_TRUE(waitingFormGone());

    // The server closes it: the program closes and says so, and the client tells the server.
    fromServer("VCClosedUp");
    EXPECT_TRUE(got("VCClosedUp"));
    EXPECT_FALSE(state().VC.wOPEN);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !standInRunning(); }, 10000));

    // Opened again, then the program dies: the next report finds it gone.
    QFile::remove(logPath);
    fromServer("StartVoiceChat");
    ASSERT_NO_FATAL_FAILURE(startedAndUp());
    ProcFsProcessControl(boxes).KillProcessByName(kProgram + u".exe"_s, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !standInRunning(); }, 10000));
    fromServer("SSTxing");
    EXPECT_FALSE(state().VC.wOPEN);
    EXPECT_EQ(chat().MZVC(), nullptr);
    EXPECT_TRUE(got("VCClosedUp", 2));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OperatorChat, AStartThatFailsHalfWayEndsItsProgramAndTheNextStartIsTaken)
{
    // The program reports its load, then hangs in the start call.
    qputenv("QEV_STANDIN_STALL", "StartLocal");
    chat().host.callLimitMs = 500;
    fromServer("StartVoiceChat");
    qunsetenv("QEV_STANDIN_STALL");
    chat().host.callLimitMs = AutomationHost().callLimitMs;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Failed"_s);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(u"Failed to start Voice Chat!\r\nError# 440 - "_s));
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !standInRunning(); }, 10000)) << "no window of it stays";
    // Its load report leaves no chat counted as up.
    QTest::qWait(200);
    EXPECT_FALSE(state().VC.wOPEN);
    EXPECT_EQ(chat().MZVC(), nullptr);
    // The server hears the chat it opened is closed, once.
    EXPECT_TRUE(got("VCClosedUp"));
    EXPECT_EQ(server.received.size(), joined + 1);

    // The server's next start is taken at once.
    QFile::remove(logPath);
    fromServer("StartVoiceChat");
    ASSERT_NO_FATAL_FAILURE(startedAndUp());
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// A program that cannot be started, or that ends before it answers, fails
// the start at once (not at the time limit of its arrival); the server,
// which opened the chat, hears that it is closed.
TEST_F(OperatorChat, AProgramThatCannotBeStartedOrEndsBeforeItAnswersIsReported)
{
    QElapsedTimer sinceStart;
    struct Case {
        const char* name;
        std::function<qint64(const QString&, QString&)> start;
    };
    const Case cases[] = {
        {"it cannot be started", [&](const QString&, QString& reason) {
             sinceStart.start();
             reason = u"not found"_s;
             return qint64(0);
         }},
        {"it ends before it answers", [&](const QString& program, QString& reason) {
             sinceStart.start();
             if (!QProcess::startDetached(QStandardPaths::findExecutable(program), {}, {}, &programPid)) {
                 reason = u"not started"_s;
                 return qint64(0);
             }
             // Ended before it can take its name: on a loaded machine a kill
             // from the event loop may come only once it has.
             ::kill(pid_t(programPid), SIGKILL);
             return programPid;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        const int closed = server.count(station, "VCClosedUp");
        qint64 reportedAfter = -1;
        boxes.whileOpen = [&](const BoxRequest&) { reportedAfter = sinceStart.elapsed(); };
        chat().host.start = c.start;
        fromServer("StartVoiceChat");
        ASSERT_TRUE(QTest::qWaitFor([&] { return reportedAfter >= 0; }, 20000));
        boxes.whileOpen = {};
        chat().host.start = nullptr;
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"Failed"_s);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(u"Failed to start Voice Chat!\r\nError# 429 - "_s))
            << boxes.shown[0].text.toStdString();
        EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
        EXPECT_LT(reportedAfter, 3000) << "the start waited for a program that had ended";
        EXPECT_FALSE(state().VC.wOPEN);
        EXPECT_FALSE(chat().starting());
        EXPECT_TRUE(got("VCClosedUp", closed + 1));
    }
}

TEST_F(OperatorChat, AStartAskedForDuringAStartIsNotRunOnTopOfIt)
{
    struct Case {
        const char* name;
        std::function<void()> during;
    };
    const Case cases[] = {
        {"the server opens the chat again", [this] { fromServer("StartVoiceChat"); }},
        {"the user asks and the operator accepts", [this] {
             button().click();
             fromServer("VCACCEPTED");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logPath);
        int starts = 0;
        onProgramStart(starts, c.during);
        fromServer("StartVoiceChat");
        ASSERT_NO_FATAL_FAILURE(startedAndUp());
        QTest::qWait(300);
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(log().size(), 3) << log().join(u", "_s).toStdString();
        EXPECT_TRUE(waitingFormGone());
        EXPECT_TRUE(boxes.shown.empty());
        fromServer("VCClosedUp");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state().VC.wOPEN && !standInRunning(); }, 10000));
        chat().host.start = nullptr;
    }
}

TEST_F(OperatorChat, ExitDuringAStartLeavesNoProgramRunning)
{
    int starts = 0;
    onProgramStart(starts, [this] {
        QTimer::singleShot(0, client, [this] { client->Main().menus.mnuExit->trigger(); });
    });
    boxes.answers = {BoxAnswer::Yes};
    fromServer("StartVoiceChat");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->hasEnded(); }, 10000));
    EXPECT_EQ(starts, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !standInRunning(); }, 5000));
    QTest::qWait(1000);
    EXPECT_FALSE(standInRunning());
    // It was ended before it was driven.
    EXPECT_FALSE(log().contains(u"StartLocal "_s + station));
    EXPECT_FALSE(state().VC.wOPEN);
    ASSERT_EQ(boxes.shown.size(), 1u) << "no failure is reported after the end";
    EXPECT_EQ(boxes.shown[0].title, u"Disconnect from Server"_s);
}

// What the server says while the program starts leaves the chat as it would
// have left a chat that is up: a close or a recording ends it and the server
// hears that it closed; anything else lets it come up.
TEST_F(OperatorChat, WhatTheServerSaysDuringAStartActsAsOnAChatThatIsUp)
{
    struct Outcome {
        bool up = false;
        bool running = false;
        bool recording = false;
        bool requestEnabled = false;
        int closedSent = 0;
        bool operator==(const Outcome&) const = default;
    };
    struct Case {
        QByteArray message;
        Outcome left;
    };
    const Case cases[] = {
        {"VCClosedUp", {false, false, false, true, 1}},
        {"RecordingSTAT1", {false, false, true, false, 1}},
        {"RecordingSTAT0", {true, true, false, true, 0}},
    };
    enum class Moment { ChatUp, DuringTheStart, InsideTheAcceptance };
    const std::pair<Moment, const char*> moments[] = {
        {Moment::ChatUp, " on a chat that is up"},
        {Moment::DuringTheStart, " during the start"},
        // Joined to the operator's acceptance, so it is read while the
        // waiting window goes, before the program starts.
        {Moment::InsideTheAcceptance, " inside the acceptance"},
    };
    for (const Case& c : cases) {
        for (const auto& [moment, momentName] : moments) {
            SCOPED_TRACE(c.message.toStdString() + momentName);
            QFile::remove(logPath);
            const int closedBefore = server.count(station, "VCClosedUp");
            const auto now = [&] {
                return Outcome{state().VC.wOPEN, standInRunning(), state().VC.RecordingOn, button().isEnabled(),
                               server.count(station, "VCClosedUp") - closedBefore};
            };
            int starts = 0;
            if (moment == Moment::DuringTheStart) {
                onProgramStart(starts, [&] { fromServer(c.message); });
                fromServer("StartVoiceChat");
            } else if (moment == Moment::InsideTheAcceptance) {
                onProgramStart(starts);
                ASSERT_NO_FATAL_FAILURE(ask());
                fromServer("VCACCEPTED" + c.message);
            } else {
                onProgramStart(starts);
                fromServer("StartVoiceChat");
                ASSERT_NO_FATAL_FAILURE(startedAndUp());
                fromServer(c.message);
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return now() == c.left; }, 10000));
            // And it stays so: no chat comes up late, nothing more is sent.
            QTest::qWait(500);
            const Outcome left = now();
            EXPECT_EQ(left.up, c.left.up);
            EXPECT_EQ(left.running, c.left.running);
            EXPECT_EQ(left.recording, c.left.recording);
            EXPECT_EQ(left.requestEnabled, c.left.requestEnabled);
            EXPECT_EQ(left.closedSent, c.left.closedSent);
            // Closed before it started, the program is not started at all.
            EXPECT_EQ(starts, moment == Moment::InsideTheAcceptance && !c.left.up ? 0 : 1);
            EXPECT_TRUE(waitingFormGone());
            EXPECT_EQ(chat().MZVC() != nullptr, c.left.up);
            EXPECT_TRUE(boxes.shown.empty());

            // Back to no chat and no recording for the next case.
            chat().host.start = nullptr;
            if (state().VC.wOPEN) {
                fromServer("VCClosedUp");
                EXPECT_TRUE(got("VCClosedUp", closedBefore + 1));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !state().VC.wOPEN && !standInRunning(); }, 10000));
            fromServer("RecordingSTAT0");
        }
    }
}

// However its program ends, without the report it gives when it closes, the
// chat is over: the server hears so, and the next request starts a chat.
TEST_F(OperatorChat, AProgramThatEndsWithoutItsReportFreesTheChat)
{
    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"its process is killed", [this] { ASSERT_EQ(::kill(pid_t(programPid), SIGKILL), 0); }},
        {"it leaves its bus name", [this] { ASSERT_NO_FATAL_FAILURE(callStandIn(u"LeaveBus"_s)); }},
    };
    struct Request {
        const char* name;
        std::function<void()> start;
    };
    const Request requests[] = {
        {"the operator accepts a request", [this] {
             ASSERT_NO_FATAL_FAILURE(ask());
             fromServer("VCACCEPTED");
         }},
        {"the server opens a chat", [this] { fromServer("StartVoiceChat"); }},
    };
    for (const Ending& ending : endings) {
        for (const Request& request : requests) {
            SCOPED_TRACE(std::string(ending.name) + ", then " + request.name);
            QFile::remove(logPath);
            int starts = 0;
            onProgramStart(starts);
            fromServer("StartVoiceChat");
            ASSERT_NO_FATAL_FAILURE(startedAndUp());
            const int closedBefore = server.count(station, "VCClosedUp");

            ASSERT_NO_FATAL_FAILURE(ending.end());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !state().VC.wOPEN; }, 10000));
            EXPECT_EQ(chat().MZVC(), nullptr);
            EXPECT_TRUE(got("VCClosedUp", closedBefore + 1));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !standInRunning(); }, 10000)) << "no program is left behind";
            EXPECT_TRUE(boxes.shown.empty());

            QFile::remove(logPath);
            ASSERT_NO_FATAL_FAILURE(request.start());
            ASSERT_NO_FATAL_FAILURE(startedAndUp());
            EXPECT_EQ(starts, 2);
            EXPECT_TRUE(boxes.shown.empty());
            fromServer("VCClosedUp");
            EXPECT_TRUE(got("VCClosedUp", closedBefore + 2));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !state().VC.wOPEN && !standInRunning(); }, 10000));
            chat().host.start = nullptr;
        }
    }
}

} // namespace
} // namespace qev
