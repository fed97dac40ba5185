#include "ProtocolFixture.h"

#include "platform/PacedSocketWriter.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

using SendLayerTest = ProtocolFixture;
using Line = SendLayer::Line;

TEST_F(SendLayerTest, RequestIdsRunFrom064ToFFEAndStartAgain)
{
    EXPECT_EQ(sender().GetReqID(), "064");
    EXPECT_EQ(sender().GetReqID(), "065");
    EXPECT_EQ(sender().GetReqID(), "066");
    QByteArray last;
    // 3994 ids after "064" ... the series holds 3995 values.
    for (int i = 3; i < 3995; ++i)
        last = sender().GetReqID();
    EXPECT_EQ(last, "FFE");
    EXPECT_EQ(sender().GetReqID(), "064");
    EXPECT_EQ(sender().GetReqID(), "065");

    // Ids of two, one and three hex digits are all three characters wide.
    state().ReqIDCounter = 254;
    EXPECT_EQ(sender().GetReqID(), "0FF");
    EXPECT_EQ(sender().GetReqID(), "100");
    // A counter that was never used, or is out of its range, starts the series.
    for (std::int32_t odd : {0, 49, -7, 4094, 100000}) {
        state().ReqIDCounter = odd;
        EXPECT_EQ(sender().GetReqID(), "064") << odd;
    }
}

TEST_F(SendLayerTest, FirstIdOnTheWireIs065AfterStartUpDrawsOne)
{
    FakeServer server;
    server.script().expect("DATAREQ065").expect("QEVARINVERSION?066");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());

    ASSERT_TRUE(client->hooks.discardFirstRequestId);
    client->hooks.discardFirstRequestId();
    EXPECT_TRUE(sender().sendRequest("DATAREQ"));
    // The server reads the first before the second is written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1 && server.connection(0).reads.size() == 1; }, 5000));
    EXPECT_TRUE(sender().sendRequest(kVersionGreeting.toByteArray()));
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
}

// A server that reads slowly, in a thread of its own: busy with other work,
// it takes what has arrived only `lagMs` after it arrived, and each read is
// one message to it.
class SlowReadingServer {
public:
    SlowReadingServer(quint16 port, int lagMs)
        : lagMs_(lagMs)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(FakeServer::address().toIPv4Address());
        listening_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(listener_, 1) == 0;
        if (listening_)
            thread_ = std::thread([this] { serve(); });
    }
    ~SlowReadingServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }

    bool listening() const { return listening_; }
    QList<QByteArray> reads() const
    {
        const std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    // Waits for the descriptor to become readable, a tenth of a second at a
    // time, until the test ends.
    bool readable(int fd) const
    {
        pollfd p{fd, POLLIN, 0};
        while (!stop_)
            if (::poll(&p, 1, 100) > 0)
                return true;
        return false;
    }

    void serve()
    {
        if (!readable(listener_))
            return;
        const int link = ::accept(listener_, nullptr, nullptr);
        char buffer[65536];
        while (link >= 0 && readable(link)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(lagMs_));
            const ssize_t got = ::recv(link, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            const std::lock_guard lock(mutex_);
            reads_.append(QByteArray(buffer, got));
        }
        if (link >= 0)
            ::close(link);
    }

    int lagMs_;
    int listener_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    QList<QByteArray> reads_;
};

// Messages sent by one handler, as the join sends "NEWAREEDITING" and the
// data load request, leave one write each, in order, a gap apart, so that a
// server that reads promptly reads each alone; a message dropped during a
// block upload stays dropped, and the send-complete flag waits for the last
// of them. The gaps are the client's own, where it writes: how soon a slow
// reader reads them (on a busy machine, late enough to find several) is not
// the client's to decide.
TEST_F(SendLayerTest, QuickMessagesLeaveOneWriteEachAGapApart)
{
    SlowReadingServer server(5291, PacedSocketWriter::kGapMs / 4);
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(connectTo(5291));
    struct Write {
        qint64 atNs;
        qint64 bytes;
    };
    QList<Write> writes;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&client->WS1, &QTcpSocket::bytesWritten, &client->WS1,
                     [&](qint64 bytes) { writes.append({clock.nsecsElapsed(), bytes}); });

    EXPECT_TRUE(sender().SocSND("NEWAREEDITING"));
    EXPECT_TRUE(sender().SocSND("DATAREQ066"));
    EXPECT_TRUE(sender().sendRequest("REQGLOBALS"));
    state().SendDoneFlag = false;
    EXPECT_TRUE(sender().SocSND("ADCOMMafter the upload"));
    // Whatever the writer still holds (a busy machine may have held this
    // test up long enough for some to leave at once) is not sent yet.
    if (sender().writer().pending() > 0)
        EXPECT_FALSE(state().SendDoneFlag) << "messages are still waiting their turn";

    const QList<QByteArray> expected{"NEWAREEDITING", "DATAREQ066", "REQGLOBALS064", "ADCOMMafter the upload"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().SendDoneFlag; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.reads().join().size() >= expected.join().size(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(server.reads().join(), expected.join());
    ASSERT_EQ(writes.size(), expected.size()) << "one write per message";
    for (qsizetype i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].bytes, expected[i].size()) << i;
    // The writer counts its gap in whole milliseconds.
    for (qsizetype i = 1; i < writes.size(); ++i)
        EXPECT_GE(writes[i].atNs - writes[i - 1].atNs, (PacedSocketWriter::kGapMs - 1) * 1000000LL)
            << "the gap before " << expected[i].constData();
}

// A message after a quiet moment is handed to the network by its own write
// before the sender returns: the peer can read it without the client's event
// loop running.
TEST_F(SendLayerTest, EachMessageIsOneWriteFlushedAtOnce)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(FakeServer::address(), 5290)) << listener.errorString().toStdString();
    ASSERT_TRUE(connectTo(5290));
    ASSERT_TRUE(listener.hasPendingConnections() || listener.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> peer(listener.nextPendingConnection());
    ASSERT_TRUE(peer);

    const QList<QByteArray> messages{"REQLOG065", QByteArray("ADCOMM\x00\x80\xFF\xFA end", 15), "NOCNOTE"};
    for (const QByteArray& message : messages) {
        QTest::qWait(PacedSocketWriter::kGapMs + 5);
        state().SendDoneFlag = false;
        ASSERT_TRUE(sender().SocSND(message));
        ASSERT_TRUE(peer->waitForReadyRead(10000)) << printable(message).toStdString();
        EXPECT_EQ(peer->readAll(), message);
        EXPECT_TRUE(QTest::qWaitFor([&] { return state().SendDoneFlag; }, 10000));
    }
    EXPECT_EQ(client->WS1.socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

TEST_F(SendLayerTest, LoggedSendsWriteTheirLineWithTheWireId)
{
    logToDesktop();
    FakeServer server;
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    client->hooks.discardFirstRequestId();

    EXPECT_TRUE(sender().SocSNDLogged("ADCOMMHello team"));
    EXPECT_TRUE(sender().sendRequest("REQGLOBALS", Line::SendSpaced));
    EXPECT_TRUE(sender().sendRequest("REQNPP", Line::Send));
    EXPECT_TRUE(sender().sendRequest("REQTXTPREFS", Line::None));
    EXPECT_TRUE(sender().sendRequest("REQHOTKEYS", Line::ResendSpaced));
    EXPECT_TRUE(sender().SocSND("DATAREQ"));

    const QByteArray wire = "ADCOMMHello teamREQGLOBALS065REQNPP066REQTXTPREFS067REQHOTKEYS068DATAREQ";
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return server.connectionCount() == 1 && server.connection(0).received.size() >= wire.size();
    }, 5000));
    EXPECT_EQ(server.connection(0).received, wire);
    EXPECT_EQ(logRecords(), (QList<QByteArray>{" -:- SEND: [ADCOMMHello team]", " -:- SEND: [REQGLOBALS 065]",
                                               " -:- SEND: [REQNPP066]", " -:- RESEND: [REQHOTKEYS 068]"}));
    EXPECT_EQ(boxes.beeps, 0);
}

// An upload holds the link from its first word to its end: whatever else is
// sent meanwhile, logged or not, waits behind it and follows it in order.
TEST_F(SendLayerTest, AnUploadHoldsEveryOtherMessageUntilItsEnd)
{
    logToDesktop();
    FakeServer server;
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 5000));
    const QByteArray& received = server.connection(0).received;

    std::optional<PacedSocketWriter::Unit> unit = sender().writer().openUnit();
    ASSERT_TRUE(unit);
    EXPECT_TRUE(sender().uploadUnderWay());
    EXPECT_TRUE(unit->write("RECIVEMRF"));
    EXPECT_TRUE(sender().SocSNDLogged("NOCNOTEheld"));
    EXPECT_TRUE(sender().SocSND("NOEDIT"));
    EXPECT_FALSE(sender().writer().openUnit()) << "one upload at a time";
    EXPECT_TRUE(unit->write("4096QB"));
    EXPECT_TRUE(unit->write("ENDMRF"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 21; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(received, "RECIVEMRF4096QBENDMRF");

    unit.reset();
    EXPECT_FALSE(sender().uploadUnderWay());
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() >= 38; }, 5000));
    EXPECT_EQ(received, "RECIVEMRF4096QBENDMRFNOCNOTEheldNOEDIT");
    EXPECT_EQ(logRecords(), QList<QByteArray>{" -:- SEND: [NOCNOTEheld]"});
}

// The server withdraws editing while an upload holds the link: the lock's
// keep-alive that waited behind the upload is given up, though the level's
// message itself is handled only after the upload; the rest follows it.
TEST_F(SendLayerTest, EditingWorkHeldBehindAnUploadFollowsTheLevelTheServerSentMeanwhile)
{
    FakeServer server;
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 5000));
    const QByteArray& received = server.connection(0).received;
    client->shell.AccessLevel = 3;

    std::optional<PacedSocketWriter::Unit> unit = sender().writer().openUnit();
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->write("RECIVEATT"));
    EXPECT_TRUE(sender().SocSND("NOEDIT"));
    bool lost = false;
    sender().whenLost(client.get(), [&] { lost = true; });
    EXPECT_TRUE(sender().SocSND("ADCOMMheld"));
    server.sendNow(0, "PERMCHNG2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !protocol->editing.allowed(); }, 5000));
    EXPECT_EQ(client->shell.AccessLevel, 3) << "handled after the upload";
    EXPECT_TRUE(unit->write("ENDATT"));
    unit.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 25; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost && client->shell.AccessLevel == 2; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(received, "RECIVEATTENDATTADCOMMheld");
}

// A request whose answer is waited for cannot go out while an upload holds
// the link: nothing is sent or asked, and the request is made again once the
// upload has ended, from the event loop, for a requester still there.
TEST_F(SendLayerTest, ARequestMadeDuringAnUploadIsMadeAgainAfterIt)
{
    FakeServer server;
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 5000));
    const QByteArray& received = server.connection(0).received;

    std::optional<PacedSocketWriter::Unit> unit = sender().writer().openUnit();
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->write("RECIVEATT"));
    bool answer = false;
    bool sendCalled = false;
    const auto result = sender().waitForAnswer(answer, [&] {
        sendCalled = true;
        return sender().SocSND("REQLAT123");
    });
    EXPECT_EQ(result, SendLayer::WaitResult::AfterUpload);
    EXPECT_FALSE(sendCalled) << "nothing counts as asked";
    int again = 0;
    EXPECT_TRUE(sender().afterUpload(client.get(), [&] { ++again; }));
    auto gone = std::make_unique<QObject>();
    EXPECT_TRUE(sender().afterUpload(gone.get(), [&] { ADD_FAILURE() << "its requester is gone"; }));
    gone.reset();
    QTest::qWait(50);
    EXPECT_EQ(again, 0) << "not while the upload holds the link";
    EXPECT_TRUE(unit->write("ENDATT"));
    unit.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again == 1; }, 5000));
    EXPECT_FALSE(sender().afterUpload(client.get(), [] {})) << "no upload holds the link now";
    QTest::qWait(50);
    EXPECT_EQ(received, "RECIVEATTENDATT");
}

TEST_F(SendLayerTest, FailuresReachTheCaller)
{
    // Not connected: the caller gets the old socket layer's state error.
    EXPECT_FALSE(sender().SocSND("REQLOG065"));
    EXPECT_EQ(sender().lastFailure().number, 40006);
    EXPECT_FALSE(sender().lastFailure().description.isEmpty());

    // A debug line that cannot be written beeps, and the message still goes.
    client->debugLog.setStartUp(u"UTL"_s, QDateTime::currentDateTime());
    client->debugLog.TestModeLogging = true;
    FakeServer server;
    server.script().expect("ADCOMMstill sent");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    EXPECT_TRUE(sender().SocSNDLogged("ADCOMMstill sent"));
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
}

// Waits for an answer. The send callbacks here need no server: what matters is
// when each wait ends.
class WaitForAnswerTest : public ProtocolFixture {
protected:
    const BoxRequest timeoutBox{u"Time Out"_s, u"No answer."_s, BoxIcon::Exclamation};
    QElapsedTimer clock;

    static std::function<bool()> sent() { return [] { return true; }; }
    static void after(int ms, std::function<void()> act) { QTimer::singleShot(ms, std::move(act)); }
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        clock.start();
    }
};

TEST_F(WaitForAnswerTest, AnswerThroughTheDispatcherEndsTheWait)
{
    FakeServer server;
    server.script().expectMatch(u"CONFIRMSTAT[0-9A-F]{3}"_s).send("ComGud");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());

    const auto result = sender().waitForAnswer(
        state().CommIsGood, [&] { return sender().sendRequest("CONFIRMSTAT"); }, timeoutBox);
    EXPECT_EQ(result, SendLayer::WaitResult::Answered);
    EXPECT_FALSE(state().TimedOut);
    EXPECT_FALSE(sender().TimeOutDetector1.enabled());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
}

TEST_F(WaitForAnswerTest, NoAnswerEndsAfterThreeSecondsWithTheCallersBox)
{
    const auto result = sender().waitForAnswer(state().GotFileFlag, sent(), timeoutBox);
    const qint64 took = clock.elapsed();
    EXPECT_EQ(result, SendLayer::WaitResult::TimedOut);
    EXPECT_GE(took, 2990);
    EXPECT_LT(took, 4500);
    EXPECT_TRUE(state().TimedOut);
    EXPECT_FALSE(sender().TimeOutDetector1.enabled());
    EXPECT_EQ(sender().TimeOutDetector1.interval(), 3000);
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{timeoutBox});
}

TEST_F(WaitForAnswerTest, LongerIntervalIsPutBackAfterwards)
{
    const auto result = sender().waitForAnswer(state().AttachDataReceived, sent(), std::nullopt, 3600);
    EXPECT_EQ(result, SendLayer::WaitResult::TimedOut);
    EXPECT_GE(clock.elapsed(), 3590);
    EXPECT_EQ(sender().TimeOutDetector1.interval(), 3000);
    EXPECT_FALSE(sender().TimeOutDetector1.enabled());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WaitForAnswerTest, NestedWaitsKeepTheirOwnDeadlines)
{
    // An inner wait that is answered leaves the outer wait its time limit.
    SendLayer::WaitResult inner{};
    auto outer = sender().waitForAnswer(state().GotFileFlag, [&] {
        after(50, [&] {
            inner = sender().waitForAnswer(state().GiddyUpFlag, [&] {
                after(50, [&] { state().GiddyUpFlag = true; });
                return true;
            });
        });
        return true;
    }, std::nullopt, 1200);
    EXPECT_EQ(inner, SendLayer::WaitResult::Answered);
    EXPECT_EQ(outer, SendLayer::WaitResult::TimedOut);
    EXPECT_GE(clock.elapsed(), 1190);
    EXPECT_LT(clock.elapsed(), 2900);
    EXPECT_FALSE(sender().TimeOutDetector1.enabled());
    EXPECT_EQ(sender().TimeOutDetector1.interval(), 3000);

    // An inner wait that times out does not end the outer one early.
    clock.restart();
    outer = sender().waitForAnswer(state().GotFileFlag, [&] {
        after(50, [&] {
            inner = sender().waitForAnswer(state().GiddyUpFlag, sent(), timeoutBox, 300);
        });
        after(1000, [&] { state().GotFileFlag = true; });
        return true;
    }, std::nullopt, 2500);
    EXPECT_EQ(inner, SendLayer::WaitResult::TimedOut);
    EXPECT_EQ(outer, SendLayer::WaitResult::Answered);
    EXPECT_GE(clock.elapsed(), 990);
    EXPECT_LT(clock.elapsed(), 2400);
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{timeoutBox});
}

TEST_F(WaitForAnswerTest, BulkPiecesRestartTheTimeLimit)
{
    after(400, [&] { sender().restartTimeOutDetector(); });
    const auto result = sender().waitForAnswer(state().TeamDataReceived, sent(), std::nullopt, 600);
    EXPECT_EQ(result, SendLayer::WaitResult::TimedOut);
    EXPECT_GE(clock.elapsed(), 990);
}

TEST_F(WaitForAnswerTest, AnUploadAFailedWriteAndShutdownEndTheWaitAtOnce)
{
    // A request made while an upload holds the link is not sent: the upload
    // runs further down and cannot go on while this waits. No box: the
    // server did not fail, and the caller asks again after the upload.
    FakeServer server;
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    std::optional<PacedSocketWriter::Unit> unit = sender().writer().openUnit();
    ASSERT_TRUE(unit);
    auto result = sender().waitForAnswer(state().GotFileFlag, [&] { return sender().SocSND("REQLAT065"); }, timeoutBox);
    EXPECT_EQ(result, SendLayer::WaitResult::AfterUpload);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(sender().TimeOutDetector1.enabled());
    EXPECT_TRUE(boxes.shown.empty());
    unit.reset();
    QTest::qWait(100);
    EXPECT_FALSE(server.connection(0).received.contains("REQLAT065"));
    client->WS1.abort();

    // A failed write is the caller's to report; no time-out box.
    result = sender().waitForAnswer(state().GotFileFlag, [&] { return sender().SocSND("REQLAT066"); }, timeoutBox);
    EXPECT_EQ(result, SendLayer::WaitResult::SendFailed);
    EXPECT_FALSE(sender().TimeOutDetector1.enabled());
    EXPECT_TRUE(boxes.shown.empty());

    // The client ending (a refusal handled inside the wait) ends the wait.
    after(100, [&] { client->shutdown(); });
    result = sender().waitForAnswer(state().GotFileFlag, sent(), timeoutBox);
    EXPECT_EQ(result, SendLayer::WaitResult::Ended);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_LT(clock.elapsed(), 2500);
}

} // namespace
