#include "DataLoadTimerFixture.h"

#include "fakeserver/BulkTransfer.h"

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

using DataLoadSyncTimeOut = DataLoadTimerFixture;

// A server that answers every request but never "SyncComplete": the box
// comes 31 ticks of 1000 ms after the sync request, and the check then ends
// the load.
TEST_F(DataLoadSyncTimeOut, SyncThatNeverCompletesTimesOut)
{
    FakeServer server;
    server.script().expectMatch(request("REQTXTPREFS"), 4000).expectMatch(request("SyncInUpFldr"), 2000);
    qint64 boxAt = -1;
    int ticksAtBox = -1;
    int intervalAtBox = -1;
    boxes.whileOpen = [&](const BoxRequest&) {
        boxAt = server.elapsedMs();
        ticksAtBox = load->InUpSyncTicks;
        intervalAtBox = load->GetGlobalParmsTIM.interval();
    };
    startAtTheCheckLoop(server, -1);
    ASSERT_TRUE(server.waitFinished(5000)) << server.failure().toStdString();
    const qint64 syncAt = server.connection(0).readAtMs.last();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !load->running(); }, 80000));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Time Out"_s);
    // The load's own count: the box on the 31st waiting tick of 1000 ms, the
    // first a tick after the sync request. A busy machine runs the ticks late,
    // never early; the server may read the request late, which only makes the
    // span it sees shorter by as much, so its bound leaves room for that.
    EXPECT_EQ(ticksAtBox, 31);
    EXPECT_EQ(intervalAtBox, 1000);
    EXPECT_GE(boxAt - syncAt, 31000 - 1000);
    EXPECT_FALSE(client->hasEnded());
    EXPECT_EQ(load->LEC, 0);
    EXPECT_EQ(client->shell.GlobParmsTimInteger, 11);
}

// The server answers in order: a late joiner's Main Log that takes longer
// than the sync's 30 ticks to arrive holds "SyncComplete" behind it. The
// ticks while it arrives are no time the server could have answered in: no
// time-out, and the load ends without asking for anything again.
TEST_F(DataLoadSyncTimeOut, ASyncBehindALongTransferWaitsForIt)
{
    FakeServer server;
    Script& script = server.script();
    script.expectMatch(request("REQTXTPREFS"), 4000).expectMatch(request("SyncInUpFldr"), 2000);
    // About 33 s of transfer, a piece every 250 ms: never a stall.
    for (const QByteArray& piece : splitEvery(bulkTransfer(QByteArray(13200, 'x'), "TXD"), 100))
        script.send(piece).pause(250);
    script.send("SyncComplete").pause(300);
    startAtTheCheckLoop(server, -1);
    ASSERT_TRUE(server.waitFinished(120000)) << server.failure().toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !load->running(); }, 20000));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text.toStdString();
    EXPECT_LE(load->InUpSyncTicks, 30);
    EXPECT_EQ(load->LEC, 0);
    EXPECT_EQ(server.connection(0).received.count("SyncInUpFldr"), 1);
}

} // namespace
