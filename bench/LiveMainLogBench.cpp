// A live Main Log entry on a 10 MB log, as a station following an event
// takes it: the entry's file name coloured, the entry inserted before the
// log's last line break, the box scrolled to the caret after it and the new
// screen painted. The goal is 2 ms an entry; "worst_ms" is the slowest one.
#include "app/Station.h"
#include "shell/MainWindow.h"
#include "support/SilentSeams.h"
#include "views/RichTextBox.h"

#include "BenchmarkMain.h"
#include "KeptCanvas.h"
#include "LongestTurn.h"
#include "TenMegabyteLog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

namespace {

using qev::bench::entryRtf;

// The station's main window shown, its Main Log holding the 10 MB log of
// `entries` entries, the caret at its end.
struct TenMegabyteLogStation {
    qev::test::SilentSeams seams;
    qev::Station station{seams.stationSeams()};
    qev::RichTextBox& box = *station.views.centre.RTB1;
    int entries = 0;

    TenMegabyteLogStation()
    {
        station.client.Main().resize(1024, 700);
        station.client.Main().show();
        QApplication::processEvents();
        box.setTextRtf(qev::bench::tenMegabyteRtf(entries));
        box.setSelStart(box.textLength());
    }
};

void BM_LiveEntryOnTenMegabyteLog(benchmark::State& state)
{
    TenMegabyteLogStation shown;
    qev::Station& station = shown.station;
    qev::RichTextBox& box = shown.box;
    int& entries = shown.entries;
    qev::bench::KeptCanvas canvas;
    canvas.paint(*box.viewport());

    double worstMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        station.logs.AppendLogFragment("LGUP{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\f0\\fs20 "
                                       + entryRtf(entries++) + "}");
        if (state.range(0))
            canvas.paint(*box.viewport());
        worstMs = std::max(worstMs, double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["goal_ms"] = 2;
}

// A live entry of 4 MiB on the 10 MB log: from its arrival (the turn that
// hands it to the log counts) to the entry wholly in, coloured and painted;
// "longest_turn_ms" is the most wall time one turn of the event loop took
// meanwhile, "longest_turn_cpu_ms" the most processor time.
void BM_FourMebibyteEntryOnTenMegabyteLog(benchmark::State& state)
{
    TenMegabyteLogStation shown;
    qev::Station& station = shown.station;
    qev::RichTextBox& box = shown.box;
    int& entries = shown.entries;
    QByteArray entry = "LGUP{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\f0\\fs20 ";
    while (entry.size() < (4 << 20))
        entry += entryRtf(entries++);
    entry += "}";

    qev::bench::LongestTurn longest;
    for (auto _ : state) {
        longest.time([&] { station.logs.AppendLogFragment(entry); });
        longest.until([&] { return !box.settling(); });
        box.repaint();
    }
    state.counters["longest_turn_ms"] = longest.wallMs;
    state.counters["longest_turn_cpu_ms"] = longest.cpuMs;
}

} // namespace

// Arg 1: painted, as the station shows it; 0: the append and scroll alone.
BENCHMARK(BM_LiveEntryOnTenMegabyteLog)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FourMebibyteEntryOnTenMegabyteLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

QEV_BENCHMARK_MAIN()
