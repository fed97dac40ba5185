// One live Main Log update with the full view open, at 10 and 50 MB of log:
// the update into the Main Log alone, the same with the full view following
// it, and the whole copy of the log into the full view that an update would
// cost if it were copied whole; and one "Highlight Selected Text" on a 10 MB
// log, without and with the full view open. Run it inside scripts/netns-run:
// the client's socket is connected to a listener on loopback.
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "support/SilentSeams.h"
#include "views/FullView.h"
#include "views/LogRequests.h"
#include "views/LogSearch.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QTcpServer>


namespace {

// One entry of the Main Log as the server writes it (about 250 bytes).
QByteArray entryRtf(int i)
{
    QByteArray e = "-----------\\par\r\n12:34:56 - (02:05) Notation By Alice: \\par\r\n";
    if (i % 3 == 0)
        e += "\\b Weapons\\b0\\par\r\n";
    e += "He stands by the window of the north side; entry " + QByteArray::number(i) +
         " notes the call and the answer\\par\r\n";
    return e;
}

QByteArray logRtf(qsizetype bytes)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\f0\\fs20 ";
    for (int i = 0; rtf.size() < bytes; ++i)
        rtf += entryRtf(i);
    rtf += "}";
    return rtf;
}

QByteArray liveUpdate(int i)
{
    return "LGUP{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " + entryRtf(i) +
           "- Recording MP3 File: C0042_" + QByteArray::number(i) + ".mp3 (00:42)}";
}

// The client's views and log requests on a connected link, a large Main Log
// loaded, and the full view open on it when asked.
struct Station {
    qev::test::SilentSeams silent;
    qev::Client client{silent.seams()};
    qev::ServerProtocol protocol{client};
    qev::MainViews views{client, protocol};
    qev::LogRequests logs{client, protocol, views};
    qev::FullView full{client, views};
    QTcpServer server;

    bool open(qsizetype logBytes, bool fullView)
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.WS1.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client.WS1.waitForConnected(3000))
            return false;
        client.shell.IsConnected = true;
        client.shell.AccessLevel = 2;
        qev::BulkContent content;
        content.endCode = "LOG";
        content.payload = logRtf(logBytes);
        logs.takeLogContent(content);
        if (fullView)
            full.mnuFSV_Click();
        QCoreApplication::processEvents();
        return !fullView || (full.form() && full.inStep());
    }
};

void liveUpdates(benchmark::State& state, bool fullView)
{
    Station station;
    if (!station.open(qsizetype(state.range(0)) << 20, fullView)) {
        state.SkipWithError("no station");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        station.logs.AppendLogFragment(liveUpdate(++i));
        // The deferred work, if any, is part of the update.
        QCoreApplication::processEvents();
    }
    if (fullView && (!station.full.inStep() ||
                     station.full.form()->FVRT->textLength() != station.views.centre.RTB1->textLength()))
        state.SkipWithError("the full view fell out of step");
}

void BM_LiveUpdateMainLogOnly(benchmark::State& state)
{
    liveUpdates(state, false);
}

void BM_LiveUpdateFullViewOpen(benchmark::State& state)
{
    liveUpdates(state, true);
}

// "Highlight Selected Text" on a selection somewhere in the log, each time
// in another place and colour, with what the event loop does after it.
void highlights(benchmark::State& state, bool fullView)
{
    Station station;
    if (!station.open(qsizetype(state.range(0)) << 20, fullView)) {
        state.SkipWithError("no station");
        return;
    }
    qev::LogSearch search{station.views, station.client};
    qev::RichTextBox& log = *station.views.centre.RTB1;
    const QColor colours[] = {QColor(255, 255, 0), QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 255, 255)};
    const int span = log.textLength() - 40;
    int i = 0;
    for (auto _ : state) {
        log.select(int((qint64(i) * 7919 * 131) % span), 24);
        search.HighLight(log, colours[i % 4]);
        ++i;
        QCoreApplication::processEvents();
    }
    if (fullView && (!station.full.inStep() ||
                     station.full.form()->FVRT->textLength() != station.views.centre.RTB1->textLength()))
        state.SkipWithError("the full view fell out of step");
}

void BM_HighlightMainLogOnly(benchmark::State& state)
{
    highlights(state, false);
}

void BM_HighlightFullViewOpen(benchmark::State& state)
{
    highlights(state, true);
}

// What each update would cost if the full view took the log whole.
void BM_WholeCopy(benchmark::State& state)
{
    Station station;
    if (!station.open(qsizetype(state.range(0)) << 20, true)) {
        state.SkipWithError("no station");
        return;
    }
    for (auto _ : state)
        station.full.copyMainLog();
}

} // namespace

BENCHMARK(BM_LiveUpdateMainLogOnly)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveUpdateFullViewOpen)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighlightMainLogOnly)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighlightFullViewOpen)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeCopy)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QEV_BENCHMARK_MAIN()
