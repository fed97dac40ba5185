#include "platform/PacedSocketWriter.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <vector>

using namespace qev;

namespace {

// A socket that notes each write handed to it, and when.
class WriteLoggingSocket : public QTcpSocket {
public:
    QList<QByteArray> writes;
    QList<qint64> writeAt;
    QElapsedTimer clock;

    WriteLoggingSocket() { clock.start(); }

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        writes << QByteArray(data, size);
        writeAt << clock.elapsed();
        return QTcpSocket::writeData(data, size);
    }
};

// A connected TCP pair on the loopback address: `client` writes through the
// writer, `peer` is the far end, and `arrived` holds what it read.
class PacedSocketWriterTest : public ::testing::Test {
protected:
    // Far longer than the station's own gap, so that what a test writes in one
    // go is still one burst when a busy machine holds the test up between two
    // writes; the writer's work does not depend on the gap's length.
    static constexpr int kGapMs = 500;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        client = std::make_unique<WriteLoggingSocket>();
        writer = std::make_unique<PacedSocketWriter>(*client, kGapMs);
        ASSERT_NO_FATAL_FAILURE(connectPair());
    }

    void connectPair()
    {
        client->connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(waitUntil([this] {
            return server.hasPendingConnections() && client->state() == QAbstractSocket::ConnectedState;
        }, 10000));
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [this] { arrived += peer->readAll(); });
    }

    bool arrivedAll(const QByteArray& expected)
    {
        return waitUntil([&] { return arrived.size() >= expected.size(); }, 10000) && arrived == expected;
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    std::unique_ptr<WriteLoggingSocket> client;
    std::unique_ptr<PacedSocketWriter> writer;
    QByteArray arrived;
};

} // namespace

// Messages in a burst leave one gap apart, in order; one that the far end
// has answered lets the next go at once (the block upload's pace).
TEST_F(PacedSocketWriterTest, ABurstLeavesAGapApartAndAnAnswerEndsTheWait)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(writer->write("one"));
    EXPECT_EQ(writer->pending(), 0) << "the first leaves at once";
    EXPECT_TRUE(writer->write("two"));
    EXPECT_TRUE(writer->write("three"));
    EXPECT_EQ(writer->pending(), 2);
    ASSERT_TRUE(arrivedAll("onetwothree"));
    EXPECT_GE(clock.elapsed(), 2 * kGapMs);

    waitUntil([] { return false; }, kGapMs + 5);
    EXPECT_TRUE(writer->write("block"));
    EXPECT_EQ(writer->pending(), 0);
    writer->answered(writer->lastNumber());
    EXPECT_TRUE(writer->write("next"));
    EXPECT_EQ(writer->pending(), 0) << "the far end read the last one";
    EXPECT_TRUE(writer->write("unanswered"));
    EXPECT_EQ(writer->pending(), 1);
    EXPECT_TRUE(arrivedAll("onetwothreeblocknextunanswered"));
}

// Closing the socket from this side still sends what was accepted; a link
// that the far end drops takes the waiting messages with it, and the next
// connection starts clean.
TEST_F(PacedSocketWriterTest, CloseSendsWhatWaitsALostLinkDropsIt)
{
    EXPECT_TRUE(writer->write("one"));
    EXPECT_TRUE(writer->write("last words"));
    client->close();
    EXPECT_TRUE(arrivedAll("onelast words"));
    EXPECT_EQ(writer->pending(), 0);
    EXPECT_FALSE(writer->write("after the close")) << "nothing is accepted without a link";

    arrived.clear();
    ASSERT_NO_FATAL_FAILURE(connectPair());
    EXPECT_TRUE(writer->write("a"));
    EXPECT_EQ(writer->pending(), 0) << "a new connection has nothing to wait for";
    EXPECT_TRUE(writer->write("lost"));
    EXPECT_EQ(writer->pending(), 1);
    peer->abort();
    EXPECT_TRUE(waitUntil([this] { return client->state() != QAbstractSocket::ConnectedState; }, 10000));
    EXPECT_EQ(writer->pending(), 0);
}

// An abort of this side gives up what waits, as it gives up the socket's own
// unsent bytes.
TEST_F(PacedSocketWriterTest, AnAbortDropsWhatWaits)
{
    EXPECT_TRUE(writer->write("sent"));
    EXPECT_TRUE(writer->write("given up"));
    client->abort();
    EXPECT_EQ(writer->pending(), 0);
    EXPECT_TRUE(waitUntil([this] { return !arrived.isEmpty(); }, 10000));
    waitUntil([] { return false; }, kGapMs + 100);
    EXPECT_EQ(arrived, "sent");
}

// An upload handed over whole: what is written meanwhile waits behind its last
// message; its counted pieces follow each other without the gap, and the
// messages around them keep it on both sides.
TEST_F(PacedSocketWriterTest, ARunGoesOutWholeWithItsPiecesBackToBack)
{
    const QByteArray piece(1400, 'p');
    std::vector<PacedSocketWriter::Message> run{{"HEAD", false}};
    for (int i = 0; i < 200; ++i)
        run.push_back({piece, true});
    run.push_back({"TAIL", false});
    EXPECT_TRUE(writer->write("before"));
    ASSERT_TRUE(writer->writeAll(run));
    const quint64 tail = writer->lastNumber();
    EXPECT_TRUE(writer->write("after"));
    ASSERT_TRUE(arrivedAll("beforeHEAD" + piece.repeated(200) + "TAILafter"));
    EXPECT_EQ(writer->writtenNumber(), tail + 1);

    // One write per message, in order.
    QList<QByteArray> expected{"before", "HEAD"};
    for (int i = 0; i < 200; ++i)
        expected << piece;
    expected << "TAIL" << "after";
    ASSERT_EQ(client->writes, expected);
    const QList<qint64>& at = client->writeAt;
    // Around the header and the end marker (the clocks differ by a tick).
    for (const qsizetype next : {1, 2, 202, 203})
        EXPECT_GE(at[next] - at[next - 1], kGapMs - 1) << next;
    // At one gap per piece the 200 pieces would take 100 seconds.
    EXPECT_LT(at[201] - at[2], 10 * kGapMs);
}

// A run the socket does not take can be given up: what has not been written
// never goes, and what was written after it still does.
TEST_F(PacedSocketWriterTest, AWithdrawnRunLeavesTheRestOfTheQueue)
{
    EXPECT_TRUE(writer->write("first"));
    ASSERT_TRUE(writer->writeAll({{"HEAD", false}, {"piece", true}, {"TAIL", false}}));
    const quint64 last = writer->lastNumber();
    EXPECT_TRUE(writer->write("next"));
    writer->withdraw(last - 2, last);
    EXPECT_EQ(writer->pending(), 1);
    EXPECT_TRUE(arrivedAll("firstnext"));
}

// A unit lets only its own messages out; everything written meanwhile is
// held, counted as not written, and follows the unit's end in order. A
// message taken back while held never goes; a lost link drops what is held.
TEST_F(PacedSocketWriterTest, AUnitHoldsEveryOtherMessageUntilItCloses)
{
    std::optional<PacedSocketWriter::Unit> unit = writer->openUnit();
    ASSERT_TRUE(unit);
    EXPECT_FALSE(writer->openUnit());
    EXPECT_TRUE(unit->write("RECIVEMRF"));
    EXPECT_TRUE(writer->write("NOEDIT"));
    const quint64 keepAlive = writer->lastNumber();
    EXPECT_TRUE(writer->write("REQLOG065"));
    const quint64 request = writer->lastNumber();
    EXPECT_TRUE(writer->writeAll({{"SDAT011", false}, {"x", true}, {"EREC", false}}));
    EXPECT_TRUE(writer->holds(keepAlive));
    EXPECT_TRUE(unit->write("4096QB"));
    EXPECT_TRUE(unit->write("ENDMRF"));
    EXPECT_LT(writer->writtenNumber(), keepAlive) << "held messages are not written, whatever came after them";
    writer->withdraw(request, request);
    ASSERT_TRUE(arrivedAll("RECIVEMRF4096QBENDMRF"));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(arrived, "RECIVEMRF4096QBENDMRF");
    EXPECT_EQ(writer->pending(), 4);

    bool closed = false;
    QObject::connect(writer.get(), &PacedSocketWriter::unitClosed, [&] { closed = true; });
    unit.reset();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(writer->holds(keepAlive));
    EXPECT_TRUE(arrivedAll("RECIVEMRF4096QBENDMRFNOEDITSDAT011xEREC"));
    EXPECT_EQ(writer->writtenNumber(), writer->lastNumber());

    // Held when the link goes: dropped and reported, never written later.
    std::vector<quint64> dropped;
    writer->droppedUnsent = [&](quint64 number, bool) { dropped.push_back(number); };
    std::optional<PacedSocketWriter::Unit> next = writer->openUnit();
    ASSERT_TRUE(next);
    EXPECT_TRUE(writer->write("lost"));
    peer->abort();
    EXPECT_TRUE(waitUntil([this] { return client->state() != QAbstractSocket::ConnectedState; }, 10000));
    EXPECT_EQ(dropped, std::vector<quint64>{writer->lastNumber()});
    EXPECT_EQ(writer->pending(), 0);
}

// A message written alone that waited for its turn is asked about again when
// the turn comes: one no longer allowed is given up and reported, while the
// messages of a run and of a unit leave whole, whatever they hold.
TEST_F(PacedSocketWriterTest, AMessageNoLongerAllowedWhenItsTurnComesIsGivenUp)
{
    bool allowed = true;
    writer->mayLeave = [&](QByteArrayView message) { return allowed || !message.startsWith("NOEDIT"); };
    std::vector<quint64> dropped;
    // Told as refused, not as lost with the link.
    writer->droppedUnsent = [&](quint64 number, bool refused) {
        if (refused)
            dropped.push_back(number);
    };
    std::optional<PacedSocketWriter::Unit> unit = writer->openUnit();
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->write("RECIVEMRF"));
    EXPECT_TRUE(writer->write("NOEDIT"));
    const quint64 keepAlive = writer->lastNumber();
    EXPECT_TRUE(writer->write("ADCOMMheld"));
    EXPECT_TRUE(writer->writeAll({{"SDAT011", false}, {"NOEDIT in a file", true}}));
    EXPECT_TRUE(unit->write("NOEDIT as a block"));
    allowed = false;
    unit.reset();
    EXPECT_TRUE(arrivedAll("RECIVEMRFNOEDIT as a blockADCOMMheldSDAT011NOEDIT in a file"));
    EXPECT_EQ(dropped, std::vector<quint64>{keepAlive});
    EXPECT_EQ(writer->writtenNumber(), writer->lastNumber());
    EXPECT_EQ(writer->pending(), 0);
}
