/*
 * Opens an ALSA capture device non-blocking; a 5 ms precise timer then drives poll, which reads
 * only as many frames as the monotonic clock since start allows at the set rate. Frames gather in
 * pending_ until it holds exactly one block, which is emitted before pending_ empties. poll does
 * nothing until start has succeeded. On a read error AlsaRecovery decides; where the device was
 * prepared afresh or is lost, restart drops the partial block and the pace starts from zero.
 */
#include "platform/AlsaCapture.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace qev {

namespace {
constexpr int kReadIntervalMs = 5;
constexpr int kFrameBytes = 2; // 16-bit mono
} // namespace

AlsaCapture::AlsaCapture(QByteArray device, QObject* parent) : QObject(parent), device_(std::move(device))
{
    reader_.setInterval(kReadIntervalMs);
    reader_.setTimerType(Qt::PreciseTimer);
    connect(&reader_, &QTimer::timeout, this, &AlsaCapture::poll);
}

AlsaCapture::~AlsaCapture()
{
    stop();
}

int AlsaCapture::start(unsigned sampleRate, int blockBytes, int blocks)
{
    if (pcm_)
        return 0;
    // A block must be a whole, non-zero number of 2-byte frames; a rate of 0 would also divide by
    // zero in the latency below.
    if (sampleRate == 0 || blockBytes < kFrameBytes || blockBytes % kFrameBytes || blocks < 1)
        return -EINVAL;
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device_.constData(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (rc < 0)
        return rc;
    // The device buffer asked for covers all blocks: 320-byte blocks, 4 of them, at 8000 Hz give
    // 160 frames each, 640 frames in all, so 80000 µs.
    const unsigned latencyUs = unsigned(qint64(blockBytes / kFrameBytes) * blocks * 1'000'000 / sampleRate);
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sampleRate, 1, latencyUs);
    if (rc >= 0)
        rc = snd_pcm_start(pcm);
    if (rc < 0) {
        snd_pcm_close(pcm);
        return rc;
    }
    pcm_ = pcm;
    rate_ = sampleRate;
    blockBytes_ = blockBytes;
    pending_.clear();
    pending_.reserve(blockBytes);
    framesTaken_ = 0;
    clock_.start();
    reader_.start();
    return 0;
}

void AlsaCapture::stop()
{
    reader_.stop();
    if (!pcm_)
        return;
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    recovery_.reset();
    pending_.clear();
}

QString AlsaCapture::errorText(int code)
{
    return QString::fromLocal8Bit(snd_strerror(code));
}

void AlsaCapture::restart()
{
    // An overrun (the program was held up for longer than the device holds)
    // loses what the device dropped; capture goes on from now.
    snd_pcm_prepare(pcm_);
    snd_pcm_start(pcm_);
    pending_.clear();
    framesTaken_ = 0;
    clock_.restart();
}

void AlsaCapture::poll()
{
    if (!pcm_)
        return;
    // No sound is taken before the clock says it was spoken, as with a card.
    const qint64 allowed = clock_.nsecsElapsed() * qint64(rate_) / 1'000'000'000;
    qint64 wanted = allowed - framesTaken_;
    while (wanted > 0 && pcm_) {
        const qsizetype room = blockBytes_ - pending_.size();
        // A read never goes past the block being filled: with 320-byte blocks and 300 bytes
        // pending, at most 10 frames are asked for.
        const qint64 frames = std::min<qint64>(wanted, room / kFrameBytes);
        const qsizetype had = pending_.size();
        // The buffer grows first so the read lands in place; it shrinks back to what was actually
        // read.
        pending_.resize(had + frames * kFrameBytes);
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, pending_.data() + had, snd_pcm_uframes_t(frames));
        if (got < 0) {
            pending_.resize(had);
            if (got == -EAGAIN)
                return;
            switch (recovery_.recover(pcm_, int(got))) {
            case AlsaRecovery::Result::Resumed:
                continue;
            case AlsaRecovery::Result::Later:
                return; // still waking; the next tick asks again
            case AlsaRecovery::Result::Prepared:
            case AlsaRecovery::Result::Failed:
                restart();
                return;
            }
        }
        pending_.resize(had + got * kFrameBytes);
        framesTaken_ += got;
        wanted -= got;
        if (pending_.size() == blockBytes_) {
            const QByteArray block = pending_;
            pending_.clear();
            Q_EMIT blockCaptured(block);
        }
        if (got < frames)
            return; // the device holds no more for now
    }
}

} // namespace qev
