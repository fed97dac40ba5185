/*
 * Makes the demo's recording. It computes 16-bit mono tones at 22050 Hz, writes them as WAV in a
 * temporary folder, runs an external encoder to turn them into MP3 and reads the result back. Any
 * failure fills failure and leaves mp3 empty. The temporary folder and its files are removed when
 * the function returns.
 */
#include "demoserver/DemoRecording.h"

#include "support/WavBytes.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

namespace qev::demo {
namespace {

constexpr int kRate = 22050;
constexpr int kSeconds = 8;

} // namespace

QByteArray demoToneWav(int seconds)
{
    // A ringing phone's pattern: two tones together, on for 0.4 s, off for
    // 0.2 s, twice, then a second of quiet.
    QByteArray samples;
    const int count = kRate * seconds;
    samples.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        // The pattern repeats every 2 s: on for 0–0.4 s, off until 0.6 s, on until 1.0 s, then
        // quiet. For example, t=2.7 s falls at 0.7 in the cycle and is on.
        const double inCycle = std::fmod(t, 2.0);
        const bool on = inCycle < 0.4 || (inCycle >= 0.6 && inCycle < 1.0);
        // Each tone has amplitude 0.25, so the sum peaks at 0.5 and value*32767 stays well inside
        // the 16-bit range.
        const double value = on ? 0.25 * (std::sin(2 * std::numbers::pi * 440 * t) + std::sin(2 * std::numbers::pi * 480 * t))
                                : 0.0;
        // The value is rounded to a signed 16-bit sample, then passed on as unsigned for its two
        // little-endian bytes.
        samples += test::le16(quint16(qint16(std::lround(value * 32767))));
    }
    return test::pcm(1, kRate, 16, samples);
}

DemoRecording makeDemoRecording(const QString& encoder)
{
    DemoRecording made;
    const QString found = QStandardPaths::findExecutable(encoder);
    // When the encoder is not found on the PATH, the name is used as given and the start below
    // reports any failure.
    const QString program = found.isEmpty() ? encoder : found;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        made.failure = QStringLiteral("no temporary folder");
        return made;
    }
    const QString wavPath = folder.filePath(QStringLiteral("tones.wav"));
    const QString mp3Path = folder.filePath(QStringLiteral("tones.mp3"));
    QFile wav(wavPath);
    if (!wav.open(QIODevice::WriteOnly) || wav.write(demoToneWav(kSeconds)) < 0) {
        made.failure = wav.errorString();
        return made;
    }
    wav.close();
    QProcess lame;
    lame.setProgram(program);
    lame.setArguments({QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"), wavPath, mp3Path});
    lame.start();
    // Waits at most 20 s. A timeout, a crash or a non-zero exit code all count as failure, and the
    // process is then killed and given 2 s to end.
    if (!lame.waitForFinished(20000) || lame.exitStatus() != QProcess::NormalExit || lame.exitCode() != 0) {
        made.failure = QStringLiteral("%1 could not encode the demo recording: %2").arg(program, lame.errorString());
        lame.kill();
        lame.waitForFinished(2000);
        return made;
    }
    QFile mp3(mp3Path);
    if (!mp3.open(QIODevice::ReadOnly)) {
        made.failure = mp3.errorString();
        return made;
    }
    made.mp3 = mp3.readAll();
    // Gives "00:00:08" for 8 seconds; this layout holds only a single-digit kSeconds.
    made.duration = QByteArrayLiteral("00:00:0") + QByteArray::number(kSeconds);
    return made;
}

} // namespace qev::demo
