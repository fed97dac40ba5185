// The master record file of 1,000 persons, every cell filled and every person
// with a history of 40 prior events: loading it into the table and saving the
// table back, each through the real file in a temporary folder. The event's
// record file of 800 persons (8 types of 100) for comparison.
#include "records/FixedRecordFile.h"
#include "records/IncidentRecordFile.h"
#include "records/MasterRecordFile.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Builds forty history entries joined by commas; the first has no leading comma because e is 0,
// and the numbers run from 1000 to 1039.
QByteArray history()
{
    QByteArray h;
    for (int e = 0; e < 40; ++e)
        h += (e ? "," : "") + QByteArray("2026-") + QByteArray::number(1000 + e) + "#12/13/2026";
    return h;
}

void fill(qev::MasterRecord_CLS& mr)
{
    const QByteArray events = history();
    // Fills rows 1 to 1000 in columns 1 to 35, then overwrites columns 13 and 31 with longer
    // values; these must follow the inner loop, or it would replace them.
    for (int row = 1; row <= 1000; ++row) {
        mr.MasterREC.set(row, 0, "1");
        for (int c = 1; c < 36; ++c)
            mr.MasterREC.set(row, c, "Person " + QByteArray::number(row) + " column " + QByteArray::number(c));
        mr.MasterREC.set(row, 13, "1200 Long Street Name Avenue, Apartment 42, Building C");
        mr.MasterREC.set(row, 31, events);
    }
}

void MasterRecordSave(benchmark::State& state)
{
    QTemporaryDir dir;
    qev::MasterRecord_CLS mr;
    // RecordPath is a folder with its trailing slash, since file names are appended to it
    // directly, as the file_bytes counter below does with MasterREC.rmq.
    mr.RecordPath = dir.path() + QLatin1Char('/');
    fill(mr);
    for (auto _ : state)
        if (mr.RecordSave() != qev::recordfile::Success)
            state.SkipWithError("save failed");
    // The counter reads the saved file's size after the last timed save.
    state.counters["file_bytes"] = double(QFileInfo(mr.RecordPath + QStringLiteral("MasterREC.rmq")).size());
}

void MasterRecordLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    qev::MasterRecord_CLS mr;
    mr.RecordPath = dir.path() + QLatin1Char('/');
    fill(mr);
    // Saves once before timing so each timed load reads a file already written to the temporary
    // folder.
    if (mr.RecordSave() != qev::recordfile::Success)
        state.SkipWithError("save failed");
    for (auto _ : state)
        if (mr.RECORDLOAD() != qev::recordfile::Success)
            state.SkipWithError("load failed");
}

void fill(qev::clsRecord& store)
{
    // Fills 8 types by 100 rows by 3 field sets by 11 fields (0 to 10), 26,400 cells in all, with
    // reg(t + 1) set to "100" for types 1 to 8.
    for (int t = 0; t < 8; ++t) {
        store.RecordDATA.reg(t + 1) = "100";
        for (int r = 1; r <= 100; ++r)
            for (int fs = 1; fs <= 3; ++fs)
                for (int f = 0; f <= 10; ++f)
                    store.RecordDATA.cell(t, r, fs, f) = "Cell " + QByteArray::number(r) + "." + QByteArray::number(f);
    }
    // Set after the loops so the 400-byte value is not overwritten.
    store.RecordDATA.cell(0, 1, 3, 6) = QByteArray(400, 'h'); // a long prior contact history
}

void IncidentRecordSave(benchmark::State& state)
{
    QTemporaryDir dir;
    qev::clsRecord store;
    // Unlike the master record, RecordPath here names the file itself, not its folder.
    store.RecordPath = dir.filePath(QStringLiteral("A7_Records.rmq"));
    fill(store);
    for (auto _ : state)
        if (store.RecordSave() != qev::recordfile::Success)
            state.SkipWithError("save failed");
}

void IncidentRecordLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    qev::clsRecord store;
    store.RecordPath = dir.filePath(QStringLiteral("A7_Records.rmq"));
    fill(store);
    if (store.RecordSave() != qev::recordfile::Success)
        state.SkipWithError("save failed");
    for (auto _ : state)
        if (store.RECORDLOAD() != qev::recordfile::Success)
            state.SkipWithError("load failed");
}

} // namespace

BENCHMARK(MasterRecordLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(MasterRecordSave)->Unit(benchmark::kMillisecond);
BENCHMARK(IncidentRecordLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(IncidentRecordSave)->Unit(benchmark::kMillisecond);

QEV_BENCHMARK_MAIN()
