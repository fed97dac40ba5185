// The Main Log's hot key readers on a 10 MB log of about 40,000 entries:
// marking the hot keys in use (a right click), reading the notation under
// the caret, and finding a notation by its header (an echoed hot key
// change), beside a plain QString::indexOf over the same text.
#include "notations/BoxLogText.h"
#include "notations/HotKeys.h"
#include "notations/NotationEntry.h"
#include "views/RichTextBox.h"

#include "TenMegabyteLog.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>

using namespace Qt::StringLiterals;

namespace {

using qev::bench::Log;
using qev::bench::mainLog;

// The event's ten hot keys as built in: two label entries, the others are
// never bold. Arg 1: every hot key a label, the first use of each after
// 99 plain mentions of it near the log's end.
void BM_MarkUsedHotKeys(benchmark::State& state)
{
    Log& log = mainLog();
    qev::HotKeyTable keys;
    keys.applyDefaults();
    qev::RichTextBox late;
    if (state.range(0)) {
        late.setTextRtf(log.box.textRtf());
        late.setSelStart(late.textLength() - 200);
        for (int i = 1; i <= 10; ++i) {
            late.setSelBold(false);
            for (int n = 0; n < 99; ++n)
                late.setSelText(keys[i].Name + u" "_s);
            late.setSelBold(true);
            late.setSelText(keys[i].Name + u"\r\n"_s);
        }
    }
    const qev::RichTextBox& box = state.range(0) ? late : log.box;
    for (auto _ : state) {
        for (qev::HotKey& k : keys.HotKeys)
            k.Used = false;
        qev::NotationEntry::markUsedHotKeys(qev::BoxLogText(box), keys);
    }
    int used = 0;
    for (const qev::HotKey& k : keys.HotKeys)
        used += k.Used;
    state.counters["used"] = used;
    state.counters["entries"] = log.entries;
    state.counters["chars"] = double(log.box.textLength());
}

// The notation under a caret in the last entry: back to its rule, forward
// to the next, its header and the bold test of its label line.
void BM_ReadNotationHeader(benchmark::State& state)
{
    Log& log = mainLog();
    const int caret = log.box.textLength() - 40;
    for (auto _ : state) {
        const auto n = qev::NotationEntry::notationAt(qev::BoxLogText(log.box), caret);
        benchmark::DoNotOptimize(n);
    }
}

// An echoed change names the last notation's header: a search through the
// whole text, case not significant.
void BM_LocateNoteHeader(benchmark::State& state)
{
    Log& log = mainLog();
    const QString text = log.box.text();
    const auto last = qev::NotationEntry::notationAt(qev::BoxLogText(log.box), log.box.textLength() - 40);
    const QString header = last ? last->header : QString();
    for (auto _ : state) {
        const auto at = qev::NotationEntry::labelPosOf(log.box.text(), header);
        benchmark::DoNotOptimize(at);
    }
}

// The same text scanned once with QString::indexOf for a word it does not
// hold: arg 0 case-sensitive, arg 1 case not significant.
void BM_QStringIndexOfScan(benchmark::State& state)
{
    const QString text = mainLog().box.text();
    const Qt::CaseSensitivity cs = state.range(0) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(u"Timelines"_s, 0, cs));
}

} // namespace

BENCHMARK(BM_MarkUsedHotKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNotationHeader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateNoteHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QStringIndexOfScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

QEV_BENCHMARK_MAIN()
