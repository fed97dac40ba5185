/*
 * Covers the recordings list: the list file the server sends is read into a count and name and
 * length pairs, LV is filled from it, and picking a row acts on it. A pick asks the server for the
 * recording by row number, or sends a copy already in the work folder to the decoder. While a
 * request is open, picks are refused, the watchdog StatusTIM is off and the transfer bar shows;
 * both come back when the recording arrives or is given up. Names with folder parts are neither
 * requested nor written, and at level 1 picks send nothing.
 */
#include "audio/AudioStation.h"

#include "shell/TimerHost.h"
#include "views/BulkContents.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using namespace test;

TEST(RecordingsListFile, ReadsTheCountAndThePairsAfterTwoSkippedItems)
{
    struct Case {
        const char* what;
        QByteArray file;
        int count;
        QList<QByteArray> names;
        bool whole;
    };
    // Items are separated by commas or line ends: the first two are skipped, the third is the
    // count, then come name and length pairs, and quotes let a name hold a comma. A count outside
    // 16 bits gives 0 and a file not read whole; a negative count reads no names but counts as
    // whole; a list that ends early keeps the pairs it got.
    const Case cases[] = {
        {"two recordings, one a line", "x,y\r\n2\r\nCall 1.mp3,0:42\r\n\"Call, two.mp3\",12:00\r\n", 2,
         {"Call 1.mp3", "Call, two.mp3"}, true},
        {"none", "a\r\nb\r\n0\r\n", 0, {}, true},
        {"ends early", "a,b,3,one.mp3,1:00,two.mp3", 3, {"one.mp3"}, false},
        {"no count", "a,b", 0, {}, false},
        {"count no 16-bit number", "a,b,70000,one.mp3,1", 0, {}, false},
        {"negative count", "a,b,-4,one.mp3,1", -4, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordingsListFile list = readRecordingsList(c.file);
        EXPECT_EQ(list.count, c.count);
        EXPECT_EQ(list.names, c.names);
        EXPECT_EQ(list.whole, c.whole);
    }

    QByteArray many = "a,b,10001\r\n";
    for (int i = 1; i <= 10001; ++i)
        many += "r" + QByteArray::number(i) + ".mp3,0:01\r\n";
    const RecordingsListFile tooMany = readRecordingsList(many);
    EXPECT_FALSE(tooMany.whole);
    // A count of 10001 is more than the list holds: 10000 names are read and the file is not
    // whole.
    EXPECT_EQ(tooMany.names.size(), 10000);
}

TEST(RecordingsListFile, TheRequestNamesTheRowInFourHexDigits)
{
    // The row is sent as four upper-case hex digits, so 300 becomes 012C.
    const std::pair<int, QByteArray> cases[] = {{1, "0001"}, {5, "0005"}, {255, "00FF"}, {256, "0100"},
                                                {300, "012C"}, {10000, "2710"}};
    for (const auto& [index, bytes] : cases)
        EXPECT_EQ(RecordingsList::indexBytes(index), bytes) << index;
}

class RecordingsListStation : public AudioStation {
protected:
    // The list file as the server's transfer leaves it, then the 50 ms fill.
    void listArrives(const QByteArray& file)
    {
        ASSERT_TRUE(writeFile(workFile(u"FL.Tmp"_s), file));
        list().LVmp3TIM_Timer();
    }
};

TEST_F(RecordingsListStation, EachListReplacesTheRowsUnlessItCannotBeReadWhole)
{
    listArrives("x,y,2\r\nCall 1.mp3,0:42\r\nCall 2.mp3,12:00\r\n");
    // Rows show the name without its .mp3 ending, next to the length as written.
    EXPECT_EQ(rows(), QStringList({u"Call 1|0:42"_s, u"Call 2|12:00"_s}));
    EXPECT_EQ(list().MP3Count, 2);

    QByteArray many = "a,b,10001\r\n";
    for (int i = 1; i <= 10001; ++i)
        many += "r" + QByteArray::number(i) + ".mp3,0:01\r\n";
    listArrives(many);
    EXPECT_EQ(rows().size(), 2) << "more than the list holds keeps the rows";

    listArrives("x,y,3\r\nA.mp3,1\r\nab3,2\r\nC.mp3,3\r\n");
    EXPECT_EQ(rows(), QStringList({u"A|1"_s})) << "a name too short ends the filling";

    // A count of 0, read whole, clears every row.
    listArrives("x,y,0\r\n");
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(RecordingsListStation, APickAsksTheServerByRowOrDecodesTheLocalCopy)
{
    FakeServer server;
    // The script expects the request for row 2, then REQLUD, which the header click sends.
    granting(server, 2).expectMatch(u"REQMP3[0-9A-F]{3}0002"_s).expectMatch(u"REQLUD[0-9A-F]{3}"_s);
    join(server, 2);
    // A decoder name that cannot start, so a local pick ends in the start-failure caption instead
    // of playing.
    player().decoderName = u"qevtest-no-decoder"_s;
    listArrives("x,y,2\r\nCall 1.mp3,0:42\r\nCall 2.mp3,12:00\r\n");

    click(2);
    EXPECT_EQ(list().MP3ReqIndex, 2);
    EXPECT_EQ(list().SelMP3, "Call 2.mp3");
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().title.toStdString();
    // While the request is open the transfer bar shows and the watchdog StatusTIM is off.
    EXPECT_TRUE(station->protocol.receiver.view().barShown());
    EXPECT_FALSE(client->StatusTIM.enabled());
    // The double click that follows finds the download under way.
    list().LV_DblClick();
    QTest::qWait(200);
    list().LV_ColumnClick();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // The double click during the download sent no second request.
    EXPECT_EQ(sentSinceJoin(server).count("REQMP3"), 1);

    // Row 2's recording never comes; once its request is given up, a copy in
    // the work folder goes to the decoder at once.
    ASSERT_TRUE(writeFile(workFile(u"Call 1.mp3"_s), "ID3"));
    // A 100 ms limit gives up row 2's request soon, which turns the watchdog back on and hides the
    // bar.
    station->bulkContents.flags.recordingRequests.setLimit(std::chrono::milliseconds(100));
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->StatusTIM.enabled(); }, 10000));
    EXPECT_FALSE(station->protocol.receiver.view().barShown());
    click(1);
    EXPECT_EQ(player().clsPlayer.WaveLoaded(), false);
    // The local copy goes straight to the decoder, which cannot start.
    EXPECT_EQ(station->views.player.NPLabel->text(), u"ShellExecute Failed - 2"_s);
    EXPECT_FALSE(player().PlayOnLoad);
    list().LV_DblClick();
    EXPECT_TRUE(player().PlayOnLoad);
}

TEST_F(RecordingsListStation, ANameThatIsNotAPlainFileNameIsNeitherAskedForNorOpened)
{
    // Both names have a folder part, yet the list still shows them as rows.
    listArrives("x,y,2\r\n../x.mp3,0:01\r\nsub/dir.mp3,0:02\r\n");
    ASSERT_EQ(rows().size(), 2);
    // The server sends a recording while the list names the first row.
    list().MP3ReqIndex = 1;
    station->bulkContents.hooks.WaveLoaded = [] { return true; };
    FakeServer server;
    granting(server, 2).send(bulkTransfer("ID3 bytes", "MP3"));
    join(server, 2);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->StatusTIM.enabled(); }, 5000));
    // Relative to the work folder, ../x.mp3 is the home, and nothing is written there or in the
    // work folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + u"/x.mp3"_s));
    EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList({u"FL.Tmp"_s})) << "nothing written, nothing decoded";

    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        boxes.shown.clear();
        click(row);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"Load ERROR"_s);
        EXPECT_EQ(boxes.shown[0].text, u"Error! Cannot Load the Requested Sound File!   "_s);
        EXPECT_FALSE(station->protocol.receiver.view().barShown());
    }
    QTest::qWait(200);
    EXPECT_TRUE(sentSinceJoin(server).isEmpty()) << "nothing asked for";
}

TEST_F(RecordingsListStation, ARequestThatIsNeverAnsweredGivesTheWatchdogBack)
{
    FakeServer server;
    join(server, 2);
    listArrives("x,y,1\r\nCall 1.mp3,0:42\r\n");
    // With a 2 s limit, the 5 s wait below leaves room for the give-up to turn StatusTIM back on.
    station->bulkContents.flags.recordingRequests.setLimit(std::chrono::seconds(2));
    click(1);
    ASSERT_FALSE(client->StatusTIM.enabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->StatusTIM.enabled(); }, 5000));
    EXPECT_FALSE(station->protocol.receiver.view().barShown());
    // LV is enabled again after the give-up.
    EXPECT_TRUE(LV().isEnabled());
}

TEST_F(RecordingsListStation, ARecordingThatStallsOnItsWayGivesTheWatchdogBack)
{
    FakeServer server;
    // The transfer starts and never ends.
    granting(server, 2).expectPrefix("REQMP3").send("STARTDAT0510000ID3 and no more");
    join(server, 2);
    listArrives("x,y,1\r\nCall 1.mp3,0:42\r\n");
    click(1);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // DatREC turns true once the start of the transfer has been read.
    ASSERT_TRUE(QTest::qWaitFor([this] { return station->protocol.state.DatREC; }, 10000));
    EXPECT_FALSE(client->StatusTIM.enabled());
    // The stall watchdog drops it after a second; the link watchdog runs again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->StatusTIM.enabled(); }, 5000));
    EXPECT_FALSE(station->protocol.state.DatREC);
    EXPECT_FALSE(station->protocol.receiver.view().barShown());
    // A dropped transfer leaves no partial file.
    EXPECT_FALSE(QFileInfo::exists(workFile(u"Call 1.mp3"_s)));
}

// A pick by click or double click while a requested recording is on its way
// is refused, also once another transfer's end has hidden the bar; the
// recording then arrives under its own name, and the local copy the user
// tried to pick meanwhile keeps its bytes.
TEST_F(RecordingsListStation, APickWhileARecordingIsOnItsWayIsRefused)
{
    const QByteArray remote = "ID3 the remote recording A";
    FakeServer server;
    granting(server, 2)
        .awaitMatch(u"REQMP3[0-9A-F]{3}0001"_s)
        .send(bulkTransfer("BOB|10.1.1.5", "SCN"))
        // The test has tried its picks; the header click lets the recording come.
        .awaitMatch(u"REQLUD[0-9A-F]{3}"_s)
        .send(bulkTransfer(remote, "MP3"));
    join(server, 2);
    player().decoderName = u"qevtest-no-decoder"_s;
    client->TF().mp3SafetyTimer.setInterval(300);
    listArrives("x,y,3\r\nA.mp3,0:01\r\nB.mp3,0:02\r\nC.mp3,0:03\r\n");
    // A local C.mp3 whose bytes must survive the refused pick.
    ASSERT_TRUE(writeFile(workFile(u"C.mp3"_s), "ID3 local C"));

    click(1);
    ASSERT_EQ(list().MP3ReqIndex, 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return station->bulkContents.flags.StationListIn; }, 10000));
    // StationListIn marks the arrival of the SCN transfer; its end has hidden the bar even though
    // row 1's recording is still awaited.
    ASSERT_FALSE(station->protocol.receiver.view().barShown()) << "the other transfer's end hid the bar";
    click(3);
    list().LV_DblClick();
    EXPECT_EQ(list().MP3ReqIndex, 1) << "neither pick acted";
    // The header click sends REQLUD, which the script waits for before it sends the recording.
    list().LV_ColumnClick();

    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(workFile(u"A.mp3"_s)) == remote; }, 10000));
    EXPECT_EQ(readFile(workFile(u"C.mp3"_s)), "ID3 local C");
    EXPECT_FALSE(QFileInfo::exists(workFile(u"B.mp3"_s)));
    // The refused picks sent no request of their own.
    EXPECT_EQ(sentSinceJoin(server).count("REQMP3"), 1);

    // Once it has arrived, a pick acts again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->StatusTIM.enabled(); }, 10000));
    click(3);
    EXPECT_EQ(list().MP3ReqIndex, 3);
    EXPECT_EQ(list().SelMP3, "C.mp3");
}

TEST_F(RecordingsListStation, BelowViewOnlyAPickOrAHeaderClickDoesNothing)
{
    FakeServer server;
    // At level 1, join has already cleared the refusal box, so boxes.shown holds only what the
    // picks cause.
    join(server, 1);
    listArrives("x,y,1\r\nCall 1.mp3,0:42\r\n");
    click(1);
    list().LV_DblClick();
    list().LV_ColumnClick();
    QTest::qWait(200);
    EXPECT_TRUE(sentSinceJoin(server).isEmpty());
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
} // namespace qev
