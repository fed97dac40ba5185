#include "ProtocolFixture.h"

#include "fakeserver/BulkTransfer.h"
#include "platform/Wait.h"
#include "support/StallMeter.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

QList<QByteArray> piecesOf(const BulkContent& content)
{
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < content.pieceCount(); ++i)
        pieces.append(content.piece(i).toByteArray());
    return pieces;
}

// Remembers what the receiver did to the bar, on top of the real widget.
class RecordingView final : public TransferView {
public:
    QProgressBar bar;
    ProgressBarTransferView inner{&bar, [this] { ++autoScrolls; }};
    QList<int> values;
    int autoScrolls = 0;

    RecordingView() { bar.hide(); }
    int barMaximum() const override { return inner.barMaximum(); }
    void setBarMaximum(int maximum) override { inner.setBarMaximum(maximum); }
    void setBarValue(int value) override
    {
        values.append(value);
        inner.setBarValue(value);
    }
    void setBarShown(bool shown) override { inner.setBarShown(shown); }
    bool barShown() const override { return inner.barShown(); }
    void autoScrollMainLog() override { inner.autoScrollMainLog(); }
};

class BulkReceiverTest : public ProtocolFixture {
protected:
    std::vector<BulkContent> contents;
    RecordingView view;
    FakeServer server;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        receiver().setView(&view);
        receiver().BulkContentIn = [this](BulkContent c) { contents.push_back(std::move(c)); };
    }

    void TearDown() override
    {
        receiver().setView(nullptr);
        ProtocolFixture::TearDown();
    }

    BulkReceiver& receiver() { return protocol->receiver; }

    // Sends the reads from the fake server, one write each, and waits until
    // the client has taken them all.
    void serve(const QList<QByteArray>& reads)
    {
        server.script().sendEach(reads);
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        ASSERT_TRUE(connectTo());
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
        settle();
    }

    // Lets the last reads reach the dispatcher.
    void settle() { waitUntil([] { return false; }, 100); }

    bool idle() const
    {
        return !protocol->state.DatREC && protocol->receiver.ChunkIndex() == 0 && protocol->receiver.RecvBytes() == 0;
    }
};

struct SplitRow {
    const char* name;
    QList<QByteArray> reads;
    QByteArray endCode;
    QList<QByteArray> pieces;
};

TEST_F(BulkReceiverTest, JoinsThePiecesOfEveryReadInOrder)
{
    const QByteArray log = "{\\rtf1 x}";
    const QList<SplitRow> rows{
        {"whole transfer in one read", {"STARTDAT03005abcdeENDLOG"}, "LOG", {"abcde"}},
        {"header with part of the payload", {"STARTDAT0210abcde", "fgh", "ijENDLOG"}, "LOG", {"abcde", "fgh", "ij"}},
        {"header alone stores nothing", {"STARTDAT0210", "abcde", "fghijENDNPP"}, "NPP", {"abcde", "fghij"}},
        {"end marker alone gives an empty last piece", {"STARTDAT0210", "abcdefghij", "ENDLOG"}, "LOG",
         {"abcdefghij", ""}},
        {"keywords inside a transfer's length are payload",
         {"STARTDAT0232", "abcde", "LGUPxx", "DATA065", "TERMINATE", "RHBUx", "ENDADM"},
         "ADM",
         {"abcde", "LGUPxx", "DATA065", "TERMINATE", "RHBUx", ""}},
        {"a new header starts afresh", {"STARTDAT0210abc", "def", "STARTDAT0204wxyz", "ENDMPF"}, "MPF", {"wxyz", ""}},
        {"the last of the codes", {"STARTDAT01" "3abcENDMPF"}, "MPF", {"abc"}},
        {"a wide zero-padded length field", {bulkTransfer(log, "TX2", 12)}, "TX2", {log}},
    };
    for (const SplitRow& row : rows) {
        SCOPED_TRACE(row.name);
        contents.clear();
        for (const QByteArray& read : row.reads)
            dispatch(read);
        ASSERT_EQ(contents.size(), 1u);
        EXPECT_EQ(contents[0].endCode, row.endCode);
        EXPECT_EQ(bulkEndCodes()[size_t(contents[0].codeNumber - 1)].code, row.endCode);
        EXPECT_EQ(piecesOf(contents[0]), row.pieces);
        EXPECT_EQ(contents[0].payload, row.pieces.join());
        EXPECT_TRUE(idle());
        EXPECT_FALSE(view.barShown());
    }
    EXPECT_EQ(boxes.beeps, 0);
}

TEST_F(BulkReceiverTest, ManyReadsFromTheServerArriveAsOnePayloadHandedOverOnce)
{
    QByteArray payload;
    for (int i = 0; i < 3000; ++i)
        payload += char('A' + i % 26);
    payload += "\xE9\xFA\xFE\x00\xFF"_ba;
    const QList<QByteArray> reads = splitEvery(bulkTransfer(payload, "LOG"), 250);
    ASSERT_GT(reads.size(), 10);

    serve(reads);

    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].endCode, "LOG");
    EXPECT_EQ(contents[0].payload, payload);
    EXPECT_EQ(contents[0].announcedLength, payload.size());
    EXPECT_EQ(contents[0].pieceCount(), reads.size());
    EXPECT_TRUE(idle());
}

TEST_F(BulkReceiverTest, ProgressBarCountsTheReadsUpToItsMaximum)
{
    // 14 header characters, 1000 payload: the bar runs to 1018.
    const QByteArray payload(1000, 'p');
    dispatch("STARTDAT041000" + payload.first(386)); // 400 bytes
    EXPECT_TRUE(view.barShown());
    EXPECT_EQ(view.bar.maximum(), 1018);
    EXPECT_EQ(view.bar.value(), 400);
    EXPECT_EQ(receiver().RecvBytes(), 400);
    EXPECT_EQ(receiver().StartDatHeader(), "STARTDAT041000");

    dispatch(payload.sliced(386, 600)); // 1000 in all
    EXPECT_EQ(view.bar.value(), 1000);
    dispatch(payload.sliced(986, 14) + "RHBU"); // 1018: at the maximum
    EXPECT_EQ(receiver().RecvBytes(), 1018);
    // The header read is counted once, though the bar is set for it twice.
    EXPECT_EQ(view.values, (QList<int>{400, 400, 1000}));

    dispatch("ENDLOG");
    EXPECT_FALSE(view.barShown());
    EXPECT_EQ(view.bar.value(), 0);
    ASSERT_EQ(contents.size(), 1u);
    // The notice the server slipped in is no part of it.
    EXPECT_EQ(contents[0].payload, payload);
}

TEST_F(BulkReceiverTest, StrayPieceWhileIdleOnlyScrollsTheMainLogAndHidesTheBar)
{
    view.setBarShown(true);
    EXPECT_EQ(dispatch("DATA065"), 24);
    EXPECT_EQ(view.autoScrolls, 1);
    EXPECT_FALSE(view.barShown());
    dispatch("some text the server sent unasked");
    EXPECT_EQ(view.autoScrolls, 2);
    EXPECT_TRUE(contents.empty());
    EXPECT_TRUE(idle());
}

TEST_F(BulkReceiverTest, MalformedOrOversizedHeadersAreNotTakenAsHeaders)
{
    const QList<QByteArray> headers{
        "STARTDAT",
        "STARTDAT0",
        "STARTDAT00",
        "STARTDATx1",
        "STARTDAT0512",        // shorter than its length field
        "STARTDAT051x345abc",  // length not decimal
        "STARTDAT-112",
        "STARTDAT102000000000", // past the bound on a transfer's size
        "STARTDAT09268435457",  // one byte past it
        "STARTDAT2099999999999999999999", // past any integer
    };
    for (const QByteArray& header : headers) {
        SCOPED_TRACE(header.toStdString());
        dispatch(header);
        EXPECT_FALSE(state().DatREC);
        EXPECT_FALSE(view.barShown());
    }
    // During a transfer such a read is just a piece.
    dispatch("STARTDAT0210");
    dispatch("STARTDAT00");
    dispatch("ENDLOG");
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].payload, "STARTDAT00");

    // The largest size allowed is taken.
    const QByteArray largest = QByteArray::number(BulkReceiver::kMaxAnnouncedLength);
    dispatch("STARTDAT" + QByteArray::number(largest.size()).rightJustified(2, '0') + largest);
    EXPECT_TRUE(state().DatREC);
    EXPECT_EQ(receiver().AnnouncedLength(), BulkReceiver::kMaxAnnouncedLength);
}

TEST_F(BulkReceiverTest, StalledTransferIsAbandonedAndItsLateEndComesAlone)
{
    state().ReqPending = true;
    QElapsedTimer clock;
    clock.start();
    serve({"STARTDAT0220abcde", "fghij"});
    ASSERT_TRUE(state().DatREC);
    ASSERT_TRUE(waitUntil([this] { return !state().DatREC; }, 10000));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_FALSE(state().ReqPending);
    EXPECT_FALSE(view.barShown());
    EXPECT_TRUE(idle());
    EXPECT_FALSE(receiver().SensingTIM.enabled());

    // The rest of the abandoned transfer is no longer stored, and its end
    // replaces nothing: its last reads are no whole log. Nor does an end
    // whose header never came.
    dispatch("klmno");
    EXPECT_TRUE(idle());
    dispatch("pqrstENDLOG");
    dispatch("loose textENDLOG");
    EXPECT_TRUE(contents.empty());
    EXPECT_TRUE(idle());
}

TEST_F(BulkReceiverTest, SplitOrTrailedEndMarkerIsNotSeenAndTheWatchdogEndsTheTransfer)
{
    dispatch("STARTDAT0205abcde");
    dispatch("END");
    dispatch("LOG");
    dispatch("xyzENDLOG ");
    EXPECT_TRUE(state().DatREC);
    EXPECT_EQ(receiver().ChunkIndex(), 4);
    EXPECT_TRUE(waitUntil([this] { return !state().DatREC; }, 10000));
    EXPECT_TRUE(contents.empty());
    EXPECT_EQ(boxes.beeps, 1);
}

TEST_F(BulkReceiverTest, WatchdogAfterACompletedTransferDoesNothing)
{
    state().ReqPending = true;
    dispatch("STARTDAT0205abcdeENDMLS");
    EXPECT_TRUE(receiver().SensingTIM.enabled());
    waitUntil([this] { return !receiver().SensingTIM.enabled(); }, 3000);
    EXPECT_FALSE(receiver().SensingTIM.enabled());
    EXPECT_EQ(boxes.beeps, 0);
    // The content step, not the receiver, decides about this code's request.
    EXPECT_TRUE(state().ReqPending);
}

TEST_F(BulkReceiverTest, DroppedConnectionAbandonsTheTransferAndTheNextOneArrives)
{
    server.script(0).send("STARTDAT0230abcde").send("fghij").close();
    server.script(1).send(bulkTransfer("second", "LOG"));
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(state().DatREC);
    ASSERT_TRUE(waitUntil([this] { return !state().DatREC; }, 10000));
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_TRUE(contents.empty());

    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(waitUntil([this] { return !contents.empty(); }, 10000));
    EXPECT_EQ(contents[0].payload, "second");
}

TEST_F(BulkReceiverTest, LyingLengths)
{
    // Shorter than announced: handed over as it came, with the announced
    // length for the content steps that check it.
    dispatch("STARTDAT0210abcENDREC");
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].payload, "abc");
    EXPECT_EQ(contents[0].announcedLength, 10);
    EXPECT_EQ(boxes.beeps, 0);

    // Far longer than announced: given up once past the slack, and the
    // memory goes with it.
    state().ReqPending = true;
    dispatch("STARTDAT0210");
    const QByteArray block(256 * 1024, 'z');
    int sent = 0;
    while (state().DatREC && sent < 16) {
        dispatch(block);
        ++sent;
    }
    EXPECT_FALSE(state().DatREC);
    EXPECT_EQ(qint64(sent) * block.size(), BulkReceiver::kLengthSlack + block.size());
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_FALSE(state().ReqPending);
    EXPECT_TRUE(idle());
    EXPECT_FALSE(view.barShown());

    // The client goes on receiving.
    dispatch(bulkTransfer("fine", "NOC"));
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[1].payload, "fine");
}

TEST_F(BulkReceiverTest, TransfersBackToBackAndOneInsideTheOthersContentStep)
{
    const QByteArray first = QByteArray(5000, 'L') + "first";
    const QByteArray second = QByteArray(3000, 'N') + "second";
    const QByteArray third = "third";
    QList<QByteArray> seenInside;
    receiver().BulkContentIn = [&](BulkContent c) {
        if (c.endCode == "LOG") {
            // The receiver is already free for the next transfer, which
            // completes while this step lets events run.
            EXPECT_TRUE(idle());
            EXPECT_TRUE(waitUntil([&] { return !seenInside.isEmpty(); }, 5000));
            EXPECT_EQ(c.payload, first);
        } else {
            seenInside.append(c.endCode);
        }
        contents.push_back(std::move(c));
    };
    QList<QByteArray> reads = splitEvery(bulkTransfer(first, "LOG"), 1400);
    reads += splitEvery(bulkTransfer(second, "NPP"), 1400);
    reads += bulkTransfer(third, "HOT");
    serve(reads);
    ASSERT_TRUE(waitUntil([this] { return contents.size() == 3; }, 10000));
    EXPECT_EQ(seenInside.first(), "NPP");
    EXPECT_EQ(contents[0].endCode, "NPP");
    EXPECT_EQ(contents[0].payload, second);
    EXPECT_EQ(contents[1].endCode, "LOG");
    EXPECT_EQ(contents[1].payload, first);
    EXPECT_EQ(contents[2].payload, third);
    EXPECT_TRUE(idle());
}

TEST_F(BulkReceiverTest, WaitingSenderIsTimedFromTheLastPiece)
{
    // Pieces come every 300 ms for longer than the sender's 600 ms limit.
    server.script()
        .expectPrefix("REQLOG")
        .send("STARTDAT0215abc")
        .pause(300)
        .send("defgh")
        .pause(300)
        .send("ijk")
        .pause(300)
        .send("lmnoENDLOG");
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(connectTo());
    bool arrived = false;
    receiver().BulkContentIn = [&](BulkContent c) {
        contents.push_back(std::move(c));
        arrived = true;
    };
    const AnswerWait result = sender().waitForAnswer(arrived, [this] { return sender().sendRequest("REQLOG"); },
                                                     std::nullopt, 600);
    EXPECT_EQ(result, AnswerWait::Answered);
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].payload, "abcdefghijklmno");
}

TEST_F(BulkReceiverTest, StalledTransferCheckBeforeAUserAction)
{
    // Nothing arriving: go on.
    EXPECT_TRUE(receiver().stalledTransferCheck());

    // Arriving, watchdog running: hold back and leave it alone.
    state().ReqPending = true;
    dispatch("STARTDAT0210abc");
    EXPECT_FALSE(receiver().stalledTransferCheck());
    EXPECT_TRUE(state().DatREC);
    EXPECT_EQ(receiver().ChunkIndex(), 1);
    EXPECT_TRUE(state().ReqPending);

    // Watchdog stopped without having acted: the transfer is dropped.
    receiver().SensingTIM.setEnabled(false);
    EXPECT_TRUE(receiver().stalledTransferCheck());
    EXPECT_TRUE(idle());
    EXPECT_FALSE(state().ReqPending);
    EXPECT_FALSE(view.barShown());
    EXPECT_EQ(boxes.beeps, 0);
}

// A backlog of 2 MiB of tiny transfers written at once, as a server sends it
// to a station that read late: the thread keeps turning its event loop while
// the transfers are found and handed over one by one, every one of them.
TEST_F(BulkReceiverTest, ABurstOfTinyTransfersKeepsTheThreadTurning)
{
    const QByteArray transfer = "STARTDAT0203abcENDSCN";
    const qsizetype count = (qsizetype(2) << 20) / transfer.size();
    const QByteArray burst = transfer.repeated(count);
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    client->WS1.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    ASSERT_TRUE(client->WS1.waitForConnected(10000));
    ASSERT_TRUE(listener.waitForNewConnection(10000));
    QTcpSocket* serverSide = listener.nextPendingConnection();

    std::optional<StallMeter> stalls;
    bool allHandedOver = false;
    EXPECT_TRUE(withinBoundsOnSomeRun([&] {
        contents.clear();
        stalls.emplace();
        serverSide->write(burst);
        allHandedOver = QTest::qWaitFor([&] { return qsizetype(contents.size()) == count; }, 300000);
        return !allHandedOver || stalls->withinBounds();
    })) << stalls->figures();
    ASSERT_TRUE(allHandedOver) << contents.size() << " of " << count;
    EXPECT_EQ(contents.back().endCode, "SCN");
    EXPECT_EQ(contents.back().payload, "abc");
    EXPECT_TRUE(idle());
}

} // namespace

// An upload holds the link for a second and a half while a transfer's rest
// arrives: its pieces wait behind the upload, and the watchdog counts none of
// that time. The transfer is whole once the upload has ended.
TEST_F(BulkReceiverTest, ATransferHeldBehindAnUploadIsNotGivenUp)
{
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.connectionCount() == 1; }, 5000));
    server.sendNow(0, "STARTDAT0210abcde");
    ASSERT_TRUE(waitUntil([this] { return state().DatREC; }, 10000));
    std::optional<PacedSocketWriter::Unit> unit = sender().writer().openUnit();
    ASSERT_TRUE(unit.has_value());
    server.sendNow(0, "fghij");
    server.sendNow(0, "ENDHOT");
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(state().DatREC) << "given up while its pieces waited behind the upload";
    EXPECT_TRUE(contents.empty());
    unit->close();
    ASSERT_TRUE(waitUntil([this] { return !contents.empty(); }, 10000));
    EXPECT_EQ(contents[0].payload, "abcdefghij");
    EXPECT_EQ(boxes.beeps, 0);
}

// A server that sends fewer bytes than it announced, its end marker last: when
// the watchdog finds the bytes ending with that marker, the transfer ended
// there and goes to its content step (a record file then finds it short and
// asks again). A quoted marker with more bytes behind it stays payload.
TEST_F(BulkReceiverTest, AShortTransferEndsAtItsMarkerWhenTheWatchdogFires)
{
    serve({"STARTDAT0220abcde", "fghijENDREC"});
    EXPECT_TRUE(contents.empty());
    ASSERT_TRUE(waitUntil([this] { return !contents.empty(); }, 10000));
    EXPECT_EQ(contents[0].payload, "abcdefghij");
    EXPECT_EQ(contents[0].codeNumber, 27);
    EXPECT_EQ(contents[0].announcedLength, 20);
    EXPECT_EQ(boxes.beeps, 0);
    EXPECT_TRUE(idle());
    // The framing no longer takes what follows as the transfer's rest.
    server.sendNow(0, "STARTDAT0203xyzENDSCN");
    ASSERT_TRUE(waitUntil([this] { return contents.size() == 2; }, 10000));
    EXPECT_EQ(contents[1].payload, "xyz");

    server.sendNow(0, "STARTDAT0220abcde");
    server.sendNow(0, "ENDRECfghij");
    ASSERT_TRUE(waitUntil([this] { return boxes.beeps == 1; }, 10000));
    EXPECT_EQ(contents.size(), 2u);
}

// A transfer longer than its header says, with nothing slipped in that
// explains it, is not taken; the station asks for the content again. A
// server that counts that length wrong every time is asked three times in a
// row, then the station beeps and stops asking; a good answer starts the
// count afresh.
TEST_F(BulkReceiverTest, ContentTooDamagedToTakeIsAskedAgainAFewTimesInARow)
{
    const QByteArray miscounted = "STARTDAT0203hot oneENDHOT";
    state().ReqPending = true;
    server.script()
        .send(miscounted)
        .expectPrefix("REQHOTKEYS")
        .send(miscounted)
        .expectPrefix("REQHOTKEYS")
        .send(miscounted)
        .expectPrefix("REQHOTKEYS")
        .send(miscounted)
        .pause(300)
        .send(bulkTransfer("hot one", "HOT"))
        .send(miscounted)
        .expectPrefix("REQHOTKEYS");
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(waitUntil([this] { return boxes.beeps == 1; }, 10000));
    EXPECT_FALSE(state().ReqPending);
    EXPECT_TRUE(contents.empty());
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].payload, "hot one");
    EXPECT_EQ(boxes.beeps, 1);
}
