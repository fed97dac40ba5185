#include "ProtocolFixture.h"

#include "platform/Wait.h"
#include "protocol/SendFile.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <vector>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Bytes that are not text: every value, repeated.
QByteArray binary(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(static_cast<unsigned char>((i * 7 + 3) % 256));
    return bytes;
}

class SendFileTest : public ProtocolFixture {
protected:
    QTemporaryDir files;
    int ended = 0;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        ASSERT_TRUE(files.isValid());
        upload().uploadEnded = [this] { ++ended; };
    }

    SimpleUpload& upload() { return protocol->upload; }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // The bracketed texts of the SEND lines in the debug log, in order.
    QList<QByteArray> sendLines() const
    {
        QFile log(client->debugLog.DebugLogPath);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = log.readAll();
        QList<QByteArray> sent;
        const QByteArray open(" -:- SEND: [");
        for (qsizetype at = all.indexOf(open); at >= 0; at = all.indexOf(open, at)) {
            at += open.size();
            // A record ends with "]" CR LF; pieces may hold anything else.
            const qsizetype end = all.indexOf("]\r\n", at);
            sent << all.mid(at, end - at);
            at = end;
        }
        return sent;
    }
};

TEST(SdatHeader, NamesTheLengthAndItsDigitCountInHexadecimal)
{
    const struct {
        qint64 length;
        QByteArray header;
    } cases[] = {
        {0, "SDAT010"},
        {9, "SDAT019"},
        {1400, "SDAT041400"},
        {12345, "SDAT0512345"},
        {999'999'999, "SDAT09999999999"},
        {1'000'000'000, "SDAT0A1000000000"},
        {4'294'967'296, "SDAT0A4294967296"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimpleUpload::SdatHeader(c.length), c.header) << c.length;
}

// The header, the bytes in pieces of 1400 and the end marker reach the server
// in order and unchanged, each message with its own SEND line.
TEST_F(SendFileTest, SendsHeaderPiecesAndEndMarker)
{
    const struct {
        const char* name;
        qsizetype size;
        QByteArray type;
        QList<qsizetype> pieces;
    } cases[] = {
        {"empty", 0, "REC", {}},
        {"one byte", 1, "PIC", {1}},
        {"one whole piece", 1400, "LST", {1400}},
        {"one byte over", 1401, "UML", {1400, 1}},
        {"several", 12345, "UMA", {1400, 1400, 1400, 1400, 1400, 1400, 1400, 1400, 1145}},
    };
    logToDesktop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray content = binary(c.size);
        const QString path = file(QString::fromLatin1(c.name), content);
        const QByteArray header = SimpleUpload::SdatHeader(c.size);
        FakeServer server;
        server.script().expectJoined(header + content + "E" + c.type);
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        ASSERT_TRUE(connectTo());
        QFile::remove(client->debugLog.DebugLogPath);
        const int endedBefore = ended;

        EXPECT_EQ(upload().SendFile(path, c.type), UploadResult::Sent);

        EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
        QList<QByteArray> expected{header};
        qsizetype at = 0;
        for (qsizetype piece : c.pieces) {
            expected << content.mid(at, piece);
            at += piece;
        }
        expected << "E" + c.type;
        EXPECT_EQ(sendLines(), expected);
        EXPECT_FALSE(state().SendDoneFlag);
        EXPECT_EQ(ended, endedBefore + 1);
        EXPECT_EQ(boxes.beeps, 0);
        client->WS1.abort();
    }
}

// Whatever the station sends while an upload runs (a timer's keep-alive, a
// block upload's CRC) waits behind its end marker, in order: the server
// counts every byte after the header as the file's.
TEST_F(SendFileTest, MessagesSentDuringAnUploadFollowItsEndMarker)
{
    const QByteArray content = binary(60 * 1400 + 7);
    const QByteArray whole = SimpleUpload::SdatHeader(content.size()) + content + "ELST";
    const QByteArray after = "NOEDIT" "CRCVAL00 11 22 33";
    FakeServer server;
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(connectTo());

    int sentMeanwhile = 0;
    QTimer meanwhile;
    meanwhile.setInterval(0);
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        if (!upload().busy() || sentMeanwhile > 0)
            return;
        ++sentMeanwhile;
        EXPECT_TRUE(protocol->sender.SocSND("NOEDIT"));
        EXPECT_TRUE(protocol->blockUpload.SendDirect("CRCVAL00 11 22 33"));
    });
    meanwhile.start();
    EXPECT_EQ(upload().SendFile(file(u"list"_s, content), "LST"), UploadResult::Sent);
    meanwhile.stop();
    EXPECT_EQ(sentMeanwhile, 1);

    const QByteArray& received = server.connection(0).received;
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= whole.size() + after.size(); }, 10000));
    EXPECT_EQ(received.left(whole.size()), whole);
    EXPECT_EQ(received.mid(whole.size()), after);
}

TEST_F(SendFileTest, AFileThatCannotBeReadSendsNothingAndBeeps)
{
    FakeServer server;
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(connectTo());
    logToDesktop();

    EXPECT_EQ(upload().SendFile(files.filePath(u"missing.rmq"_s), "REC"), UploadResult::FileError);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(upload().SendFile(files.path(), "REC"), UploadResult::FileError) << "a folder";
    EXPECT_EQ(boxes.beeps, 2);
    // The record editor gets its buttons back on this path too.
    EXPECT_EQ(ended, 2);

    EXPECT_EQ(upload().SendFile(QString(), "REC"), UploadResult::NoPath);
    EXPECT_EQ(boxes.beeps, 2);

    doEvents();
    QTest::qWait(100);
    EXPECT_TRUE(server.connection(0).received.isEmpty());
    EXPECT_TRUE(sendLines().isEmpty());
}

// While a framed upload holds the link a simple upload is refused as busy:
// its pieces would wait behind the framed one, which cannot go on while this
// one waits for them.
TEST_F(SendFileTest, AFramedUploadHoldingTheLinkRefusesIt)
{
    FakeServer server;
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(connectTo());
    logToDesktop();
    std::optional<PacedSocketWriter::Unit> unit = sender().writer().openUnit();
    ASSERT_TRUE(unit);

    EXPECT_TRUE(upload().busy());
    EXPECT_EQ(upload().SendFile(file(u"a"_s, "0123456789"), "LST"), UploadResult::Busy);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_TRUE(sendLines().isEmpty());

    unit.reset();
    EXPECT_EQ(upload().SendFile(file(u"a"_s, "0123456789"), "LST"), UploadResult::Sent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connection(0).received == "SDAT02100123456789ELST"; }, 5000));
}

// The wait for the socket's report ends when the link drops, and after its
// time limit when the report never comes (here: a server that stops reading
// until every buffer on the way is full).
TEST_F(SendFileTest, AnUploadNeverHangs)
{
    {
        SCOPED_TRACE("server closes after the header");
        FakeServer server;
        server.script().expectPrefix("SDAT").close();
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(connectTo());
        EXPECT_EQ(upload().SendFile(file(u"b"_s, binary(4 * 1024 * 1024)), "PIC"), UploadResult::SocketLost);
        EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
        EXPECT_EQ(ended, 1);
    }
    {
        SCOPED_TRACE("server stops reading");
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(FakeServer::address(), 5299));
        QTcpSocket* peer = nullptr;
        QObject::connect(&silent, &QTcpServer::newConnection, [&] {
            peer = silent.nextPendingConnection();
            peer->setReadBufferSize(1);
            peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        });
        client->WS1.abort();
        ASSERT_TRUE(connectTo(5299));
        // Small buffers on the way, as on a congested link: the upload gets
        // stuck after a few pieces rather than after the megabytes a loopback
        // link takes in, so how long it runs does not hang on the machine's pace.
        client->WS1.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        upload().SendCompleteLimitMs = 300;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(upload().SendFile(file(u"c"_s, QByteArray(16 * 1024 * 1024, 'u')), "PIC"), UploadResult::TimedOut);
        EXPECT_LT(clock.elapsed(), 60000);
        // Part of the file went out: the server would take whatever came
        // next as the rest of it, so the link is given up.
        EXPECT_EQ(client->WS1.state(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(ended, 2);
    }
}

// A second upload started inside the waits of the first (by a timer, say) is
// refused with a beep; the first goes on and reaches the server whole.
TEST_F(SendFileTest, TwoUploadsNeverInterleave)
{
    const QByteArray first = binary(30 * 1400);
    FakeServer server;
    server.script().expectJoined("SDAT0542000" + first + "EUML");
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(connectTo());
    const QString second = file(u"second"_s, "other data");

    std::vector<UploadResult> inner;
    QTimer intruder;
    intruder.setInterval(0);
    QObject::connect(&intruder, &QTimer::timeout, [&] {
        if (upload().busy())
            inner.push_back(upload().SendFile(second, "UMA"));
    });
    intruder.start();
    const int endedBefore = ended;
    EXPECT_EQ(upload().SendFile(file(u"first"_s, first), "UML"), UploadResult::Sent);
    intruder.stop();
    // The refused call does not give the record editor its buttons back
    // while the first upload still runs.
    EXPECT_EQ(ended, endedBefore + 1);

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(server.connection(0).received, "SDAT0542000" + first + "EUML");
    // Events ran between the pieces (the timer fired), yet nothing of the
    // second file went out.
    EXPECT_FALSE(inner.empty());
    for (UploadResult r : inner)
        EXPECT_EQ(r, UploadResult::Busy);
    EXPECT_EQ(boxes.beeps, int(inner.size()));
    // Once the first has ended, the next upload goes ahead.
    EXPECT_FALSE(upload().busy());
}

} // namespace
