#include "platform/QueuedSocketReader.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

using namespace qev;

namespace {

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// A connected TCP pair on the loopback address: `client` is the station's
// socket, `peer` the server's end of it.
class QueuedSocketReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(waitUntil([this] {
            return server.hasPendingConnections() && client->state() == QAbstractSocket::ConnectedState;
        }, 10000));
        peer = server.nextPendingConnection();
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    // One write on the wire, out at once.
    static void send(QTcpSocket* socket, const QByteArray& data)
    {
        socket->write(data);
        socket->flush();
    }
    // Sends from the server end and lets the client's socket read it, without
    // running the event loop, so a dispatch stays queued.
    void sendAndRead(const QByteArray& data)
    {
        send(peer, data);
        ASSERT_TRUE(client->waitForReadyRead(10000));
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    std::unique_ptr<QTcpSocket> client;
};

} // namespace

TEST_F(QueuedSocketReaderTest, EachWriteArrivesAsItsOwnMessageInOrder)
{
    QList<QByteArray> received;
    QueuedSocketReader reader(client.get(), [&](const QByteArray& message) { received.append(message); });

    const QList<QByteArray> sent = {"ACCESS2", "CDTIME 12:00", QByteArray(1000, 'x'), "A", "SyncComplete"};
    for (const QByteArray& message : sent) {
        send(peer, message);
        pause(50);
    }
    EXPECT_TRUE(waitUntil([&] { return received.size() >= sent.size(); }, 10000));
    pause(50);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(reader.pending(), 0);
}

// Messages that end at a line feed, one of megabytes among small ones: the
// socket is read a bounded amount at a time and the large one leaves as the
// buffer itself, so the bytes around it must come out as they went in,
// whether all comes in one write or in writes that cut anywhere.
TEST_F(QueuedSocketReaderTest, ALargeMessageAmongSmallOnesArrivesWholeWhateverTheReads)
{
    QList<QByteArray> received;
    QueuedSocketReader reader(client.get(), [&](const QByteArray& message) { received.append(message); });
    reader.setFramer([](QByteArrayView pending, FramingProgress& progress) -> qsizetype {
        const auto end = std::find(pending.begin() + progress.scanned, pending.end(), '\n');
        if (end == pending.end()) {
            progress.scanned = pending.size();
            return 0;
        }
        return end - pending.begin() + 1;
    });

    const QList<QByteArray> sent = {"first\n", QByteArray(3 << 20, 'x') + "\n", "after\n",
                                    QByteArray(100'000, 'y') + "\n", "last\n"};
    const QByteArray stream = sent.join();
    for (const qsizetype cut : {stream.size(), qsizetype(70'001)}) {
        SCOPED_TRACE(cut);
        received.clear();
        for (qsizetype at = 0; at < stream.size(); at += cut)
            send(peer, stream.mid(at, cut));
        EXPECT_TRUE(waitUntil([&] { return received.size() >= sent.size(); }, 30000)) << received.size();
        pause(50);
        EXPECT_EQ(received, sent);
        EXPECT_EQ(reader.pending(), 0);
    }
}

TEST_F(QueuedSocketReaderTest, AHandlerWaitingForAnAnswerReceivesItWhileItWaits)
{
    // The server answers each request it receives.
    QList<QByteArray> requests;
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
        requests.append(peer->readAll());
        send(peer, "ANSWER");
    });

    QStringList entries;
    QList<QByteArray> received;
    bool answered = false;
    bool waitSucceeded = false;
    QueuedSocketReader reader(client.get(), [&](const QByteArray& message) {
        received.append(message);
        if (message == "ASK") {
            entries << QStringLiteral("ASK entered");
            send(client.get(), "REQUEST");
            waitSucceeded = waitUntil([&] { return answered; }, 3000);
            entries << QStringLiteral("ASK left");
        } else if (message == "ANSWER") {
            entries << QStringLiteral("ANSWER entered");
            answered = true;
            entries << QStringLiteral("ANSWER left");
        }
    });

    send(peer, "ASK");
    EXPECT_TRUE(waitUntil([&] { return entries.size() >= 4; }, 5000));
    EXPECT_TRUE(waitSucceeded);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("ASK entered"), QStringLiteral("ANSWER entered"),
                                    QStringLiteral("ANSWER left"), QStringLiteral("ASK left")}));
    EXPECT_EQ(received, (QList<QByteArray>{"ASK", "ANSWER"}));
    EXPECT_EQ(requests, QList<QByteArray>{"REQUEST"});
}

TEST_F(QueuedSocketReaderTest, AMessageQueuedBehindAWaitingHandlerIsHandedOverDuringTheWait)
{
    QStringList entries;
    bool answered = false;
    bool waitSucceeded = false;
    QueuedSocketReader reader(client.get(), [&](const QByteArray& message) {
        entries << QString::fromLatin1(message) + QStringLiteral(" entered");
        if (message == "ASK")
            waitSucceeded = waitUntil([&] { return answered; }, 2000);
        else
            answered = true;
        entries << QString::fromLatin1(message) + QStringLiteral(" left");
    });

    // Both are read before either is handled.
    sendAndRead("ASK");
    sendAndRead("ANSWER");
    ASSERT_EQ(reader.pending(), 2);
    EXPECT_TRUE(waitUntil([&] { return entries.size() >= 4; }, 5000));
    EXPECT_TRUE(waitSucceeded);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("ASK entered"), QStringLiteral("ANSWER entered"),
                                    QStringLiteral("ANSWER left"), QStringLiteral("ASK left")}));
}

// A handler that splits its message hands the rest back and then lets events
// run, as a file writer does after its write: the rest is handled next, in
// order, however many parts one read holds, and handlers never run inside
// one another deeper than the limit.
TEST_F(QueuedSocketReaderTest, ThePartsOfOneReadAreHandledInOrderAndNeverNestDeep)
{
    QByteArray handled;
    int depth = 0;
    int deepest = 0;
    std::unique_ptr<QueuedSocketReader> reader;
    reader = std::make_unique<QueuedSocketReader>(client.get(), [&](const QByteArray& message) {
        ++depth;
        deepest = std::max(deepest, depth);
        handled += message.front();
        if (message.size() > 1)
            reader->handBack(message.sliced(1));
        doEvents();
        --depth;
    });

    QByteArray read;
    for (int i = 0; i < 3000; ++i)
        read += char('a' + i % 26);
    send(peer, read);
    send(peer, "!");
    EXPECT_TRUE(waitUntil([&] { return handled.size() == read.size() + 1; }, 60000)) << handled.size();
    EXPECT_EQ(handled, read + '!');
    EXPECT_LE(deepest, QueuedSocketReader::kMaxNesting);
}

TEST_F(QueuedSocketReaderTest, MessagesWaitInTheQueueUntilEventsRunAndClearDropsThem)
{
    QList<QByteArray> received;
    QueuedSocketReader reader(client.get(), [&](const QByteArray& message) { received.append(message); });

    sendAndRead("ONE");
    EXPECT_EQ(reader.pending(), 1);
    EXPECT_TRUE(received.isEmpty()) << "handled inside readyRead";
    EXPECT_TRUE(waitUntil([&] { return !received.isEmpty(); }, 10000));
    EXPECT_EQ(received, QList<QByteArray>{"ONE"});
    EXPECT_EQ(reader.pending(), 0);

    sendAndRead("TWO");
    sendAndRead("THREE");
    EXPECT_EQ(reader.pending(), 2);
    reader.clear();
    EXPECT_EQ(reader.pending(), 0);
    pause(50);
    EXPECT_EQ(received, QList<QByteArray>{"ONE"});

    // Reading goes on after a clear.
    send(peer, "FOUR");
    EXPECT_TRUE(waitUntil([&] { return received.size() == 2; }, 10000));
    EXPECT_EQ(received.back(), "FOUR");
}

TEST_F(QueuedSocketReaderTest, DeletingTheReaderOrTheSocketWithADispatchQueuedIsSafe)
{
    QList<QByteArray> received;
    auto record = [&](const QByteArray& message) { received.append(message); };

    // The reader goes: its queued dispatch goes with it.
    auto reader = std::make_unique<QueuedSocketReader>(client.get(), record);
    sendAndRead("LOST");
    reader.reset();
    pause(50);
    EXPECT_TRUE(received.isEmpty());

    // The handler deletes the reader: what was still queued is never handed over.
    QueuedSocketReader* selfDeleting = nullptr;
    selfDeleting = new QueuedSocketReader(client.get(), [&](const QByteArray& message) {
        received.append(message);
        delete selfDeleting;
    });
    sendAndRead("FIRST");
    sendAndRead("SECOND");
    pause(50);
    EXPECT_EQ(received, QList<QByteArray>{"FIRST"});

    // The socket goes: a message already read is still handed over.
    received.clear();
    QueuedSocketReader survivor(client.get(), record);
    sendAndRead("LAST");
    client.reset();
    pause(50);
    EXPECT_EQ(received, QList<QByteArray>{"LAST"});
    EXPECT_EQ(survivor.pending(), 0);
}
