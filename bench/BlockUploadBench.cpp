// A 50 MB attachment through the framed block upload over loopback, and a
// 10 MB master record file as the record save sends it (its CRC, "RECIVEMRF",
// then the body alone), each against a plain blocking socket that writes the
// same bytes and waits for the same acknowledgements. The server is a thread of its own that reads each line of
// the exchange whole and answers it at once, so both sides pay the same round
// trip per block. The upload's counter "stall_ms" is the longest the event
// loop went without running a 1 ms timer during the upload (CRC included):
// what a window would feel.
#include "platform/Wait.h"
#include "protocol/BlockUpload.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/Crc32.h"
#include "support/SilentSeams.h"

#include "BenchmarkMain.h"
#include "LoopbackListener.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace qev;
using qev::test::SilentSeams;

namespace {

constexpr qint64 kFileSize = 50 * 1024 * 1024;
constexpr qint64 kRecordFileSize = 10 * 1024 * 1024;
const QByteArray kName = "ATCH-1-C1.bin";

// What the server expects on the next connection: an attachment of
// kFileSize, or a record save's master record file of kRecordFileSize.
std::atomic<bool> recordExchange{false};

QString makeFile(const QString& name, qint64 size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 7 + 3) & 0xFF);
    for (qint64 at = 0; at < size; at += block.size())
        out.write(block);
    return path;
}

const QString& testFile()
{
    static const QString path = makeFile(QStringLiteral("upload.bin"), kFileSize);
    return path;
}

const QString& recordFile()
{
    static const QString path = makeFile(QStringLiteral("MasterREC.rmq"), kRecordFileSize);
    return path;
}

bool readExactly(int fd, qsizetype count)
{
    char buffer[8192];
    while (count > 0) {
        const ssize_t got = ::recv(fd, buffer, size_t(std::min<qsizetype>(count, sizeof buffer)), 0);
        if (got <= 0)
            return false;
        count -= got;
    }
    return true;
}

bool sendAll(int fd, const QByteArray& bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

void noDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The server: answers one upload per connection.
void serveUpload(int fd)
{
    noDelay(fd);
    const auto step = [fd](qsizetype bytes, const QByteArray& answer) {
        return readExactly(fd, bytes) && sendAll(fd, answer);
    };
    if (recordExchange) {
        // "CRCVAL" + CRC, "RECIVEMRF", then the body ending in "ENDMRF".
        if (!step(6 + 11, "GiddyUp") || !step(9, "Msg_Rec") || !step(6, "Msg_Rec"))
            return;
        for (qint64 remaining = kRecordFileSize; remaining >= 4096; remaining -= 4096)
            if (!step(4096, "Msg_Rec4096"))
                return;
        step(6, "Msg_Rec");
        return;
    }
    if (!step(6 + 11, "GiddyUp") || !step(9 + kName.size() + 1, "Msg_Rec") || !step(6, "Msg_Rec"))
        return;
    qint64 remaining = kFileSize;
    for (; remaining >= 4096; remaining -= 4096)
        if (!step(4096, "Msg_Rec4096"))
            return;
    if (remaining > 0 && (!step(6, "Msg_Rec") || !step(remaining, "Msg_Rec4096")))
        return;
    // The confirmation comes later than the acknowledgement, as the server
    // checks the stored file first; a short pause keeps the two apart.
    if (step(6, "Msg_Rec")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sendAll(fd, "AttachmentSaved");
    }
}

bench::LoopbackListener& server()
{
    static bench::LoopbackListener s{serveUpload};
    return s;
}

void BM_BlockUpload(benchmark::State& state)
{
    recordExchange = false;
    const QString path = testFile();
    SilentSeams seams;
    Client client(seams.seams());
    ServerProtocol protocol(client);
    qint64 worstStall = 0;
    for (auto _ : state) {
        client.WS1.abort();
        client.WS1.connectToHost(QHostAddress::LocalHost, server().port());
        waitUntil([&] { return client.WS1.state() == QAbstractSocket::ConnectedState; }, 5000);
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 stall = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.restart());
        });
        tick.start(1);
        const BlockUploadResult result =
            protocol.blockUpload.SendFramedFile(BlockUploadRequest{path, kName, "ATT", "ATT", true});
        tick.stop();
        worstStall = std::max(worstStall, stall);
        if (result.outcome != BlockUploadOutcome::Confirmed)
            state.SkipWithError("upload not confirmed");
    }
    state.counters["stall_ms"] = double(worstStall);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_BlockUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A blocking connection to the answering server, as the raw comparisons use.
int connectToServer()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server().port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    noDelay(fd);
    return fd;
}

// The same lines and blocks over a blocking socket, each answer read whole;
// the CRC is summed first, as the upload does.
void BM_RawSocket(benchmark::State& state)
{
    recordExchange = false;
    const QString path = testFile();
    const auto readAnswer = [](int fd, qsizetype bytes) { return readExactly(fd, bytes); };
    for (auto _ : state) {
        clsCRC crc;
        const QByteArray crcText = CrcPairText(*crc.CalculateFile(path)).toLatin1();
        const int fd = connectToServer();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        bool ok = sendAll(fd, "CRCVAL" + crcText) && readAnswer(fd, 7) &&
                  sendAll(fd, "RECIVEATT" + kName + ',') && readAnswer(fd, 7) && sendAll(fd, "4096QB") &&
                  readAnswer(fd, 7);
        QByteArray block(4096, Qt::Uninitialized);
        for (qint64 remaining = kFileSize; ok && remaining > 0; remaining -= 4096) {
            file.read(block.data(), 4096);
            ok = sendAll(fd, block) && readAnswer(fd, 11);
        }
        ok = ok && sendAll(fd, "ENDATT") && readAnswer(fd, 7) && readAnswer(fd, 15);
        ::close(fd);
        if (!ok)
            state.SkipWithError("raw exchange failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_RawSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A connected station protocol on the bench server.
struct Station {
    SilentSeams seams;
    Client client{seams.seams()};
    ServerProtocol protocol{client};

    // Editing access, as the server gives it to the station that saves a
    // record: its uploads go out through the access check as a save's do.
    Station()
    {
        client.shell.AccessInitDone = true;
        client.shell.AccessLevel = EditingAccess::kEditing;
        protocol.editing.levelSent(EditingAccess::kEditing);
    }

    bool connect()
    {
        client.WS1.abort();
        client.WS1.connectToHost(QHostAddress::LocalHost, server().port());
        return waitUntil([&] { return client.WS1.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
};

// The record save's master record stage: the CRC of the file, "CRCVAL"
// answered by "GiddyUp", the bare "RECIVEMRF" answered by "Msg_Rec", then
// the framed body with 4096-byte blocks, each acknowledged.
void BM_RecordFileUpload(benchmark::State& state)
{
    recordExchange = true;
    const QString path = recordFile();
    Station station;
    ProtocolState& flags = station.protocol.state;
    BlockUpload& upload = station.protocol.blockUpload;
    for (auto _ : state) {
        if (!station.connect()) {
            state.SkipWithError("no connection");
            break;
        }
        const std::optional<QByteArray> crc = BlockUpload::GetFileCRC(path);
        flags.GiddyUpFlag = false;
        bool ok = crc && upload.SendDirect("CRCVAL" + *crc) && waitUntil([&] { return flags.GiddyUpFlag; }, 5000);
        flags.MsgRecFlag = false;
        std::optional<PacedSocketWriter::Unit> unit = ok ? upload.Announce("RECIVEMRF") : std::nullopt;
        ok = unit && waitUntil([&] { return flags.MsgRecFlag; }, 5000);
        flags.MsgRecFlag = false;
        ok = ok && upload.SendFileBody(*unit, path, "MRF", 5000);
        if (!ok)
            state.SkipWithError("record file not sent");
    }
    state.SetBytesProcessed(state.iterations() * kRecordFileSize);
}
BENCHMARK(BM_RecordFileUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same master record exchange over a blocking socket.
void BM_RecordFileRawSocket(benchmark::State& state)
{
    recordExchange = true;
    const QString path = recordFile();
    for (auto _ : state) {
        clsCRC crc;
        const QByteArray crcText = CrcPairText(*crc.CalculateFile(path)).toLatin1();
        const int fd = connectToServer();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        bool ok = sendAll(fd, "CRCVAL" + crcText) && readExactly(fd, 7) && sendAll(fd, "RECIVEMRF")
            && readExactly(fd, 7) && sendAll(fd, "4096QB") && readExactly(fd, 7);
        QByteArray block(4096, Qt::Uninitialized);
        for (qint64 remaining = kRecordFileSize; ok && remaining > 0; remaining -= 4096) {
            file.read(block.data(), 4096);
            ok = sendAll(fd, block) && readExactly(fd, 11);
        }
        ok = ok && sendAll(fd, "ENDMRF") && readExactly(fd, 7);
        ::close(fd);
        if (!ok)
            state.SkipWithError("raw exchange failed");
    }
    state.SetBytesProcessed(state.iterations() * kRecordFileSize);
}
BENCHMARK(BM_RecordFileRawSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

QEV_BENCHMARK_MAIN()
