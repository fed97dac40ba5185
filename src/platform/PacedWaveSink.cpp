/*
 * Imitates a sound card's timing without hardware. Frames count as played by a monotonic clock
 * running since the last start, on top of playedBase_, and never beyond what was written. write
 * takes only what fits in capacity_ of unplayed frames, copies it to the optional record file, and
 * starts the clock once start has been called. When the clock has passed everything written, the
 * next write counts an underrun and restarts the clock from the written total.
 */
#include "platform/PacedWaveSink.h"

#include <algorithm>

namespace qev {

// At least one frame, even for a tiny bufferMs; 48000 Hz and 200 ms give 9600 frames.
PacedWaveSink::PacedWaveSink(const WaveFormat& format, const QString& recordPath, int bufferMs)
    : format_(format)
    , capacity_(std::max<qint64>(1, qint64(format.sampleRate) * bufferMs / 1000))
{
    if (!recordPath.isEmpty()) {
        record_.setFileName(recordPath);
        if (!record_.open(QIODevice::WriteOnly | QIODevice::Append))
            record_.setFileName(QString());
    }
}

qint64 PacedWaveSink::clockFrames() const
{
    if (!running_)
        return playedBase_;
    // Elapsed nanoseconds scaled to frames: 0.5 s at 48000 Hz adds 24000 frames to playedBase_.
    return playedBase_ + clock_.nsecsElapsed() * format_.sampleRate / 1000000000;
}

qint64 PacedWaveSink::framesPlayed()
{
    return std::min(clockFrames(), written_);
}

qint64 PacedWaveSink::write(const char* data, qint64 frames)
{
    // Checked before written_ grows, since the frames added below would hide that the clock had
    // run past the end.
    const bool ranDry = running_ && clockFrames() > written_;
    const qint64 room = capacity_ - (written_ - framesPlayed());
    const qint64 taken = std::clamp<qint64>(frames, 0, room);
    if (taken <= 0)
        return 0;
    if (record_.isOpen()) {
        record_.write(data, taken * format_.blockAlign);
        record_.flush();
    }
    if (ranDry) {
        // The card went silent; it plays on from now with what comes.
        ++underruns_;
        playedBase_ = written_;
        running_ = false;
    }
    written_ += taken;
    if (started_ && !running_) {
        running_ = true;
        clock_.start();
    }
    return taken;
}

void PacedWaveSink::start()
{
    started_ = true;
    // A card started with nothing to play waits for its first frames.
    if (!running_ && written_ > playedBase_) {
        running_ = true;
        clock_.start();
    }
}

void PacedWaveSink::pause()
{
    playedBase_ = framesPlayed();
    running_ = false;
    started_ = false;
}

void PacedWaveSink::reset()
{
    written_ = 0;
    playedBase_ = 0;
    running_ = false;
    started_ = false;
}

} // namespace qev
