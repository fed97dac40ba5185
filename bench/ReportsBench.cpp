// The two report windows over a 10 MB Main Log of about 40,000 entries:
// opening the hot key report (snapshot, every report built, the first one
// shown), building and showing the notation report of one author and of all
// notations, and "Find and Highlight" over a shown report.
#include "notations/HKReportFRM.h"
#include "notations/NoteRepGenFORM.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Printers.h"
#include "views/RichTextBox.h"

#include "LongestTurn.h"
#include "TenMegabyteLog.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using qev::bench::Log;
using qev::bench::mainLog;

struct QuietBoxes final : qev::MessageBoxes {
    qev::BoxAnswer show(const qev::BoxRequest&) override { return qev::BoxAnswer::Ok; }
    void beep() override {}
};

struct NoDialogs final : qev::FileDialogs {
    std::optional<QString> saveFileName(QWidget*, const qev::SaveFileRequest&) override { return std::nullopt; }
    std::optional<QString> openFileName(QWidget*, const qev::OpenFileRequest&) override { return std::nullopt; }
};

struct Outside {
    QuietBoxes boxes;
    qev::PdfPrinters printers{u"/dev/null"_s};
    NoDialogs dialogs;
    qev::ReportContext context()
    {
        return {boxes, printers, dialogs, u"Metro Police"_s, u"HNT"_s, u"C0042"_s, QString()};
    }
};

const QStringList kNames = {u"Demands"_s, u"Threats"_s, u"Weapons"_s, u"Deadlines"_s, u"Timelines"_s, u"Victims"_s,
                            u"Suspects"_s, u"Hostages"_s, u"Injuries"_s, u"SWAT"_s, u"Proof Of Life"_s};

// The reports are built in steps with the event loop turning; besides the
// whole time, the longest turn is told in wall and processor time.
void BM_HotKeyReportOpened(benchmark::State& state)
{
    Log& log = mainLog();
    Outside outside;
    qev::bench::LongestTurn longest;
    for (auto _ : state) {
        qev::HKReportFRM window(outside.context(), kNames, {});
        window.load(log.box);
        longest.until([&] { return !window.building() && !window.RTB->settling(); });
        benchmark::DoNotOptimize(window.EntryCount);
    }
    state.counters["longest_turn_ms"] = longest.wallMs;
    state.counters["longest_turn_cpu_ms"] = longest.cpuMs;
}

// Arg 0: one author (a seventh of the notations); 1: all notations.
void BM_NotationReportBuilt(benchmark::State& state)
{
    Log& log = mainLog();
    Outside outside;
    const QString chosen = state.range(0) ? qev::NoteRepGenFORM::kAll : u"Alice3"_s;
    qev::bench::LongestTurn longest;
    for (auto _ : state) {
        qev::NoteRepGenFORM window(outside.context());
        window.load(log.box);
        longest.until([&] { return !window.listing(); });
        window.Combo1_Click(chosen);
        longest.until([&] { return !window.RTB->settling(); });
        benchmark::DoNotOptimize(window.count);
    }
    state.counters["longest_turn_ms"] = longest.wallMs;
    state.counters["longest_turn_cpu_ms"] = longest.cpuMs;
}

// Every whole-word "rifle" of the shown "Weapons" report (one per entry).
void BM_HighlightAll(benchmark::State& state)
{
    Log& log = mainLog();
    Outside outside;
    qev::HKReportFRM window(outside.context(), kNames, {});
    window.load(log.box);
    qev::bench::longestTurnUntil([&] { return !window.building(); });
    window.HKOP_Click(2);
    const QByteArray shown = window.RTB->textRtf();
    for (auto _ : state) {
        state.PauseTiming();
        window.RTB->setTextRtf(shown);
        state.ResumeTiming();
        window.HighlightAll(u"rifle"_s, qev::ReportWindow::highlightColor());
    }
    state.counters["entries"] = window.EntryCount[2];
}

} // namespace

BENCHMARK(BM_HotKeyReportOpened)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NotationReportBuilt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HighlightAll)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // The log is loaded before the first report is timed.
    return qev::bench::runWithApplication(argc, argv, [] { mainLog(); });
}
