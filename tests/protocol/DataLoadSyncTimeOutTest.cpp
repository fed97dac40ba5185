#include "DataLoadTimerFixture.h"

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
    boxes.whileOpen = [&](const BoxRequest&) { boxAt = server.elapsedMs(); };
    startAtTheCheckLoop(server, -1);
    ASSERT_TRUE(server.waitFinished(5000)) << server.failure().toStdString();
    const qint64 syncAt = server.connection(0).readAtMs.last();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !load->running(); }, 40000));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Time Out"_s);
    // The sync request went out 1000 ms before the first waiting tick.
    EXPECT_GE(boxAt - syncAt, 31000 - 100);
    EXPECT_LE(boxAt - syncAt, 31000 + 1500);
    EXPECT_FALSE(client->hasEnded());
    EXPECT_EQ(load->LEC, 0);
    EXPECT_EQ(client->shell.GlobParmsTimInteger, 11);
}

} // namespace
