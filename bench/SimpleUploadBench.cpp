// A 1 MB file through the simple upload over loopback ("SDAT" header, pieces
// of 1400 bytes, "E" + type), beside one raw blocking write of the same bytes.
// Both are timed until the server, a thread of its own, has read the last
// byte. The upload keeps the message gap around its header and its end
// marker (two gaps of 20 ms), and its pieces go as fast as the socket takes
// them.
#include "platform/Wait.h"
#include "protocol/SendFile.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "support/SilentSeams.h"

#include "BenchmarkMain.h"
#include "LoopbackListener.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace qev;
using qev::test::SilentSeams;

namespace {

constexpr qsizetype kFileSize = 1024 * 1024;

QByteArray fileBytes()
{
    QByteArray bytes(kFileSize, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

const QString& testFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("MemberData.dat"));
        QFile out(p);
        out.open(QIODevice::WriteOnly);
        out.write(fileBytes());
        return p;
    }();
    return path;
}

// Everything one upload puts on the wire.
QByteArray wireBytes()
{
    return SimpleUpload::SdatHeader(kFileSize) + fileBytes() + "EUML";
}

// Reads one upload's bytes per connection and says when the last has come.
class ReadingServer {
public:
    quint16 port() const { return listener_.port(); }
    std::atomic<int> uploadsRead{0};

private:
    void read(int fd)
    {
        char buffer[65536];
        qsizetype got = 0;
        while (got < expected_) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got += n;
        }
        if (got == expected_)
            ++uploadsRead;
    }

    // Counted once, not per connection: building the bytes takes longer than
    // the raw write it would then be timed with.
    const qsizetype expected_ = wireBytes().size();
    bench::LoopbackListener listener_{[this](int fd) { read(fd); }};
};

ReadingServer& server()
{
    static ReadingServer s;
    return s;
}

void BM_SimpleUpload(benchmark::State& state)
{
    const QString path = testFile();
    SilentSeams seams;
    Client client(seams.seams());
    ServerProtocol protocol(client);
    for (auto _ : state) {
        client.WS1.abort();
        client.WS1.connectToHost(QHostAddress::LocalHost, server().port());
        if (!waitUntil([&] { return client.WS1.state() == QAbstractSocket::ConnectedState; }, 5000)) {
            state.SkipWithError("no connection");
            break;
        }
        const int before = server().uploadsRead;
        if (protocol.upload.SendFile(path, "UML") != UploadResult::Sent
            || !waitUntil([&] { return server().uploadsRead > before; }, 30000))
            state.SkipWithError("upload not read whole");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_SimpleUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same bytes in one blocking write on a fresh connection.
void BM_RawLoopbackWrite(benchmark::State& state)
{
    const QByteArray bytes = wireBytes();
    for (auto _ : state) {
        const int before = server().uploadsRead;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server().port());
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        if (sent < bytes.size()) {
            ::close(fd);
            state.SkipWithError("raw write failed");
            break;
        }
        while (server().uploadsRead == before)
            std::this_thread::yield();
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_RawLoopbackWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

QEV_BENCHMARK_MAIN()
