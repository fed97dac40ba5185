/*
 * Wraps a non-blocking ALSA playback device whose start threshold is never reached, so write only
 * queues frames, and start, pause and reset decide when they sound. written_ counts frames handed
 * over and played_ frames heard; framesPlayed derives played_ from the device delay and keeps it
 * between its last value and written_. A pause on a device that cannot pause drops what is
 * unplayed and winds written_ back to played_. alsaOutputs lists each card's playback devices as
 * plughw names.
 */
#include "platform/AlsaWaveSink.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

namespace qev {

namespace {

// What the device holds ahead of the card, and the piece it moves in: the
// feeder tops it up every 10 ms, so it has many chances before it runs dry.
constexpr unsigned kBufferUs = 200000;
constexpr unsigned kPeriodUs = 20000;

snd_pcm_format_t alsaFormat(int bits)
{
    switch (bits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

// Sets format, channels and rate exactly, with resampling allowed, and the buffer and period near
// 200 ms and 20 ms; any refused step gives false, and open then closes the handle.
bool configure(snd_pcm_t* pcm, const WaveFormat& format, bool& canPause)
{
    const snd_pcm_format_t sampleFormat = alsaFormat(format.bitsPerSample);
    if (sampleFormat == SND_PCM_FORMAT_UNKNOWN)
        return false;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = unsigned(format.sampleRate);
    unsigned bufferUs = kBufferUs;
    unsigned periodUs = kPeriodUs;
    int dir = 0;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 || snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, sampleFormat) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, unsigned(format.channels)) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0 ||
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, &dir) < 0 ||
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, &dir) < 0 || snd_pcm_hw_params(pcm, hw) < 0)
        return false;
    canPause = snd_pcm_hw_params_can_pause(hw) == 1;

    // The period the hardware settled on, not the 20 ms asked for, sets avail_min; the max guards
    // against a period of 0.
    snd_pcm_uframes_t period = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    // A start threshold past anything that can be written: the device never
    // starts by itself, so queued sound waits for the word to play.
    if (snd_pcm_sw_params_current(pcm, sw) < 0 || snd_pcm_sw_params_get_boundary(sw, &boundary) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, std::max<snd_pcm_uframes_t>(1, period)) < 0 ||
        snd_pcm_sw_params(pcm, sw) < 0)
        return false;
    return snd_pcm_prepare(pcm) == 0;
}

} // namespace

std::unique_ptr<AlsaWaveSink> AlsaWaveSink::open(const QByteArray& device, const WaveFormat& format)
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    bool canPause = false;
    if (!configure(pcm, format, canPause)) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::unique_ptr<AlsaWaveSink>(new AlsaWaveSink(pcm, canPause));
}

AlsaWaveSink::AlsaWaveSink(snd_pcm_t* pcm, bool canPause)
    : pcm_(pcm)
    , canPause_(canPause)
{
}

AlsaWaveSink::~AlsaWaveSink()
{
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

// played_ never moves back and never passes written_: with written_ 9600, played_ 7000 and a delay
// of 2400 it becomes 7200; a delay of 3000 would give 6600, which is kept at 7000.
qint64 AlsaWaveSink::framesPlayed()
{
    switch (snd_pcm_state(pcm_)) {
    case SND_PCM_STATE_XRUN:
        // It stopped because it played everything it had.
        played_ = written_;
        break;
    case SND_PCM_STATE_PREPARED:
    case SND_PCM_STATE_RUNNING:
    case SND_PCM_STATE_PAUSED:
    case SND_PCM_STATE_DRAINING: {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) == 0)
            played_ = std::clamp<qint64>(written_ - delay, played_, written_);
        break;
    }
    default:
        break;
    }
    return played_;
}

// Returns the frames taken, 0 when the device is full or still waking, -1 when it failed.
qint64 AlsaWaveSink::write(const char* data, qint64 frames)
{
    snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state == SND_PCM_STATE_XRUN) {
        // played_ catches up with written_ before prepare, so the unplayed count is zero again;
        // the underrun counts only while the sink was told to play.
        framesPlayed();
        if (started_)
            ++underruns_;
        snd_pcm_prepare(pcm_);
    } else if (state == SND_PCM_STATE_SUSPENDED) {
        // A device found suspended is handled as the -ESTRPIPE a write would return.
        switch (recovery_.recover(pcm_, -ESTRPIPE)) {
        case AlsaRecovery::Result::Failed:
            return -1;
        case AlsaRecovery::Result::Later:
            return 0; // still waking; the next write asks again
        case AlsaRecovery::Result::Resumed:
        case AlsaRecovery::Result::Prepared:
            break;
        }
    }
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, snd_pcm_uframes_t(frames));
    if (n == -EAGAIN || n == 0)
        return 0;
    if (n == -EPIPE || n == -ESTRPIPE) {
        // Ran dry or was suspended between the state check and the write:
        // the next write goes on from the state this leaves.
        framesPlayed();
        return recovery_.recover(pcm_, int(n)) == AlsaRecovery::Result::Failed ? -1 : 0;
    }
    if (n < 0)
        return -1;
    written_ += n;
    // After an underrun or a pause that dropped sound, the device is PREPARED again, and this
    // restarts it once there is new sound while playing is wanted.
    startIfDue();
    return n;
}

// With the start threshold out of reach, this is the only path into RUNNING besides unpausing;
// nothing starts while there are no unplayed frames.
void AlsaWaveSink::startIfDue()
{
    if (started_ && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && written_ > played_)
        snd_pcm_start(pcm_);
}

void AlsaWaveSink::start()
{
    started_ = true;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED)
        snd_pcm_pause(pcm_, 0);
    else
        startIfDue();
}

void AlsaWaveSink::pause()
{
    started_ = false;
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)
        return;
    if (canPause_ && snd_pcm_pause(pcm_, 1) == 0)
        return;
    // The device cannot hold still: what it has not played yet is dropped
    // and handed over again on resume.
    const qint64 played = framesPlayed();
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    // Both counters meet at what was heard, so a later write goes on from there.
    written_ = played_ = played;
}

void AlsaWaveSink::reset()
{
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    recovery_.reset();
    written_ = played_ = 0;
    started_ = false;
}

QList<AlsaOutput> alsaOutputs()
{
    QList<AlsaOutput> outputs;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* ctl = nullptr;
        // Each card's control device is opened as hw:N only to enumerate; a card that will not
        // open is skipped.
        const QByteArray ctlName = "hw:" + QByteArray::number(card);
        if (snd_ctl_open(&ctl, ctlName.constData(), 0) < 0)
            continue;
        snd_pcm_info_t* info = nullptr;
        snd_pcm_info_alloca(&info);
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            snd_pcm_info_set_device(info, unsigned(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info, SND_PCM_STREAM_PLAYBACK);
            if (snd_ctl_pcm_info(ctl, info) < 0)
                continue; // a capture-only device
            // plughw lets ALSA convert format and rate for the device; the name shown comes from
            // subdevice 0.
            outputs.append({"plughw:" + QByteArray::number(card) + ',' + QByteArray::number(device),
                            QString::fromLocal8Bit(snd_pcm_info_get_name(info))});
        }
        snd_ctl_close(ctl);
    }
    return outputs;
}

} // namespace qev
