/*
 * Checks BlockUpload's framed file upload against a scripted fake server. Each test writes
 * generated bytes to a temporary file, scripts the exchange the server expects, calls
 * SendFramedFile with a recording view, and then checks the outcome, the progress the view saw and
 * the bytes the server read. The exchange runs from the CRC announcement through a RECIVE line and
 * a header plus body for each block, as written out by hand in ADroppedLinkEndsTheBodyAtOnce.
 * Other tests cover messages queued behind an upload, two uploads meeting, failure outcomes, and
 * the static header and progress helpers.
 */
#include "ProtocolFixture.h"

#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FramedUploadScript.h"
#include "platform/Wait.h"
#include "protocol/BlockUpload.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Bytes that are not text: every value, repeated.
QByteArray binary(qsizetype size, int seed = 3)
{
    // Since 7 and 256 share no factor, every run of 256 consecutive bytes holds each byte value
    // exactly once; the seed only moves the starting value.
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(static_cast<unsigned char>((i * 7 + seed) % 256));
    return bytes;
}

// Records what the upload shows.
class RecordingView final : public BlockUploadView {
public:
    // maximumSeen keeps the highest bar value ever set. onValue runs after each value is stored,
    // so a test can act in the middle of an upload.
    int maximum = 0;
    int value = 0;
    bool shown = false;
    int maximumSeen = 0;
    QString status;
    std::function<void()> onValue;

    void setBarMaximum(int m) override { maximum = m; }
    int barMaximum() const override { return maximum; }
    void setBarValue(int v) override
    {
        value = v;
        maximumSeen = std::max(maximumSeen, v);
        if (onValue)
            onValue();
    }
    int barValue() const override { return value; }
    void setBarShown(bool s) override { shown = s; }
    void setStatusLine(const QString& text) override { status = text; }
};

// Holds the temporary directory, plus a server and a view for tests that need only one of each;
// SendsTheWholeExchangeByteForByte makes its own per case.
class BlockUploadTest : public ProtocolFixture {
protected:
    QTemporaryDir files;
    FakeServer server;
    RecordingView view;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        // If the temporary directory could not be made, this stops the test before any file is
        // written.
        ASSERT_TRUE(files.isValid());
    }

    // Always writes the same name and truncates it, so each call replaces the file the previous
    // call wrote.
    QString file(const QByteArray& bytes)
    {
        const QString path = files.filePath(u"upload.bin"_s);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return path;
    }

    BlockUpload& upload() { return protocol->blockUpload; }

    // Every test uploads under the same remote name, and the scripts expect that name in the
    // RECIVEATTATCH line.
    static BlockUploadRequest attachment(const QString& path)
    {
        return BlockUploadRequest{path, "ATCH-3-C1.bin", "ATT", "ATT", true};
    }
};

TEST_F(BlockUploadTest, SendsTheWholeExchangeByteForByte)
{
    struct Case {
        qsizetype size;
        int seed;
        int progressMaximum;
    };
    // Two full blocks and no short one; three full blocks and a 57-byte
    // rest; a file smaller than one block (still announced as 4096QB).
    const Case cases[] = {{8192, 3, 3}, {12345, 3, 4}, {100, 11, 10}};
    // Each case gets its own fake server and link, and abort() at the end closes the link before
    // the next case connects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        FakeServer fake;
        const QByteArray data = binary(c.size, c.seed);
        // "AttachmentSaved" is the confirmation sent after the full exchange.
        attachmentUploadExchange(fake.script(), data, "ATCH-3-C1.bin").send("AttachmentSaved");
        ASSERT_TRUE(fake.listen()) << fake.failure().toStdString();
        ASSERT_TRUE(connectTo());
        RecordingView shown;

        const BlockUploadResult result = upload().SendFramedFile(attachment(file(data)), &shown);

        EXPECT_EQ(result.outcome, BlockUploadOutcome::Confirmed);
        EXPECT_EQ(result.crcText, crcTextOf(data));
        EXPECT_TRUE(fake.waitFinished()) << fake.failure().toStdString();
        // 12345 bytes is 3 × 4096 + 57, and the bar's maximum for it is 4.
        EXPECT_EQ(shown.maximum, c.progressMaximum);
        EXPECT_EQ(shown.status, u"Sent. Awaiting CRC Confirmation..."_s);
        EXPECT_FALSE(shown.shown);
        EXPECT_FALSE(state().BigXfer);
        client->WS1.abort();
    }
}

TEST_F(BlockUploadTest, OtherMessagesWaitBehindTheUpload)
{
    const QByteArray data = binary(12345);
    attachmentUploadExchange(server.script(), data, "ATCH-3-C1.bin").send("GotFILE");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    std::vector<bool> sentDuringBody;
    // Each block's progress step comes while the upload holds the link.
    view.onValue = [&] {
        if (view.value > 0)
            sentDuringBody.push_back(sender().SocSND("REQLAT123"));
    };

    const BlockUploadResult result = upload().SendFramedFile(attachment(file(data)), &view);

    EXPECT_EQ(result.outcome, BlockUploadOutcome::Confirmed);
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_FALSE(sentDuringBody.empty());
    EXPECT_EQ(std::count(sentDuringBody.begin(), sentDuringBody.end(), true), qsizetype(sentDuringBody.size()));
    // 4 is the bar maximum for 12345 bytes.
    EXPECT_EQ(view.maximumSeen, 4);
    const QByteArray& received = server.connection(0).received;
    // Waits, because the queued messages may still be on their way after SendFramedFile returns;
    // received is a reference and sees the bytes as they arrive.
    const QByteArray behind = QByteArray("REQLAT123").repeated(qsizetype(sentDuringBody.size()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.endsWith("ENDATT" + behind); }, 5000))
        << printable(received.right(80)).toStdString();
}

// Two block uploads never meet: while one has announced itself and holds the
// link, a framed upload is busy and sends nothing (its CRC would wait behind
// the other with no end); while a framed upload runs, from its CRC on, no
// other announces itself.
TEST_F(BlockUploadTest, ASecondBlockUploadIsBusyWhileOneRuns)
{
    const QByteArray data = binary(5000);
    server.script().expect("RECIVEMRF");
    attachmentUploadExchange(server.script(), data, "ATCH-3-C1.bin").send("GotFILE");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 5000));
    const QByteArray& received = server.connection(0).received;

    {
        // While the unit returned by Announce is alive, it holds the link. Leaving the block
        // releases it.
        std::optional<PacedSocketWriter::Unit> held = upload().Announce("RECIVEMRF");
        ASSERT_TRUE(held);
        EXPECT_EQ(upload().SendFramedFile(attachment(file(data)), &view).outcome, BlockUploadOutcome::Busy);
        // Waits 100 ms to show that the busy upload wrote nothing.
        QTest::qWait(100);
        EXPECT_EQ(received, "RECIVEMRF");
    }

    std::optional<bool> announced;
    // Only the first progress step tries to announce; the optional records that single attempt.
    view.onValue = [&] {
        if (!announced)
            announced = upload().Announce("RECIVEPICA7_01.jpg,").has_value();
    };
    EXPECT_EQ(upload().SendFramedFile(attachment(file(data)), &view).outcome, BlockUploadOutcome::Confirmed);
    EXPECT_EQ(announced, std::optional<bool>(false));
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // The released announcement comes first, and the framed upload's CRC follows right after it.
    EXPECT_TRUE(received.startsWith("RECIVEMRFCRCVAL"));
    EXPECT_FALSE(received.contains("RECIVEPIC"));
}

TEST_F(BlockUploadTest, ReportsACorruptArrival)
{
    const QByteArray data = binary(5000);
    attachmentUploadExchange(server.script(), data, "ATCH-3-C1.bin").send("BADCRC1A 2B 3C 4D");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());

    const BlockUploadResult result = upload().SendFramedFile(attachment(file(data)), &view);

    EXPECT_EQ(result.outcome, BlockUploadOutcome::BadCrc);
    EXPECT_EQ(result.XferMessage, u"VORN Tessivane Reporting that the Data arrived Corrupt.            "_s);
    // A corrupt arrival produces no "Send Failed" box, and the CRC flag is cleared again.
    EXPECT_FALSE(result.sendFailedBox());
    EXPECT_FALSE(state().BadCrcFlag);
}

TEST_F(BlockUploadTest, WaitsTenSecondsForTheConfirmation)
{
    const QByteArray data = binary(5000);
    // No confirmation is scripted, so the upload has to run out its wait.
    attachmentUploadExchange(server.script(), data, "ATCH-3-C1.bin");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    QElapsedTimer clock;
    clock.start();

    const BlockUploadResult result = upload().SendFramedFile(attachment(file(data)), &view);

    EXPECT_EQ(result.outcome, BlockUploadOutcome::NoResponse);
    EXPECT_EQ(result.XferMessage, u"No Response from Server!            "_s);
    // 9500 rather than 10000 leaves room for the timer firing a little early.
    EXPECT_GE(clock.elapsed(), 9500);
}

TEST_F(BlockUploadTest, ADroppedLinkEndsTheBodyAtOnce)
{
    // The server acknowledges the first block and closes the link after reading the second.
    const QByteArray data = binary(20000);
    Script& script = server.script();
    script.expect("CRCVAL" + crcTextOf(data)).send("GiddyUp");
    script.expect("RECIVEATTATCH-3-C1.bin,").send("Msg_Rec");
    script.expect("4096QB").send("Msg_Rec");
    script.expectJoined(data.mid(0, 4096)).send("Msg_Rec4096");
    script.expectJoined(data.mid(4096, 4096)).close();
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    QElapsedTimer clock;
    clock.start();

    const BlockUploadResult result = upload().SendFramedFile(attachment(file(data)), &view);

    EXPECT_EQ(result.outcome, BlockUploadOutcome::BodyFailed);
    // Well under the confirmation wait: the close ends the body at once, with no timeout.
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_FALSE(state().BigXfer);
    const std::optional<BoxRequest> box = result.sendFailedBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (BoxRequest{u"Failed"_s, u"Send Failed\r\nError# 0 - "_s, BoxIcon::Information}));
    // After a failure the socket is free again for other messages.
    EXPECT_FALSE(upload().busy());
}

// The server confirms the file and closes its end at once: the
// confirmation, read before the close, is handled before the lost link
// counts.
TEST_F(BlockUploadTest, AConfirmationJoinedToTheServersCloseCounts)
{
    const QByteArray data = binary(9000);
    // The confirmation and the close are the last two script steps.
    attachmentUploadExchange(server.script(), data, "ATCH-3-C1.bin").send("AttachmentSaved").close();
    // From the end keyword on the server writes without pauses.
    server.received = [&](int) {
        // The connection index passed in is not used.
        if (server.connection(0).received.endsWith("ENDATT"))
            server.setSendPause(0);
    };
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());

    const BlockUploadResult result = upload().SendFramedFile(attachment(file(data)), &view);

    EXPECT_EQ(result.outcome, BlockUploadOutcome::Confirmed) << result.XferMessage.toStdString();
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
}

TEST_F(BlockUploadTest, TimeoutEndsTheBodyButAPlainAcknowledgementDoesNotEndABlock)
{
    const QByteArray data = binary(9000);
    Script& script = server.script();
    script.expect("CRCVAL" + crcTextOf(data)).send("GiddyUp");
    script.expect("RECIVEATTATCH-3-C1.bin,").send("Msg_Rec");
    script.expect("4096QB").send("Msg_Rec");
    // A stray "Msg_Rec" while a block waits for its own acknowledgement.
    script.expectJoined(data.mid(0, 4096)).send("Msg_Rec").pause(300).send("TIMEOUT");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());

    const BlockUploadResult result = upload().SendFramedFile(attachment(file(data)), &view);

    EXPECT_EQ(result.outcome, BlockUploadOutcome::BodyFailed);
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // Nothing after the first block: the second never left.
    EXPECT_EQ(server.connection(0).received.size(),
              QByteArray("CRCVAL" + crcTextOf(data) + "RECIVEATTATCH-3-C1.bin,4096QB").size() + 4096);
    // The timeout flag is cleared once the failure has been reported.
    EXPECT_FALSE(state().XferTimeoutFlag);
}

TEST_F(BlockUploadTest, AFileWithoutAUsableCrcSendsNothing)
{
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    // An empty file sums to 0, and a missing one cannot be read: neither is
    // ever announced (no "CRCVALUnknown").
    for (const QString& path : {file(QByteArray()), files.filePath(u"missing.bin"_s)}) {
        SCOPED_TRACE(path.toStdString());
        const BlockUploadResult result = upload().SendFramedFile(attachment(path), &view);
        EXPECT_EQ(result.outcome, BlockUploadOutcome::NoCrc);
        EXPECT_EQ(result.XferMessage, u"Failed to acquire valid 32-Bit CRC from Attachment."_s);
    }
    // Processes events and waits 100 ms so that any stray write would reach the server before the
    // check.
    doEvents();
    QTest::qWait(100);
    EXPECT_TRUE(server.connection(0).received.isEmpty());
}

TEST(BlockUploadHeader, PadsShortCountsAndRoundsTheBarHalfToEven)
{
    // The count is zero-padded to four digits and followed by "QB".
    EXPECT_EQ(BlockUpload::BlockHeader(57), QByteArray("0057QB"));
    EXPECT_EQ(BlockUpload::BlockHeader(100), QByteArray("0100QB"));
    EXPECT_EQ(BlockUpload::BlockHeader(4096), QByteArray("4096QB"));
    // The expectations fit this: up to one block gives 10. Beyond that, the size divided by 4096
    // is rounded half to even and one is added. For example, 10240 is 2.5, which rounds to 2 and
    // gives 3; 14336 is 3.5, which rounds to 4 and gives 5; 12345 gives 3 and then 4.
    EXPECT_EQ(BlockUpload::ProgressMaximum(100), 10);
    EXPECT_EQ(BlockUpload::ProgressMaximum(4096), 10);
    EXPECT_EQ(BlockUpload::ProgressMaximum(10240), 3);
    EXPECT_EQ(BlockUpload::ProgressMaximum(12345), 4);
    EXPECT_EQ(BlockUpload::ProgressMaximum(14336), 5);
}

} // namespace
