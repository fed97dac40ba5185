// The rich text box on the server's Main Log: loading a large log up to the
// first painted screen (against Qt's own HTML path for the same content),
// appending one entry, and finding every hit of a word.
#include "views/RichTextBox.h"
#include "views/RtfReader.h"

#include "BenchmarkMain.h"
#include "KeptCanvas.h"
#include "LongestTurn.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One entry of the Main Log as the server writes it (about 250 bytes).
QByteArray entryRtf(int i)
{
    QByteArray e = "-----------\\par\r\n";
    e += QByteArray::number(10 + i % 14) + ":" + QByteArray::number(10 + i % 50) + ":"
         + QByteArray::number(10 + i % 49) + " - (02:05) Notation By Alice: \\par\r\n";
    if (i % 3 == 0)
        e += "\\b Weapons\\b0\\par\r\n";
    e += "He has a rifle and stands by the window of the north side; entry " + QByteArray::number(i)
         + " notes the negotiator's call, the subject's answer and the time\\par\r\n";
    e += "- Recording MP3 File: C0042_" + QByteArray::number(i) + ".mp3\\par\r\n";
    return e;
}

QString entryHtml(int i)
{
    QString e = u"<p>-----------</p>"_s;
    e += u"<p>%1:%2:%3 - (02:05) Notation By Alice: </p>"_s.arg(10 + i % 14).arg(10 + i % 50).arg(10 + i % 49);
    if (i % 3 == 0)
        e += u"<p><b>Weapons</b></p>"_s;
    e += u"<p>He has a rifle and stands by the window of the north side; entry %1"
         u" notes the negotiator's call, the subject's answer and the time</p>"_s.arg(i);
    e += u"<p>- Recording MP3 File: C0042_%1.mp3</p>"_s.arg(i);
    return e;
}

const char* const kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
                          "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
                          "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log\\par\r\n";

QByteArray logRtf(qsizetype bytes)
{
    QByteArray rtf = kHead;
    for (int i = 0; rtf.size() < bytes; ++i)
        rtf += entryRtf(i);
    rtf += "}\r\n";
    return rtf;
}

QString logHtml(qsizetype rtfBytes)
{
    QString html = u"<html><body style=\"font-family:Arial; font-size:10pt\"><p>Event log</p>"_s;
    qsizetype size = 0;
    for (int i = 0; size < rtfBytes; ++i) {
        size += entryRtf(i).size();
        html += entryHtml(i);
    }
    html += u"</body></html>"_s;
    return html;
}

constexpr qsizetype kTenMegabytes = 10 * 1000 * 1000;
constexpr qsizetype kOneMegabyte = 1000 * 1000;

const QByteArray& tenMegabyteLog()
{
    static const QByteArray rtf = logRtf(kTenMegabytes);
    return rtf;
}

void paintFirstScreen(QWidget& view)
{
    // Rendering the widget lays out and paints what the first screen shows.
    const QPixmap shot = view.grab();
    benchmark::DoNotOptimize(shot.cacheKey());
}

void BM_LoadMainLog_QtHtml(benchmark::State& state)
{
    const QString html = logHtml(kTenMegabytes);
    for (auto _ : state) {
        QTextEdit edit;
        edit.resize(900, 700);
        edit.setHtml(html);
        paintFirstScreen(edit);
    }
}

// The log box loaded in one piece (setTextRtf, as a copy or a file takes
// it): RTF reader and the per-block layout.
// Arg 0: the same box on Qt's whole-document layout, for comparison.
void BM_LoadMainLog_Rtf(benchmark::State& state)
{
    const QByteArray& rtf = tenMegabyteLog();
    for (auto _ : state) {
        qev::RichTextBox box;
        if (state.range(0))
            box.useLogLayout();
        box.resize(900, 700);
        box.setTextRtf(rtf);
        paintFirstScreen(box);
    }
}

// The log box as the station loads a log: in steps from the event loop
// (replaceRtf). The time is to the first painted screen that shows the log,
// to compare with Qt's one-piece HTML path above; "whole_ms" is to the whole
// log in, and "longest_turn_ms" (wall) and "longest_turn_cpu_ms" (processor
// time) the longest one turn of the event loop took on the way.
void BM_LoadMainLog_Stepped(benchmark::State& state)
{
    const QByteArray& rtf = tenMegabyteLog();
    qev::bench::LongestTurn longest;
    double wholeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto box = std::make_unique<qev::RichTextBox>();
        box->useLogLayout();
        box->resize(900, 700);
        box->show();
        qev::bench::KeptCanvas canvas;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        longest.time([&] { box->replaceRtf(rtf); });
        longest.until([&] { return !box->document()->isEmpty(); });
        canvas.paint(*box->viewport());
        state.PauseTiming();
        longest.until([&] { return !box->settling(); });
        wholeMs = std::max(wholeMs, double(clock.nsecsElapsed()) / 1e6);
        box.reset();
        state.ResumeTiming();
    }
    state.counters["whole_ms"] = wholeMs;
    state.counters["longest_turn_ms"] = longest.wallMs;
    state.counters["longest_turn_cpu_ms"] = longest.cpuMs;
}

void BM_ReadMainLogIntoDocument(benchmark::State& state)
{
    const QByteArray& rtf = tenMegabyteLog();
    for (auto _ : state) {
        QTextDocument doc;
        qev::rtf::read(rtf, doc);
    }
}

void BM_AppendEntry(benchmark::State& state)
{
    qev::RichTextBox box;
    box.useLogLayout();
    box.resize(900, 700);
    box.show(); // as the station's log is
    box.setTextRtf(logRtf(state.range(0) * kOneMegabyte));
    qev::bench::KeptCanvas canvas;
    canvas.paint(*box.viewport());
    // A first scroll to the end is measured on its own below.
    box.setSelStart(box.textLength());
    int i = 0;
    const bool show = state.range(1) != 0;
    for (auto _ : state) {
        box.setSelStart(box.textLength());
        box.setSelRtf("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\f0\\fs20 "
                      + entryRtf(i++) + "}");
        if (show) {
            // Scrolled to the new end and painted, as "Auto Update and Scroll" shows it.
            box.setSelStart(box.textLength());
            canvas.paint(*box.viewport());
        }
    }
}

void BM_FirstScrollToTheEnd(benchmark::State& state)
{
    const QByteArray& rtf = tenMegabyteLog();
    for (auto _ : state) {
        state.PauseTiming();
        qev::RichTextBox box;
        if (state.range(0))
            box.useLogLayout();
        box.resize(900, 700);
        box.setTextRtf(rtf);
        paintFirstScreen(box);
        state.ResumeTiming();
        box.setSelStart(box.textLength());
        paintFirstScreen(box);
    }
}

// Find and highlight every whole-word hit, as the log's "Find and Highlight"
// does (arg 1): every hit found first, then all marked as one change; arg 0
// marks each hit as its own change, each search starting at the end of the
// last hit.
void BM_FindAndHighlightEveryHit(benchmark::State& state)
{
    const QByteArray& rtf = tenMegabyteLog();
    qsizetype hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qev::RichTextBox box;
        box.useLogLayout();
        box.setTextRtf(rtf);
        state.ResumeTiming();
        if (state.range(0)) {
            const QList<int> all = box.findAll(u"weapons"_s, qev::RichTextBox::WholeWord);
            box.addHighlights(all, 7, QColor(255, 255, 0));
            hits = all.size();
            continue;
        }
        hits = 0;
        for (int at = box.find(u"weapons"_s, 0, -1, qev::RichTextBox::WholeWord); at >= 0;
             at = box.find(u"weapons"_s, at + 7, -1, qev::RichTextBox::WholeWord)) {
            box.addHighlight(at, 7, QColor(255, 255, 0));
            ++hits;
        }
    }
    state.counters["hits"] = double(hits);
}

void BM_WriteMainLog(benchmark::State& state)
{
    qev::RichTextBox log;
    log.useLogLayout();
    log.setTextRtf(tenMegabyteLog());
    qsizetype size = 0;
    for (auto _ : state)
        size = log.textRtf().size();
    state.counters["bytes"] = double(size);
}

// A copy of the whole log into an empty box, as the full view and the report
// windows take it: the log's RTF written, then inserted.
void BM_CopyMainLogIntoEmptyBox(benchmark::State& state)
{
    qev::RichTextBox log;
    log.useLogLayout();
    log.setTextRtf(tenMegabyteLog());
    for (auto _ : state) {
        qev::RichTextBox copy;
        copy.useLogLayout();
        copy.setLocked(true); // a log view: no undo
        copy.setSelRtf(log.textRtf());
    }
}

void BM_FindAll_Box(benchmark::State& state)
{
    qev::RichTextBox box;
    box.setTextRtf(tenMegabyteLog());
    (void)box.text();
    qsizetype hits = 0;
    for (auto _ : state)
        hits = box.findAll(u"Weapons"_s).size();
    state.counters["hits"] = double(hits);
}

void BM_FindAll_QStringScan(benchmark::State& state)
{
    qev::RichTextBox box;
    box.setTextRtf(tenMegabyteLog());
    const QString text = box.text();
    qsizetype hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (qsizetype at = text.indexOf(u"Weapons"_s, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(u"Weapons"_s, at + 7, Qt::CaseInsensitive))
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}

// A message of `range(0)` characters with no place to break it, scrolled to
// and painted: laid out in time that grows with its length.
void BM_ShowLineWithoutBreaks(benchmark::State& state)
{
    QString line(int(state.range(0)), u'x');
    for (qsizetype i = 0; i < line.size(); i += 7)
        line[i] = QChar(char16_t(u'a' + i % 26));
    for (auto _ : state) {
        state.PauseTiming();
        qev::RichTextBox box;
        box.useLogLayout();
        box.resize(700, 400);
        box.show();
        box.setSelText(line + u"\r\n"_s);
        qev::bench::KeptCanvas canvas;
        state.ResumeTiming();
        box.setSelStart(box.textLength());
        canvas.paint(*box.viewport());
    }
}

} // namespace

BENCHMARK(BM_LoadMainLog_QtHtml)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadMainLog_Rtf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadMainLog_Stepped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReadMainLogIntoDocument)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AppendEntry)->Args({1, 0})->Args({10, 0})->Args({1, 1})->Args({10, 1})->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FirstScrollToTheEnd)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FindAndHighlightEveryHit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteMainLog)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyMainLogIntoEmptyBox)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FindAll_Box)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAll_QStringScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLineWithoutBreaks)->Arg(100000)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(2);

QEV_BENCHMARK_MAIN()
