// The recordings player's figures: the waveform of a long recording, the
// time from a decoded file to sound, a seek, and a long play on the paced
// output. The recordings are made once in the temporary folder: a minute of
// sound encoded by the decoder's own encoder, its MP3 frames repeated to the
// length asked for, and that MP3 decoded once, timed, as the decoder does
// for the player.
//
//   bench_RecordingsBench --benchmark_filter=Waveform
//   bench_RecordingsBench --benchmark_filter=PacedPlay   (ten minutes)
#include "audio/WAVPlayer.h"
#include "audio/WaveformPicture.h"
#include "platform/Wait.h"
#include "support/WavBytes.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <map>

namespace {

using namespace qev;

QString folder()
{
    const QString path = QDir::temp().filePath(QStringLiteral("qev-recordings-bench"));
    QDir().mkpath(path);
    return path;
}

// Milliseconds the decoder took to decode the recording of `minutes`.
std::map<int, double>& decodeMs()
{
    static std::map<int, double> times;
    return times;
}

// The decoded WAV file of a recording of `minutes`, made on first use.
QString decodedRecording(int minutes)
{
    const QString wav = folder() + QStringLiteral("/rec%1.wav").arg(minutes);
    const QString mp3 = folder() + QStringLiteral("/rec%1.mp3").arg(minutes);
    if (QFileInfo::exists(wav) && decodeMs().count(minutes))
        return wav;
    const QString minuteMp3 = folder() + QStringLiteral("/minute.mp3");
    if (!QFileInfo::exists(minuteMp3)) {
        QByteArray data;
        const int frames = 44100 * 60;
        data.reserve(frames * 4);
        for (int i = 0; i < frames; ++i) {
            const double t = double(i) / 44100.0;
            const auto v = qint16(9000 * std::sin(2 * M_PI * (200 + 30 * std::sin(t)) * t));
            data += test::le16(quint16(v)) + test::le16(quint16(qint16(v / 3)));
        }
        const QString minuteWav = folder() + QStringLiteral("/minute.wav");
        QFile f(minuteWav);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(test::pcm(2, 44100, 16, data));
        f.close();
        QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), minuteWav, minuteMp3});
    }
    QFile one(minuteMp3);
    one.open(QIODevice::ReadOnly);
    const QByteArray frames = one.readAll();
    QFile whole(mp3);
    whole.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int i = 0; i < minutes; ++i)
        whole.write(frames);
    whole.close();
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("--decode"), mp3, wav});
    decodeMs()[minutes] = double(clock.elapsed());
    return wav;
}

void usePaced()
{
    qputenv("QEV_WAVE_OUTPUT", "paced");
    qunsetenv("QEV_WAVE_PACED_FILE");
}

// The waveform of a recording drawn in a strip as wide as a full-screen window's.
void BM_Waveform(benchmark::State& state)
{
    const QString wav = decodedRecording(int(state.range(0)));
    WaveformPicture picture;
    for (auto _ : state) {
        if (picture.drawFile(wav, QSize(1600, 51)) != WaveformPicture::Result::Drawn)
            state.SkipWithError("not drawn");
    }
    state.counters["file_MB"] = double(QFileInfo(wav).size()) / 1e6;
    state.counters["decoder_ms"] = decodeMs()[int(state.range(0))];
}
BENCHMARK(BM_Waveform)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(5);

// From a decoded file to sound: open it, draw its waveform, start playing.
void BM_StartAfterDecode(benchmark::State& state)
{
    usePaced();
    const QString wav = decodedRecording(int(state.range(0)));
    for (auto _ : state) {
        WAVPlayer player;
        player.setSelectedDevice(-1);
        WaveformPicture picture;
        const bool ok = player.FileOpen(wav) && picture.drawFile(wav, QSize(1600, 51)) == WaveformPicture::Result::Drawn &&
                        player.PlaybackStart();
        if (!ok)
            state.SkipWithError("did not start");
        state.PauseTiming();
        player.FileClose();
        state.ResumeTiming();
    }
    state.counters["decoder_ms"] = decodeMs()[int(state.range(0))];
}
BENCHMARK(BM_StartAfterDecode)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(5);

// A seek while playing: from the click's release until the card plays
// sound from the new place.
void BM_Seek(benchmark::State& state)
{
    usePaced();
    const QString wav = decodedRecording(10);
    WAVPlayer player;
    player.setSelectedDevice(-1);
    player.FileOpen(wav);
    player.PlaybackStart();
    waitUntil([] { return false; }, 200);
    qint64 at = 1000;
    for (auto _ : state) {
        at = (at * 7919) % 500000 + 1000;
        player.setPosition(at);
        if (!waitUntil([&] { return player.Position() > at; }, 1000))
            state.SkipWithError("no sound from the new place");
    }
    player.FileClose();
}
BENCHMARK(BM_Seek)->Unit(benchmark::kMillisecond)->Iterations(50);

// Ten minutes played through on the paced output, in real time.
void BM_PacedPlay(benchmark::State& state)
{
    usePaced();
    const QString wav = decodedRecording(10);
    for (auto _ : state) {
        WAVPlayer player;
        player.setSelectedDevice(-1);
        player.FileOpen(wav);
        bool ended = false;
        QObject::connect(&player, &WAVPlayer::EndOfStream, [&] { ended = true; });
        player.PlaybackStart();
        waitUntil([&] { return ended; }, 11 * 60 * 1000);
        state.counters["underruns"] = player.waveOut().underruns();
        state.counters["ended"] = ended ? 1 : 0;
    }
}
BENCHMARK(BM_PacedPlay)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

QEV_BENCHMARK_MAIN()
