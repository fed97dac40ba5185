// Mouth-to-ear delay of the voice chat engine, engine to engine over a veth
// link between two network namespaces. Alice's microphone is a file device
// of silence with clicks; the delay of a click runs from the moment Alice's
// engine takes it from the device (its read position in the file passes the
// click) to its appearance in Bob's paced sound output.
//
// Run as root (or through scripts/netns-run), with the engine built:
//   scripts/netns-run build/bench/bench/bench_EngineLatencyBench
// QEV_LATENCY_SECONDS sets how long the steady run talks (default 30);
// QEV_ENGINE_PROGRAM runs another build of the engine (a Release one, say).
#include "voicechat/TwoStations.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <thread>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

constexpr int kRate = 44100;
constexpr int kClickSamples = 32;
constexpr qint16 kClickValue = 20000;
// Click 0 starts the file, so every talk spurt begins with it; then one
// click every half second from the second second on.
constexpr qint64 kFirstSteadyClick = 2 * kRate;
constexpr qint64 kClickSpacing = kRate / 2;

qint64 clickAt(int j)
{
    return j == 0 ? 0 : kFirstSteadyClick + (j - 1) * kClickSpacing;
}

QString enginePath()
{
    const QString other = qEnvironmentVariable("QEV_ENGINE_PROGRAM");
    return other.isEmpty() ? QStringLiteral(QEV_ENGINE) : other;
}

int steadySeconds()
{
    const int s = qEnvironmentVariableIntValue("QEV_LATENCY_SECONDS");
    return s > 0 ? s : 30;
}

QByteArray clickTrack(int seconds)
{
    QByteArray b(qsizetype(seconds) * kRate * 2, '\0');
    for (int j = 0; clickAt(j) + kClickSamples < b.size() / 2; ++j)
        for (int i = 0; i < kClickSamples; ++i)
            qToLittleEndian<qint16>(kClickValue, b.data() + 2 * (clickAt(j) + i));
    return b;
}

// The two stations, made once for the whole program.
struct Rig {
    test::TwoStationsNet net;
    QString window;
    bool ready = false;
    QString error;

    Rig()
    {
        if (!net.setUp() || !test::TwoStationsNet::writeMicrophone(net.a, clickTrack(steadySeconds() + 10)) ||
            !test::TwoStationsNet::writeMicrophone(net.b, QByteArray(kRate * 2, '\0')) ||
            !net.startEngine(net.a, enginePath()) || !net.startEngine(net.b, enginePath())) {
            error = net.error;
            return;
        }
        net.a.zvc->setProperty("UseIP", net.b.address);
        net.a.call(u"StartQEVtoQEV"_s, {net.b.address, net.b.name});
        net.a.call(u"StartListen"_s);
        net.b.zvc->setProperty("UseIP", net.a.address);
        net.b.call(u"StartQEVtoQEV"_s, {net.a.address, net.a.name});
        net.b.call(u"StartConnect"_s);
        if (!test::pollUntil([&] { return net.b.events->count(u"SendSSRXing"_s) >= 2; }, 15000)) {
            error = u"the engines never connected"_s;
            return;
        }
        window = net.windowOf(net.a, net.b.name);
        ready = !window.isEmpty();
        if (!ready)
            error = u"no engine window"_s;
    }

    static Rig& get() { return bench::keptForRun<Rig>(); }
};

// Where Alice's engine reads its microphone file, -1 while it has it closed.
qint64 micPosition(qint64 pid, const QString& micPath)
{
    QDirIterator fds(u"/proc/%1/fd"_s.arg(pid), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const QString fd = fds.next();
        if (QFile::symLinkTarget(fd) != micPath)
            continue;
        QFile info(u"/proc/%1/fdinfo/%2"_s.arg(pid).arg(QFileInfo(fd).fileName()));
        if (!info.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("pos:"))
                return line.mid(4).trimmed().toLongLong();
    }
    return -1;
}

// Follows Bob's output file and finds the clicks in it, in order.
class OutputWatch {
public:
    explicit OutputWatch(const QString& path) : path_(path) {}

    // True when a new click has appeared since the last call.
    bool newClick()
    {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly) || f.size() <= read_)
            return false;
        f.seek(read_);
        const QByteArray more = f.read(f.size() - read_) ;
        read_ += more.size() - more.size() % 2;
        bool found = false;
        for (qsizetype i = 0; i + 1 < more.size(); i += 2) {
            const qint16 s = qFromLittleEndian<qint16>(more.constData() + i);
            if (quiet_ > 0) {
                --quiet_;
                continue;
            }
            if (std::abs(s) > kClickValue / 2) {
                found = true;
                quiet_ = kClickSamples * 2;
            }
        }
        return found;
    }

private:
    QString path_;
    qint64 read_ = 0;
    int quiet_ = 0;
};

// Counts the times Bob's output ran dry. The paced output takes every frame
// the player hands it at once (it holds up to 200 ms) and plays them off by
// the clock, so the growth of its file, timed here, replays what it played:
// it runs from the first frames on, and runs dry when the clock catches up
// with what was handed over; it plays on when more comes.
class DryWatch {
public:
    explicit DryWatch(const QString& path) : file_(path) {}

    void begin()
    {
        file_.refresh();
        handed_ = file_.size() / 2;
        base_ = handed_;
        running_ = false;
        clock_.start();
    }

    void poll()
    {
        file_.refresh();
        const qint64 frames = file_.size() / 2;
        const double now = clock_.nsecsElapsed() / 1e9;
        if (running_ && base_ + (now - runStart_) * kRate >= double(handed_)) {
            // It played out what it had some time since the last look.
            running_ = false;
            dryStart_ = runStart_ + double(handed_ - base_) / kRate;
            base_ = handed_;
        }
        if (frames > handed_) {
            if (!running_) {
                if (dryStart_ >= 0) {
                    ++underruns_;
                    dry_ += now - dryStart_;
                    dryStart_ = -1;
                }
                running_ = true;
                runStart_ = now;
                base_ = handed_;
            }
            handed_ = frames;
        }
    }

    int underruns() const { return underruns_; }
    double dryMs() const { return dry_ * 1000; }

private:
    QFileInfo file_;
    QElapsedTimer clock_;
    qint64 handed_ = 0;
    qint64 base_ = 0;     // frames played when the run began
    double runStart_ = 0; // seconds
    double dryStart_ = -1;
    bool running_ = false;
    int underruns_ = 0;
    double dry_ = 0;
};

// Waits for click j: the time from Alice's engine taking it to its
// appearance at Bob, in seconds; negative when it never came.
double measureClick(Rig& rig, OutputWatch& watch, int j, DryWatch* dry = nullptr)
{
    const qint64 pid = rig.net.a.engine->processId();
    const qint64 offset = clickAt(j) * 2;
    QElapsedTimer clock;
    clock.start();
    qint64 mouth = -1;
    while (clock.elapsed() < 5000) {
        if (mouth < 0 && micPosition(pid, rig.net.a.micPath()) > offset)
            mouth = clock.nsecsElapsed();
        if (dry)
            dry->poll();
        if (watch.newClick())
            return mouth < 0 ? -1 : double(clock.nsecsElapsed() - mouth) / 1e9;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

bool press(Rig& rig, bool down)
{
    const int tx = rig.net.a.events->count(down ? u"SendSSTXing"_s : u"SendSSRXing"_s);
    return rig.net.mouse(rig.window, 0, down) &&
           test::pollUntil([&] { return rig.net.a.events->count(down ? u"SendSSTXing"_s : u"SendSSRXing"_s) > tx; }, 3000);
}

void reportFloor(benchmark::State& state)
{
    // A click that starts a spurt plays once four 4096-byte sends have
    // filled the 16384-byte threshold: the fourth leaves with the ninth
    // captured 2048-byte buffer. Once playing, a block reaches the player
    // after 14336 more bytes have arrived behind it, i.e. nine or ten
    // buffers after it was captured.
    const double buffer = 1024.0 / kRate;
    state.counters["floor_start_ms"] = 9 * buffer * 1000;
    state.counters["floor_playing_ms"] = 10 * buffer * 1000;
}

void BM_SpurtStart(benchmark::State& state)
{
    Rig& rig = Rig::get();
    if (!rig.ready) {
        state.SkipWithError(rig.error.toStdString().c_str());
        return;
    }
    OutputWatch watch(rig.net.b.playedPath());
    watch.newClick(); // what was played before
    double worst = 0;
    for (auto _ : state) {
        if (!press(rig, true)) {
            state.SkipWithError("no transmit mode");
            return;
        }
        const double latency = measureClick(rig, watch, 0);
        press(rig, false);
        if (latency < 0) {
            state.SkipWithError("the click never arrived");
            return;
        }
        worst = std::max(worst, latency);
        state.SetIterationTime(latency);
        test::pollUntil([] { return false; }, 800);
    }
    state.counters["worst_ms"] = worst * 1000;
    reportFloor(state);
}
BENCHMARK(BM_SpurtStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Playing(benchmark::State& state)
{
    Rig& rig = Rig::get();
    if (!rig.ready) {
        state.SkipWithError(rig.error.toStdString().c_str());
        return;
    }
    OutputWatch watch(rig.net.b.playedPath());
    watch.newClick();
    if (!press(rig, true)) {
        state.SkipWithError("no transmit mode");
        return;
    }
    if (measureClick(rig, watch, 0) < 0) {
        state.SkipWithError("the spurt's first click never arrived");
        return;
    }
    // Counted from the first click on: the start of a spurt is its own figure.
    DryWatch dry(rig.net.b.playedPath());
    dry.begin();
    int j = 1;
    double first = -1, last = 0, best = 1e9, worst = 0;
    for (auto _ : state) {
        const double latency = measureClick(rig, watch, j++, &dry);
        if (latency < 0) {
            state.SkipWithError("a click never arrived");
            break;
        }
        if (first < 0)
            first = latency;
        last = latency;
        best = std::min(best, latency);
        worst = std::max(worst, latency);
        state.SetIterationTime(latency);
    }
    press(rig, false);
    state.counters["best_ms"] = best * 1000;
    state.counters["worst_ms"] = worst * 1000;
    state.counters["drift_ms"] = (last - first) * 1000;
    state.counters["underruns"] = dry.underruns();
    state.counters["dry_ms"] = dry.dryMs();
    reportFloor(state);
}
BENCHMARK(BM_Playing)->UseManualTime()->Iterations(steadySeconds() * 2 - 4)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qev

QEV_BENCHMARK_MAIN()

#include "voicechat/moc_TwoStations.cpp"
