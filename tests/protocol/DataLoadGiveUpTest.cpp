/*
 * Scripts a fake server that never answers the hot-keys request, starts the load at its completion
 * check and waits for the client to end. It then checks for a single load-error box, a link
 * already dropped when that box opened, a stopped load with eleven failed checks, and eleven
 * logged resends.
 */
#include "DataLoadTimerFixture.h"

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

using DataLoadGiveUp = DataLoadTimerFixture;

// A server that never sends the hot keys: each check asks for them again,
// and the eleventh failed check closes the client with the load error.
TEST_F(DataLoadGiveUp, EleventhFailedCheckClosesTheClient)
{
    FakeServer server;
    Script& script = server.script();
    // Each pass covers one round: the colours, the sync and its completion, then the hot-keys
    // request that the failed check sends again.
    for (int pass = 1; pass <= 11; ++pass)
        script.expectMatch(request("REQTXTPREFS"), 4000)
            .expectMatch(request("SyncInUpFldr"), 2000)
            .send("SyncComplete")
            .expectMatch(request("REQHOTKEYS"), 2000);
    bool connectedAtBox = true;
    boxes.whileOpen = [&](const BoxRequest&) { connectedAtBox = client->shell.IsConnected; };
    startAtTheCheckLoop(server, 3);

    // The timers run at their real intervals here, so eleven rounds need a generous bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->hasEnded(); }, 60000));
    EXPECT_TRUE(server.waitFinished(1000)) << server.failure().toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Load Error"_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Exclamation);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(u"Failed to obtain event data from VORN Tessivane Server.\r\n"_s));
    EXPECT_FALSE(connectedAtBox);
    EXPECT_FALSE(load->running());
    EXPECT_EQ(load->LEC, 11);
    int resent = 0;
    // Each failed check logs one RESEND line, so the count matches LEC.
    for (const QByteArray& record : logRecords())
        resent += record.startsWith(" -:- RESEND: [REQHOTKEYS ");
    EXPECT_EQ(resent, 11);
}

} // namespace
