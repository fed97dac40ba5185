// A burst of tiny transfers written at once, as a server sends a backlog to a
// station that read late: from the first byte on the socket to the last
// transfer handed over, through the station's reader, the dispatcher and the
// bulk receiver. Sizes of 1, 2 and 4 MiB show whether the cost stays linear;
// "longest_busy_ms" is the longest time the thread spent without turning its
// event loop (its own processor time, so a loaded machine does not inflate it).
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "support/SilentSeams.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BM_TinyTransferBurst(benchmark::State& state)
{
    const QByteArray transfer = "STARTDAT0203abcENDSCN";
    const qsizetype count = (qsizetype(state.range(0)) << 20) / transfer.size();
    const QByteArray burst = transfer.repeated(count);

    qev::test::SilentSeams silent;
    qev::Client client(silent.seams());
    qev::ServerProtocol protocol(client);
    client.shell.AccessLevel = 2;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback listener");
        return;
    }
    client.WS1.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!client.WS1.waitForConnected(3000) || !server.waitForNewConnection(3000)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    QTcpSocket* serverSide = server.nextPendingConnection();

    qsizetype handedOver = 0;
    protocol.receiver.BulkContentIn = [&](qev::BulkContent) { ++handedOver; };
    // Fires at every turn of the event loop.
    double lastTurn = threadCpuMs();
    double longest = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const double now = threadCpuMs();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
    });

    for (auto _ : state) {
        handedOver = 0;
        serverSide->write(burst);
        lastTurn = threadCpuMs();
        turns.start();
        while (handedOver < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        turns.stop();
    }
    state.counters["longest_busy_ms"] = longest;
    state.SetBytesProcessed(state.iterations() * burst.size());
}

} // namespace

BENCHMARK(BM_TinyTransferBurst)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

QEV_BENCHMARK_MAIN()
