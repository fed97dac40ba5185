// A Main Log arriving over loopback in 1400-byte reads: the whole way through
// the dispatcher and the bulk receiver, from the first byte of "STARTDAT" to
// the content handed over, against the same bytes read off the same socket and
// thrown away; and on to the Main Log wholly in its box (it goes in in steps)
// and painted, read as the station reads it, with the longest turn of the
// event loop meanwhile. Sizes of 5, 10 and 50 MB show whether the cost stays
// linear.
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "support/SilentSeams.h"
#include "views/CentrePanel.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include "BenchmarkMain.h"
#include "LongestTurn.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

constexpr qsizetype kReadSize = 1400;

// Main Log text as the server keeps it: RTF paragraphs of about 250 bytes.
QByteArray mainLog(qsizetype bytes)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
    for (int i = 0; rtf.size() < bytes - 1; ++i)
        rtf += "-----------\\par\r\n12:34:56 - (02:05) Notation By Alice: \\par\r\nHe stands by the window of "
               "the north side; entry " + QByteArray::number(i) + " notes the call and the answer\\par\r\n";
    rtf.truncate(bytes - 1);
    rtf += '}';
    return rtf;
}

QByteArray wireOf(const QByteArray& payload)
{
    const QByteArray length = QByteArray::number(payload.size());
    return "STARTDAT" + QByteArray::number(length.size()).rightJustified(2, '0') + length + payload + "ENDLOG";
}

// One loopback connection; the server side writes, the client side reads.
struct Link {
    QTcpServer server;
    QTcpSocket& client;
    QTcpSocket* serverSide = nullptr;

    explicit Link(QTcpSocket& clientSide) : client(clientSide) {}

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client.waitForConnected(3000) || !server.waitForNewConnection(3000))
            return false;
        serverSide = server.nextPendingConnection();
        client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        serverSide->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return serverSide != nullptr;
    }
};

enum class Through { Nothing, Receiver, MainLogBox };

void receive(benchmark::State& state, Through through)
{
    const QByteArray wire = wireOf(mainLog(qsizetype(state.range(0)) << 20));
    qev::test::SilentSeams silent;
    qev::Client client(silent.seams());
    qev::ServerProtocol protocol(client);
    client.shell.AccessLevel = 2;
    // Into the box the bytes come as the station reads them: off its own
    // socket, through its reader and framing, whatever the reads hold.
    QTcpSocket ownSocket;
    Link link(through == Through::MainLogBox ? client.WS1 : ownSocket);
    if (!link.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }

    bool done = false;
    qsizetype received = 0;
    protocol.receiver.BulkContentIn = [&](qev::BulkContent content) {
        benchmark::DoNotOptimize(content.payload.constData());
        done = true;
    };
    // The whole way into the Main Log box on a shown main window: the log
    // requests take the transfer, load the box and the box is painted.
    qev::JoinHooks join;
    std::unique_ptr<qev::MainViews> views;
    std::unique_ptr<qev::LogRequests> logs;
    if (through == Through::MainLogBox) {
        views = std::make_unique<qev::MainViews>(client, protocol);
        logs = std::make_unique<qev::LogRequests>(client, protocol, *views);
        logs->attach(join);
        client.Main().resize(1280, 900);
        client.Main().show();
        // The window is up and painted long before a log comes.
        QCoreApplication::processEvents();
        client.Main().repaint();
        auto toBox = std::move(protocol.receiver.BulkContentIn);
        protocol.receiver.BulkContentIn = [&, toBox = std::move(toBox)](qev::BulkContent content) {
            toBox(std::move(content));
            done = true;
        };
    }
    // Short of the box, the stream is cut at every 1400th byte, whatever the
    // socket has at hand, so each run reads the same pieces and the end marker
    // stays whole.
    if (through != Through::MainLogBox) {
        QObject::connect(&link.client, &QTcpSocket::readyRead, [&] {
            for (;;) {
                const qint64 available = link.client.bytesAvailable();
                const qint64 want = std::min<qint64>(kReadSize, wire.size() - received);
                if (want == 0 || available < want)
                    return;
                const QByteArray read = link.client.read(want);
                received += read.size();
                if (through != Through::Nothing)
                    protocol.dispatcher.WS1_DataArrival(read);
                else if (received == wire.size())
                    done = true;
            }
        });
    }

    qev::bench::LongestTurn longest;
    for (auto _ : state) {
        done = false;
        received = 0;
        link.serverSide->write(wire);
        // Until the box has all of it, when it is painted.
        longest.add(qev::bench::longestTurnUntil([&] { return done && (!views || !views->centre.RTB1->settling()); }));
        if (views)
            views->centre.RTB1->repaint();
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
    if (views) {
        state.counters["longest_turn_ms"] = longest.wallMs;
        state.counters["longest_turn_cpu_ms"] = longest.cpuMs;
    }
}

void BM_RawLoopback(benchmark::State& state)
{
    receive(state, Through::Nothing);
}

void BM_BulkReceive(benchmark::State& state)
{
    receive(state, Through::Receiver);
}

// From the first byte of "STARTDAT" to the Main Log wholly in its box and
// painted; "longest_turn_ms" is the most wall time one turn of the event
// loop took meanwhile, "longest_turn_cpu_ms" the most processor time.
void BM_MainLogToBox(benchmark::State& state)
{
    receive(state, Through::MainLogBox);
}

// The dispatcher and the receiver alone, fed the same reads without a socket.
void BM_DispatchOnly(benchmark::State& state)
{
    const QByteArray wire = wireOf(mainLog(qsizetype(state.range(0)) << 20));
    QList<QByteArray> reads;
    for (qsizetype at = 0; at < wire.size(); at += kReadSize)
        reads.append(wire.mid(at, kReadSize));
    qev::test::SilentSeams silent;
    qev::Client client(silent.seams());
    qev::ServerProtocol protocol(client);
    client.shell.AccessLevel = 2;
    qsizetype handedOver = 0;
    protocol.receiver.BulkContentIn = [&](qev::BulkContent content) { handedOver = content.payload.size(); };
    for (auto _ : state) {
        for (const QByteArray& read : reads)
            protocol.dispatcher.WS1_DataArrival(read);
    }
    if (handedOver == 0)
        state.SkipWithError("nothing handed over");
    state.SetBytesProcessed(state.iterations() * wire.size());
}

// The same Main Log put into the same box on a shown window with no network
// at all: the rich text load that the whole way above includes.
void BM_MainLogLoadOnly(benchmark::State& state)
{
    const QByteArray payload = mainLog(qsizetype(state.range(0)) << 20);
    qev::test::SilentSeams silent;
    qev::Client client(silent.seams());
    qev::ServerProtocol protocol(client);
    qev::MainViews views(client, protocol);
    client.Main().resize(1280, 900);
    client.Main().show();
    qev::RichTextBox& box = *views.centre.RTB1;
    for (auto _ : state) {
        box.setText(QString());
        box.setSelRtf(payload);
        box.setSelStart(box.textLength());
        box.repaint();
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}

} // namespace

BENCHMARK(BM_MainLogLoadOnly)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DispatchOnly)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawLoopback)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkReceive)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainLogToBox)->Arg(5)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Large buffers come fresh from the system, as a transfer's do in a running
// client (BenchmarkMain.h), so a 10 MB run does not reuse the pages of the run
// before it while a 50 MB one cannot.
QEV_BENCHMARK_MAIN()
