#include "platform/WaveOut.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>

namespace qev {

namespace {

// How often the device is topped up and played blocks are handed back
// while playing; the device holds 200 ms, so a late tick is harmless.
constexpr int kPumpIntervalMs = 10;

constexpr quint32 kFullVolume = 0xFFFFFFFFu;

// The volume words by device number, for the whole program, as the system
// keeps them per device.
std::map<int, quint32>& volumeWords()
{
    static std::map<int, quint32> words;
    return words;
}

quint32 volumeWord(int deviceId)
{
    const auto found = volumeWords().find(deviceId);
    return found == volumeWords().end() ? kFullVolume : found->second;
}

// Rounds to the nearest integer, halves to the even neighbour.
qint64 roundEven(double value)
{
    return qint64(std::nearbyint(value));
}

// A sample times gain / 65535, to the nearest: 65534 (the most the
// player's volume bar gives) leaves every 16-bit sample as it is.
qint64 scaled(qint64 sample, qint64 gain)
{
    return std::lround(double(sample) * double(gain) / 65535.0);
}

// Scales the samples of `frames` frames in place by the channels' gains
// (0 to 65535 each; a third or later channel takes the left one's).
void applyVolume(char* data, qint64 frames, const WaveFormat& format, quint32 word)
{
    const qint64 gains[2] = {qint64(word & 0xFFFF), qint64(word >> 16)};
    const int bytes = format.bitsPerSample / 8;
    for (qint64 f = 0; f < frames; ++f) {
        for (int c = 0; c < format.channels; ++c) {
            const qint64 gain = gains[c == 1 ? 1 : 0];
            auto* s = reinterpret_cast<unsigned char*>(data + f * format.blockAlign + c * bytes);
            if (bytes == 1) {
                s[0] = static_cast<unsigned char>(scaled(int(s[0]) - 128, gain) + 128);
            } else if (bytes == 2) {
                const qint64 v = scaled(qint16(quint16(s[0] | (s[1] << 8))), gain);
                s[0] = static_cast<unsigned char>(v & 0xFF);
                s[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
            } else if (bytes == 3) {
                qint32 raw = qint32(quint32(s[0]) | (quint32(s[1]) << 8) | (quint32(s[2]) << 16));
                if (raw & 0x800000)
                    raw -= 0x1000000;
                const qint64 v = scaled(raw, gain);
                s[0] = static_cast<unsigned char>(v & 0xFF);
                s[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
                s[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
            }
        }
    }
}

} // namespace

WaveOut::WaveOut(QObject* parent)
    : QObject(parent)
{
    pump_.setInterval(kPumpIntervalMs);
    pump_.setTimerType(Qt::PreciseTimer);
    connect(&pump_, &QTimer::timeout, this, &WaveOut::pump);
}

WaveOut::~WaveOut()
{
    // The owner is going too; it hears nothing more.
    blockSignals(true);
    Deinit();
}

int WaveOut::VolumeForDev(int deviceId)
{
    return int(volumeWord(deviceId) & 0xFFFF);
}

void WaveOut::setVolumeForDev(int deviceId, qint64 volume)
{
    const quint32 low = quint32(quint64(volume) & 0xFFFF);
    volumeWords()[deviceId] = (low << 16) | low;
}

int WaveOut::GetNumDevs()
{
    return waveoutput::deviceCount();
}

QString WaveOut::GetDevName(int deviceId)
{
    return waveoutput::deviceName(deviceId);
}

bool WaveOut::Init(int samplerate, int Channels, int BitsPerSample, int deviceId)
{
    Deinit();
    if (BitsPerSample < 8 || BitsPerSample > 24 || samplerate < 1 || samplerate > 100000 || Channels < 1 ||
        Channels > 2)
        return false;
    WaveFormat format;
    format.sampleRate = samplerate;
    format.channels = Channels;
    format.bitsPerSample = BitsPerSample;
    format.blockAlign = int(roundEven(BitsPerSample / 8.0 * Channels));
    elapsedOffset_ = 0;
    sink_ = waveoutput::open(deviceId, format);
    if (!sink_)
        return false;
    format_ = format;
    deviceId_ = deviceId;
    setStatus(2);
    return true;
}

bool WaveOut::Deinit()
{
    if (!sink_)
        return false;
    // Blocks still queued or on their way back are released unseen.
    sink_.reset();
    queued_.clear();
    returned_.clear();
    queuedEnd_ = 0;
    buffers_ = 0;
    elapsedOffset_ = 0;
    format_ = WaveFormat{};
    setStatus(2);
    return true;
}

bool WaveOut::WriteSamples(QByteArrayView samples, qint32 userdata)
{
    if (!sink_ || samples.isEmpty() || format_.blockAlign <= 0 || samples.size() % format_.blockAlign != 0)
        return false;
    Block block;
    block.samples = samples.toByteArray();
    block.userdata = userdata;
    block.firstFrame = queuedEnd_;
    block.endFrame = queuedEnd_ + samples.size() / format_.blockAlign;
    queuedEnd_ = block.endFrame;
    queued_.push_back(std::move(block));
    ++buffers_;
    if (playStatus_ == 0)
        feed();
    return true;
}

bool WaveOut::Pause()
{
    if (!sink_)
        return false;
    sink_->pause();
    setStatus(1);
    return true;
}

bool WaveOut::Play()
{
    if (!sink_)
        return false;
    playStatus_ = 0;
    feed();
    sink_->start();
    setStatus(0);
    return true;
}

bool WaveOut::StopPlayback()
{
    if (!sink_)
        return false;
    resetDevice();
    // Counted out here already: their return must not count them again
    // against blocks queued meanwhile.
    for (Block& b : returned_)
        b.counted = false;
    buffers_ = 0;
    elapsedOffset_ = 0;
    setStatus(2);
    return true;
}

bool WaveOut::ClearBufferQueue()
{
    if (!sink_)
        return true;
    resetDevice();
    if (playStatus_ == 0)
        sink_->start();
    return true;
}

void WaveOut::SetElapsed(qint64 ms)
{
    if (!sink_)
        return;
    const qint64 a = Elapsed();
    const qint64 b = Elapsed();
    elapsedOffset_ = ms + a - b;
}

void WaveOut::ResetElapsed()
{
    elapsedOffset_ = -devicePositionMs();
}

qint64 WaveOut::Elapsed()
{
    return sink_ ? elapsedOffset_ + devicePositionMs() : 0;
}

qint64 WaveOut::devicePositionMs()
{
    if (!sink_ || format_.sampleRate <= 0)
        return 0;
    return roundEven(double(sink_->framesPlayed()) / format_.sampleRate * 1000.0);
}

void WaveOut::setStatus(int status)
{
    playStatus_ = status;
    if (sink_ && status == 0)
        pump_.start();
    else
        pump_.stop();
    Q_EMIT StatusChanged(status);
}

void WaveOut::feed()
{
    if (!sink_)
        return;
    qint64 at = sink_->framesWritten();
    const quint32 volume = volumeWord(deviceId_);
    for (const Block& b : queued_) {
        if (b.endFrame <= at)
            continue;
        const qint64 frames = b.endFrame - at;
        const char* data = b.samples.constData() + (at - b.firstFrame) * format_.blockAlign;
        if (volume != kFullVolume) {
            scratch_ = QByteArray(data, frames * format_.blockAlign);
            applyVolume(scratch_.data(), frames, format_, volume);
            data = scratch_.constData();
        }
        const qint64 taken = sink_->write(data, frames);
        if (taken < 0) {
            // The device is gone: everything queued comes back unplayed.
            StopPlayback();
            return;
        }
        at += taken;
        if (taken < frames)
            break;
    }
}

void WaveOut::pump()
{
    if (!sink_)
        return;
    feed();
    if (!sink_)
        return;
    const qint64 played = sink_->framesPlayed();
    while (!queued_.empty() && queued_.front().endFrame <= played) {
        returned_.push_back(std::move(queued_.front()));
        queued_.pop_front();
    }
    deliverReturned();
}

void WaveOut::resetDevice()
{
    sink_->reset();
    for (Block& b : queued_)
        returned_.push_back(std::move(b));
    queued_.clear();
    queuedEnd_ = 0;
    scheduleDelivery();
}

void WaveOut::scheduleDelivery()
{
    if (deliveryPosted_ || returned_.empty())
        return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            deliveryPosted_ = false;
            deliverReturned();
        },
        Qt::QueuedConnection);
}

void WaveOut::deliverReturned()
{
    // One block at a time: a handler may queue, reset, wait or close.
    const QPointer<WaveOut> alive(this);
    while (alive && !returned_.empty()) {
        const Block block = std::move(returned_.front());
        returned_.pop_front();
        if (block.counted)
            buffers_ = std::max(0, buffers_ - 1);
        if (playStatus_ == 0)
            Q_EMIT BufferDone(block.userdata);
    }
}

} // namespace qev

#include "moc_WaveOut.cpp"
