#pragma once

#include "platform/WaveSink.h"

#include <QElapsedTimer>
#include <QFile>

namespace qev {

// A sound output that keeps the time of a real card without one: it holds
// at most `bufferMs` of sound and plays it off by the monotonic clock, so
// positions, buffer returns and underruns behave as on a device. Tests and
// benchmarks use it; the ALSA file and null devices take sound faster than
// it plays.
class PacedWaveSink final : public WaveSink {
public:
    // `recordPath`, when not empty, receives every frame taken, appended.
    PacedWaveSink(const WaveFormat& format, const QString& recordPath = QString(), int bufferMs = 200);

    qint64 write(const char* data, qint64 frames) override;
    qint64 framesWritten() const override { return written_; }
    qint64 framesPlayed() override;
    void start() override;
    void pause() override;
    void reset() override;
    int underruns() const override { return underruns_; }

private:
    // The clock's position, not yet capped at what was written.
    qint64 clockFrames() const;

    WaveFormat format_;
    qint64 capacity_;
    qint64 written_ = 0;
    // Frames played when the clock last started.
    qint64 playedBase_ = 0;
    bool started_ = false; // told to play
    bool running_ = false; // the clock runs
    QElapsedTimer clock_;
    int underruns_ = 0;
    QFile record_;
};

} // namespace qev
