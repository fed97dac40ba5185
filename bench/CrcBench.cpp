// The CRC of a 50 MB upload, from the file, beside zlib's crc32 over the same
// bytes in memory: reading the file should cost next to nothing on top.
#include "shell/Crc32.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

namespace {

constexpr qsizetype fileSize = 50 * 1000 * 1000;

struct Upload {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    Upload() : path(dir.filePath(QStringLiteral("upload.bin"))), bytes(fileSize, Qt::Uninitialized)
    {
        QRandomGenerator rng(113);
        rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
};

Upload& upload()
{
    static Upload u;
    return u;
}

void CrcTextOfFile(benchmark::State& state)
{
    const QString& path = upload().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(qev::CrcText(path));
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void ZlibCrc32InMemory(benchmark::State& state)
{
    const QByteArray& bytes = upload().bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData()), z_size_t(bytes.size())));
    state.SetBytesProcessed(state.iterations() * fileSize);
}

} // namespace

BENCHMARK(CrcTextOfFile)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCrc32InMemory)->Unit(benchmark::kMillisecond);

QEV_BENCHMARK_MAIN()
