#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// A bare client that keeps every read apart, as the station's socket does.
struct Client {
    QTcpSocket socket;
    QList<QByteArray> reads;
    QList<qint64> readAtMs;
    QElapsedTimer clock;

    Client()
    {
        clock.start();
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            reads.append(socket.readAll());
            readAtMs.append(clock.elapsed());
        });
    }

    bool connectTo(quint16 port)
    {
        socket.connectToHost(FakeServer::address(), port);
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000);
    }

    void send(const QByteArray& message)
    {
        socket.write(message);
        socket.flush();
    }

    bool waitReads(int count) { return QTest::qWaitFor([&] { return reads.size() >= count; }, 5000); }
};

// Waits until the server has taken `count` reads on a connection, so the
// client's next write cannot merge with the last one.
bool serverHasRead(const FakeServer& server, int connection, int count)
{
    return QTest::qWaitFor([&] {
        return server.connectionCount() > connection && server.connection(connection).reads.size() >= count;
    }, 5000);
}

} // namespace

TEST(FakeServer, FollowsItsScriptAndRecordsEveryByte)
{
    FakeServer server;
    server.script().expectPrefix("RD").send("WELCOME").expect("QW1").expectMatch(u"DATAREQ[0-9A-F]{3}"_s).send("BYE").close();
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();

    const QByteArray greeting("RD10.213.13.2 Bob 661\x00\xFF\x80", 24);
    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    client.send(greeting);
    ASSERT_TRUE(client.waitReads(1));
    client.send("QW1");
    ASSERT_TRUE(serverHasRead(server, 0, 2));
    client.send("DATAREQ065");

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(client.reads, (QList<QByteArray>{"WELCOME", "BYE"}));
    ASSERT_EQ(server.connectionCount(), 1);
    const FakeServer::Connection& seen = server.connection(0);
    EXPECT_EQ(seen.port, FakeServer::defaultPort);
    EXPECT_EQ(seen.reads, (QList<QByteArray>{greeting, "QW1", "DATAREQ065"}));
    EXPECT_EQ(seen.received, greeting + "QW1" + "DATAREQ065");
}

TEST(FakeServer, EachSendArrivesAsItsOwnRead)
{
    const QByteArray bulk = bulkTransfer("0123456789", "LOG");
    const QList<QByteArray> pieces = splitAt(bulk, {17, 3}); // header and five payload bytes, three, the rest
    ASSERT_EQ(pieces, (QList<QByteArray>{"STARTDAT021001234", "567", "89ENDLOG"}));

    FakeServer server;
    server.script().sendEach(pieces).send("LGUP{\\rtf1 x}").pause(300).send("LATE");
    ASSERT_TRUE(server.listen());

    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    const QList<QByteArray> messages = pieces + QList<QByteArray>{"LGUP{\\rtf1 x}", "LATE"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.reads.join() == messages.join(); }, 10000)) << client.reads.size();
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();

    // Whether the client reads them apart depends on how soon it reads, which
    // a busy machine decides; the pauses between the server's own writes do not.
    const FakeServer::Connection& seen = server.connection(0);
    ASSERT_EQ(seen.sent, messages);
    ASSERT_EQ(seen.sentAtMs.size(), messages.size());
    for (qsizetype i = 1; i < 4; ++i)
        EXPECT_GE(seen.sentAtMs[i] - seen.sentAtMs[i - 1], FakeServer::defaultSendPauseMs) << "the send pause before " << i;
    EXPECT_GE(seen.sentAtMs[4] - seen.sentAtMs[3], 300) << "the pause before the last message";
}

TEST(FakeServer, BuildsAndSplitsBulkTransfers)
{
    struct Case { QByteArray payload; QByteArray code; int width; QByteArray wire; };
    const Case cases[] = {
        {"abcde", "LOG", 0, "STARTDAT015abcdeENDLOG"},
        {"abcde", "LOG", 3, "STARTDAT03005abcdeENDLOG"},
        {"", "ATT", 0, "STARTDAT010ENDATT"},
        {QByteArray("\x00\xFF", 2), "MRF", 0, QByteArray("STARTDAT012\x00\xFF" "ENDMRF", 19)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bulkTransfer(c.payload, c.code, c.width), c.wire) << c.wire.constData();

    const QByteArray log(12345, 'x');
    const QByteArray wire = bulkTransfer(log, "LOG");
    EXPECT_TRUE(wire.startsWith("STARTDAT0512345x"));
    EXPECT_EQ(wire.size(), 10 + 5 + 12345 + 6);

    EXPECT_EQ(splitEvery("0123456789", 4), (QList<QByteArray>{"0123", "4567", "89"}));
    EXPECT_TRUE(splitEvery("", 4).isEmpty());
    EXPECT_EQ(splitAt("0123456789", {2, 8}), (QList<QByteArray>{"01", "23456789"}));
}

TEST(FakeServer, RedirectGoesOnWithTheConnectionAtTheNewPort)
{
    FakeServer server;
    server.script().expectPrefix("RD").redirect(5300).expectPrefix("QW").send("ACCESS4");
    ASSERT_TRUE(server.listen());

    Client greeter;
    ASSERT_TRUE(greeter.connectTo(FakeServer::defaultPort));
    greeter.send("RD10.213.13.2 Bob 661");
    ASSERT_TRUE(greeter.waitReads(1));
    EXPECT_EQ(greeter.reads.first(), "REDIRECT5300");
    greeter.socket.close();

    // A first attempt the client abandons before saying anything, then the real one.
    {
        Client abandoned;
        ASSERT_TRUE(abandoned.connectTo(5300));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 2; }, 10000));
        abandoned.socket.abort();
    }
    Client station;
    ASSERT_TRUE(station.connectTo(5300));
    station.send("QW10.213.13.2 Bob 661");
    ASSERT_TRUE(station.waitReads(1));
    EXPECT_EQ(station.reads.first(), "ACCESS4");

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_EQ(server.connectionCount(), 3);
    EXPECT_EQ(server.connection(0).reads, QList<QByteArray>{"RD10.213.13.2 Bob 661"});
    EXPECT_EQ(server.connection(2).port, 5300);
    EXPECT_EQ(server.connection(2).reads, QList<QByteArray>{"QW10.213.13.2 Bob 661"});
}

TEST(FakeServer, ReportsWhichStepFailedAndWhatCameInstead)
{
    struct Case {
        const char* name;
        std::function<void(Script&)> script;
        QList<QByteArray> clientSends;
        QString failure;
    };
    const Case cases[] = {
        {"wrong message", [](Script& s) { s.expectPrefix("RD").expect("QW1"); }, {"RD x", "QW2"},
         uR"(script(0) step 2 of 2 (expect "QW1"): got "QW2")"_s},
        {"pattern", [](Script& s) { s.expectMatch(u"DATAREQ[0-9A-F]{3}"_s); }, {"DATAREQ06\r"},
         uR"(script(0) step 1 of 1 (expect match /DATAREQ[0-9A-F]{3}/): got "DATAREQ06\x0d")"_s},
        {"silence", [](Script& s) { s.send("HI").expectPrefix("RD", 200); }, {},
         uR"(script(0) step 2 of 2 (expect prefix "RD"): nothing arrived within 200 ms)"_s},
        {"no reconnection", [](Script& s) { s.redirect(5301, 200).expect("QW"); }, {},
         u"script(0) step 1 of 2 (redirect to port 5301): no connection arrived at port 5301 within 200 ms"_s},
        {"joined read, the rest not the next message", [](Script& s) { s.expect("QW1").expect("DATA"); }, {"QW1DAT"},
         uR"(script(0) step 2 of 2 (expect "DATA"): got "DAT")"_s},
        {"joined differ", [](Script& s) { s.expectJoined("ABCD"); }, {"AB", "CX"},
         uR"(script(0) step 1 of 1 (expect joined "ABCD"): got "ABCX")"_s},
        {"joined short", [](Script& s) { s.expectJoined("SDAT0210abcdefghij", 300); }, {"SDAT02", "10ab"},
         uR"(script(0) step 1 of 1 (expect joined "SDAT0210abcdefghij"): only "SDAT0210ab" arrived within 300 ms)"_s},
        {"no suffix", [](Script& s) { s.expectUntil("EREC", 300); }, {"SDAT011", "xERE"},
         uR"(script(0) step 1 of 1 (expect until "EREC"): only "SDAT011xERE" arrived within 300 ms)"_s},
        // The limit counts from the step's start, not from the last message passed over.
        {"await without match", [](Script& s) { s.awaitMatch(u"REQLOG[0-9A-F]{3}"_s, 400); },
         {"NOTEDIT", "REQLOGX", "NOTEDIT"},
         u"script(0) step 1 of 1 (await match /REQLOG[0-9A-F]{3}/): no match arrived within 400 ms"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        c.script(server.script());
        ASSERT_TRUE(server.listen());
        Client client;
        ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
        for (qsizetype i = 0; i < c.clientSends.size(); ++i) {
            client.send(c.clientSends[i]);
            ASSERT_TRUE(serverHasRead(server, 0, int(i) + 1));
        }
        EXPECT_FALSE(server.waitFinished(3000));
        EXPECT_EQ(server.failure(), c.failure);
    }
}

// A station writes its messages apart, but a server that reads late (a busy
// machine) finds several in one read: a read that starts with the message a
// step expects and holds more is that message, and the rest goes to the next
// step. A prefix alone does not say where its message ends; the next expected
// message, sent right behind it, does.
TEST(FakeServer, TakesApartMessagesThatTheNetworkJoined)
{
    FakeServer server;
    server.script()
        .expect("NEWAREEDITING")
        .expectMatch(u"DATAREQ[0-9A-F]{3}"_s)
        .expectPrefix("QA\x19")
        .expect("QuickCheck")
        .expectPrefix("REQLOG")
        .expectMatch(u"REQREC[0-9A-F]{3}"_s)
        .send("DONE");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    const QList<QByteArray> writes{"NEWAREEDITINGDATAREQ066QA\x19" "10\x19" "0\x19note", "QuickCheckREQLOG067REQREC068"};
    for (qsizetype i = 0; i < writes.size(); ++i) {
        client.send(writes[i]);
        ASSERT_TRUE(serverHasRead(server, 0, int(i) + 1));
    }

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(server.connection(0).reads, writes) << "the record keeps the reads as they came";
    const QStringList expectedLog{
        uR"(script(0) step 1 (expect "NEWAREEDITING"): took "NEWAREEDITING" from a read that held more; "DATAREQ066QA\x1910\x190\x19note" stays for the next step)"_s,
        uR"(script(0) step 2 (expect match /DATAREQ[0-9A-F]{3}/): took "DATAREQ066" from a read that held more; "QA\x1910\x190\x19note" stays for the next step)"_s,
        uR"(script(0) step 4 (expect "QuickCheck"): took "QuickCheck" from a read that held more; "REQLOG067REQREC068" stays for the next step)"_s,
        uR"(script(0) step 5 (expect prefix "REQLOG"): took "REQLOG067" from a read that held more; "REQREC068" stays for the next step)"_s,
    };
    EXPECT_EQ(server.log(), expectedLog);
}

TEST(FakeServer, SaysWhereAnUnfinishedScriptStands)
{
    FakeServer server;
    server.script(0).expectPrefix("RD");
    server.script(1).expectPrefix("RD");
    ASSERT_TRUE(server.listen());
    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    client.send("RD x");

    EXPECT_FALSE(server.waitFinished(300));
    EXPECT_EQ(server.failure(), u"not finished within 300 ms: script(1) has no connection"_s);
}

// Messages the script does not know of are passed over, and a match may sit
// anywhere in a read, after a message that came joined to it.
TEST(FakeServer, AwaitPassesOverMessagesWithoutAMatch)
{
    FakeServer server;
    server.script().awaitMatch(u"REQLOG[0-9A-F]{3}"_s).send("LOG").awaitMatch(u"SyncInUpFldr"_s).send("DONE");
    ASSERT_TRUE(server.listen());
    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    const QList<QByteArray> writes{"NOTEDIT", "REQLOG", "REQLOG01A"};
    for (qsizetype i = 0; i < writes.size(); ++i) {
        client.send(writes[i]);
        ASSERT_TRUE(serverHasRead(server, 0, int(i) + 1));
    }
    ASSERT_TRUE(client.waitReads(1));
    EXPECT_EQ(client.reads.front(), "LOG");
    client.send("NOTEDITSyncInUpFldr01B");

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(client.waitReads(2));
    EXPECT_EQ(client.reads.back(), "DONE");
}

TEST(FakeServer, GathersMessagesThatArriveJoinedOrCut)
{
    FakeServer server;
    server.script().expectJoined("SDAT0210abcdefghijEUML").expect("NEXT").expectUntil("EREC").send("DONE");
    ASSERT_TRUE(server.listen());
    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    // Cut in the middle of a field, and the last read carrying the start of
    // the next message.
    const QList<QByteArray> writes{"SDAT02", "10abcde", "fghijEUMLNEXT", "SDAT015hel", "lo", "EREC"};
    for (qsizetype i = 0; i < writes.size(); ++i) {
        client.send(writes[i]);
        ASSERT_TRUE(serverHasRead(server, 0, int(i) + 1));
    }

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(client.waitReads(1));
    EXPECT_EQ(client.reads.front(), "DONE");
    const FakeServer::Connection& seen = server.connection(0);
    EXPECT_EQ(seen.reads, writes);
    ASSERT_EQ(seen.readAtMs.size(), writes.size());
    EXPECT_TRUE(std::is_sorted(seen.readAtMs.begin(), seen.readAtMs.end()));
    EXPECT_LE(seen.readAtMs.back(), server.elapsedMs());
}

namespace {

// Answers each read with its own bytes twice over, at once, and notes the
// station's comings and goings.
struct EchoTwice final : FakeServer::Responder {
    FakeServer* server = nullptr;
    QList<QByteArray> before;
    QList<int> stations;
    QList<int> gone;

    void joined(int station, const FakeServer::Connection& soFar) override
    {
        stations.append(station);
        before = soFar.reads;
    }
    void received(int station, const QByteArray& read) override
    {
        server->sendTo(station, read + "-1");
        server->sendTo(station, read + "-2");
    }
    void left(int station) override { gone.append(station); }
};

} // namespace

TEST(FakeServer, HandsAConnectionToItsResponderWhoseAnswersArriveOneByOne)
{
    FakeServer server;
    EchoTwice responder;
    responder.server = &server;
    server.setResponder(&responder);
    server.script().expectPrefix("HELLO").serve().pause(300).send("TIMED");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();

    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    client.send("HELLO");
    ASSERT_TRUE(QTest::qWaitFor([&] { return responder.stations.size() == 1; }, 5000));
    EXPECT_EQ(responder.before, QList<QByteArray>{"HELLO"});
    EXPECT_EQ(server.servedStations(), QList<int>{0});
    client.send("ASK");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.reads.join().size() == 15; }, 5000));
    const QByteArray all = client.reads.join();
    EXPECT_LT(all.indexOf("ASK-1"), all.indexOf("ASK-2"));
    // Each answer is a write of its own, the send pause after the one before,
    // the script's own sends included, so a client that reads promptly reads
    // them apart.
    const FakeServer::Connection& seen = server.connection(0);
    ASSERT_EQ(seen.sent.size(), 3);
    for (qsizetype i = 1; i < seen.sentAtMs.size(); ++i)
        EXPECT_GE(seen.sentAtMs[i] - seen.sentAtMs[i - 1], FakeServer::defaultSendPauseMs) << i;

    client.socket.disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return responder.gone == QList<int>{0}; }, 5000));
    EXPECT_TRUE(server.servedStations().isEmpty());
    EXPECT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
}

namespace {

// Answers each read with a transfer and short messages behind it.
struct TransferThenNotice final : FakeServer::Responder {
    FakeServer* server = nullptr;
    QList<QByteArray> answer{"STARTDAT013abcENDREC", "OKEALL", "RHBU"};
    void joined(int, const FakeServer::Connection&) override {}
    void received(int station, const QByteArray&) override
    {
        for (const QByteArray& message : answer)
            server->sendTo(station, message);
    }
    void left(int) override {}
};

// Serves one station that asks once, until the responder's whole answer has
// reached it.
void askOnce(FakeServer& server, TransferThenNotice& responder)
{
    responder.server = &server;
    server.setResponder(&responder);
    server.script().expectPrefix("HELLO").serve();
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();

    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    client.send("HELLO");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.servedStations().isEmpty(); }, 5000));
    client.send("ASK");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.reads.join().endsWith(responder.answer.last()); }, 5000));
    ASSERT_EQ(server.connection(0).sent, responder.answer);
}

} // namespace

// A station busy for a moment after a transfer must still read its end marker
// apart from the next message: that one waits the longer pause.
TEST(FakeServer, WaitsLongerAfterATransfersEnd)
{
    FakeServer server;
    TransferThenNotice responder;
    server.setTransferEndPause(400);
    ASSERT_NO_FATAL_FAILURE(askOnce(server, responder));
    const FakeServer::Connection& seen = server.connection(0);
    EXPECT_GE(seen.sentAtMs[1] - seen.sentAtMs[0], 400);
    EXPECT_GE(seen.sentAtMs[2] - seen.sentAtMs[1], FakeServer::defaultSendPauseMs);
}

// Asked to, it waits as long after every message that ends whole: a short
// one, or the last piece of a transfer.
TEST(FakeServer, WaitsAfterEachWholeMessageWhenAsked)
{
    FakeServer server;
    TransferThenNotice responder;
    responder.answer = {"STARTDAT013ab", "cENDREC", "OKEALL", "RHBU"};
    server.setMessageEndPause(250);
    ASSERT_NO_FATAL_FAILURE(askOnce(server, responder));
    const FakeServer::Connection& seen = server.connection(0);
    EXPECT_GE(seen.sentAtMs[1] - seen.sentAtMs[0], FakeServer::defaultSendPauseMs) << "inside the transfer";
    EXPECT_GE(seen.sentAtMs[2] - seen.sentAtMs[1], 250) << "after the transfer's end";
    EXPECT_GE(seen.sentAtMs[3] - seen.sentAtMs[2], 250) << "after a short message";
}

// Kept to its pace, a server whose writes the test's thread held up writes
// what fell due meanwhile at once, so the station, busy for that while, reads
// them joined; the writes before and after keep their pace.
TEST(FakeServer, KeepingItsPaceWritesWhatFellDueWhileTheThreadWasHeld)
{
    FakeServer server;
    server.script().serve();
    server.setSendPause(50);
    server.setKeepPace(true);
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    Client client;
    ASSERT_TRUE(client.connectTo(FakeServer::defaultPort));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.servedStations().isEmpty(); }, 5000));

    const QList<QByteArray> messages{"one|", "two|", "three|", "four|", "five|"};
    for (const QByteArray& message : messages)
        server.sendTo(0, message);
    QThread::msleep(180);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.reads.join() == messages.join(); }, 5000));
    EXPECT_EQ(client.reads.first(), "one|");
    EXPECT_TRUE(std::ranges::any_of(client.reads, [](const QByteArray& read) {
        return read.contains("two|three|four|");
    })) << client.reads.join('/').toStdString();
    const FakeServer::Connection& seen = server.connection(0);
    EXPECT_GE(seen.sentAtMs[1] - seen.sentAtMs[0], 180) << "held up";
    EXPECT_LT(seen.sentAtMs[3] - seen.sentAtMs[1], 50) << "written together";
}
