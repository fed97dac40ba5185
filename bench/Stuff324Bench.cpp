// The printable codec beside Qt's base64 on the same 10 MB. Throughput counts
// the raw bytes in both directions, so the figures compare directly.
#include "shell/Stuff324.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

// 10,000,000 is a multiple of 4, so the fill below covers every byte: 2,500,000 words of 32 bits
// and no bytes left over.
constexpr qsizetype dataSize = 10 * 1000 * 1000;

const QByteArray& rawBytes()
{
    // Built on first use and shared by all four benchmarks; the fixed seed gives the same bytes on
    // every run, so runs compare.
    static const QByteArray bytes = [] {
        QByteArray b(dataSize, Qt::Uninitialized);
        QRandomGenerator rng(114);
        rng.fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
        return b;
    }();
    return bytes;
}

void Stuff324Encode(benchmark::State& state)
{
    const QByteArray& bytes = rawBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(qev::Stuff324::Encode(bytes));
    state.SetBytesProcessed(state.iterations() * dataSize);
}

void Base64Encode(benchmark::State& state)
{
    const QByteArray& bytes = rawBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes.toBase64());
    state.SetBytesProcessed(state.iterations() * dataSize);
}

void Stuff324Decode(benchmark::State& state)
{
    // Encoded once before the loop, so only decoding is timed.
    const QByteArray text = qev::Stuff324::Encode(rawBytes());
    // Kept outside the loop: each Decode writes into the same array, and the last result is
    // checked after the loop.
    QByteArray output;
    for (auto _ : state) {
        qev::Stuff324::Decode(text, output);
        benchmark::DoNotOptimize(output.data());
    }
    // Only the last iteration's output is compared; a mismatch still reports the timing but marks
    // the run as failed.
    if (output != rawBytes())
        state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(state.iterations() * dataSize);
}

void Base64Decode(benchmark::State& state)
{
    const QByteArray text = rawBytes().toBase64();
    QByteArray output;
    for (auto _ : state) {
        output = QByteArray::fromBase64(text);
        benchmark::DoNotOptimize(output.data());
    }
    if (output != rawBytes())
        state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(state.iterations() * dataSize);
}

} // namespace

BENCHMARK(Stuff324Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(Stuff324Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode)->Unit(benchmark::kMillisecond);

QEV_BENCHMARK_MAIN()
