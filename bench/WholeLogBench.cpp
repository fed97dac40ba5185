// What acts on the whole of a 10 MB Main Log, through the station main()
// builds: a print to a PDF file, a save, "Find and Highlight" of a word on
// every sixth entry, and "Remove All Highlights". Each runs in steps from the
// event loop; "longest_turn_ms" is the most wall time one turn took, from the
// user's click to the work done (what the user waits for an answer at
// worst), "longest_turn_cpu_ms" the most processor time. The goal is about a
// tenth of a second.
#include "app/Station.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "support/SilentSeams.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include "BenchmarkMain.h"
#include "LongestTurn.h"
#include "TenMegabyteLog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>

namespace {

using namespace Qt::StringLiterals;

// Seams that print to a PDF file and save to a file of the bench's own.
struct AnsweringSeams {
    qev::test::SilentSeams silent;
    struct Dialogs final : qev::FileDialogs {
        QString path = QDir::temp().filePath(u"whole-log-bench.rtf"_s);
        std::optional<QString> saveFileName(QWidget*, const qev::SaveFileRequest&) override { return path; }
        std::optional<QString> openFileName(QWidget*, const qev::OpenFileRequest&) override { return std::nullopt; }
    } dialogs;
    qev::PdfPrinters printers{QDir::temp().filePath(u"whole-log-bench.pdf"_s)};

    qev::StationSeams stationSeams()
    {
        return qev::StationSeams{silent.boxes, silent.adapters, silent.opener, printers, dialogs};
    }
};

// The station's main window shown, its Main Log holding the 10 MB log, a
// user of the team's access level at the keys.
struct TenMegabyteLogStation {
    AnsweringSeams seams;
    qev::Station station{seams.stationSeams()};
    qev::RichTextBox& box = *station.views.centre.RTB1;
    int entries = 0;

    TenMegabyteLogStation()
    {
        station.client.shell.AccessLevel = 2;
        station.client.Main().resize(1024, 700);
        station.client.Main().show();
        QApplication::processEvents();
        box.setTextRtf(qev::bench::tenMegabyteRtf(entries));
        box.setSelStart(box.textLength());
    }
};

TenMegabyteLogStation& shownStation()
{
    return qev::bench::keptForRun<TenMegabyteLogStation>();
}

// One click and its work to the end: the figures of its longest turn.
template <typename Click>
void measure(benchmark::State& state, Click&& click)
{
    TenMegabyteLogStation& shown = shownStation();
    qev::bench::LongestTurn longest;
    for (auto _ : state) {
        longest.time(click);
        longest.until([&] { return !shown.box.settling(); });
    }
    state.counters["longest_turn_ms"] = longest.wallMs;
    state.counters["longest_turn_cpu_ms"] = longest.cpuMs;
}

void BM_PrintTenMegabyteLog(benchmark::State& state)
{
    TenMegabyteLogStation& shown = shownStation();
    measure(state, [&] { shown.station.copies.mnuPrint_Click(); });
    state.counters["pdf_bytes"] = double(QFile(shown.seams.printers.printer().outputFileName()).size());
}

void BM_SaveTenMegabyteLog(benchmark::State& state)
{
    TenMegabyteLogStation& shown = shownStation();
    measure(state, [&] { shown.station.copies.mnuSave_Click(); });
    state.counters["file_bytes"] = double(QFile(shown.seams.dialogs.path).size());
}

void BM_FindAndHighlightTenMegabyteLog(benchmark::State& state)
{
    TenMegabyteLogStation& shown = shownStation();
    shown.station.views.right.Text1->setText(u"Weapons"_s);
    measure(state, [&] { shown.station.search.Command8_Click(); });
}

void BM_RemoveAllHighlightsTenMegabyteLog(benchmark::State& state)
{
    TenMegabyteLogStation& shown = shownStation();
    measure(state, [&] { shown.station.search.Command5_Click(); });
}

} // namespace

BENCHMARK(BM_PrintTenMegabyteLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SaveTenMegabyteLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FindAndHighlightTenMegabyteLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RemoveAllHighlightsTenMegabyteLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

QEV_BENCHMARK_MAIN()
