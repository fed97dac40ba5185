#include "platform/AlsaSoundPlayer.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <cerrno>
#include <utility>

namespace qev {

namespace {

// How much sound the device holds ahead of the card, and how often it is
// topped up: the timer has ten chances to refill before the card runs dry.
constexpr unsigned kLatencyUs = 200000;
constexpr int kFeedIntervalMs = 20;
// Writes tried in one tick before it yields to the event loop again.
constexpr int kWritesPerTick = 16;
// What the device still holds when the last write is in, with room to spare.
constexpr int kDrainLimitMs = 2 * int(kLatencyUs / 1000) + 1000;

snd_pcm_format_t alsaFormat(int bits)
{
    switch (bits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

} // namespace

AlsaSoundPlayer::AlsaSoundPlayer(QByteArray device, QObject* parent)
    : QObject(parent)
    , device_(std::move(device))
{
    feeder_.setInterval(kFeedIntervalMs);
    connect(&feeder_, &QTimer::timeout, this, &AlsaSoundPlayer::feed);
}

AlsaSoundPlayer::~AlsaSoundPlayer()
{
    close(true);
}

bool AlsaSoundPlayer::playAsync(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return false;
    // No more than the size said, should the file grow meanwhile.
    const QByteArray bytes = file.read(file.size());
    std::optional<WavSound> sound = parseWav(bytes);
    if (!sound)
        return false;
    const snd_pcm_format_t format = alsaFormat(sound->bitsPerSample);
    if (format == SND_PCM_FORMAT_UNKNOWN)
        return false;

    // A new sound cuts the one still playing short.
    close(true);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device_.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(sound->channels),
                           unsigned(sound->sampleRate), 1, kLatencyUs) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    pcm_ = pcm;
    sound_ = std::move(*sound);
    nextFrame_ = 0;
    draining_ = false;
    // The first fill goes out now; the timer tops up and, once all of it is
    // with the device, lets it play out.
    if (!write())
        return false;
    feeder_.start();
    return true;
}

void AlsaSoundPlayer::stop()
{
    close(true);
}

void AlsaSoundPlayer::feed()
{
    if (!pcm_)
        return;
    if (draining_) {
        // Some devices drain in the running state; none may hold the sound
        // open for longer than what it buffers.
        const snd_pcm_state_t state = snd_pcm_state(pcm_);
        if ((state == SND_PCM_STATE_DRAINING || state == SND_PCM_STATE_RUNNING) && !drainLimit_.hasExpired())
            return;
        close(false);
        Q_EMIT finished();
        return;
    }

    if (!write() || nextFrame_ < sound_.frameCount())
        return;

    // Everything is with the device: let it play out without waiting here.
    const int drained = snd_pcm_drain(pcm_);
    if (drained == -EAGAIN) {
        draining_ = true;
        drainLimit_.setRemainingTime(kDrainLimitMs);
        return;
    }
    close(drained < 0);
    if (drained == 0)
        Q_EMIT finished();
}

bool AlsaSoundPlayer::write()
{
    const qsizetype count = sound_.frameCount();
    for (int i = 0; i < kWritesPerTick && nextFrame_ < count; ++i) {
        const char* at = sound_.frames.constData() + nextFrame_ * sound_.frameBytes;
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, at, snd_pcm_uframes_t(count - nextFrame_));
        if (written > 0) {
            nextFrame_ += written;
            continue;
        }
        if (written == -EAGAIN || written == 0)
            return true; // the device is full; the next tick goes on
        // An underrun (the program was held up) or a suspend: carry on
        // from where the sound stands; anything else ends it.
        switch (recovery_.recover(pcm_, int(written))) {
        case AlsaRecovery::Result::Failed:
            close(true);
            return false;
        case AlsaRecovery::Result::Later:
            return true; // still waking; the next tick asks again
        case AlsaRecovery::Result::Resumed:
        case AlsaRecovery::Result::Prepared:
            break;
        }
    }
    return true;
}

void AlsaSoundPlayer::close(bool drop)
{
    feeder_.stop();
    if (!pcm_)
        return;
    if (drop)
        snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    recovery_.reset();
    sound_ = WavSound{};
    nextFrame_ = 0;
    draining_ = false;
}

} // namespace qev

#include "moc_AlsaSoundPlayer.cpp"
