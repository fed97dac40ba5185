#pragma once

#include "platform/WaveSink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

namespace qev {

// One sound output opened for one PCM format, fed with blocks of samples.
// Each block is copied on `WriteSamples` and queued; when the card has
// played it through, `BufferDone` tells its owner, always later from the
// event loop (so also inside waits that let events run), never inside a call
// on this object. Positions count the frames the card has really played.
// Blocks the owner gets back because of a reset (`StopPlayback`,
// `ClearBufferQueue`) come back the same way; only those returned while
// playing raise `BufferDone`.
//
// Play states (`PlayStatus`): 0 playing, 1 paused, 2 stopped.
// Device numbers: -1 the system's default output, 0 and up the outputs as
// `GetDevName` names them.
// Volume: a 32-bit word per device, low 16 bits the left channel, high 16
// the right, 65535 full; applied to the samples as they go to the card, so
// the system mixer is left alone.
class WaveOut : public QObject {
    Q_OBJECT
public:
    explicit WaveOut(QObject* parent = nullptr);
    ~WaveOut() override;

    // Blocks queued and not yet handed back.
    int Buffers() const { return buffers_; }

    // The left channel's volume of a device, 0 to 65535.
    static int VolumeForDev(int deviceId);
    // Puts the low 16 bits of `volume` on both channels of the device.
    static void setVolumeForDev(int deviceId, qint64 volume);
    // As above, for the device opened last (the default output before any).
    int Volume() const { return VolumeForDev(deviceId_); }
    void setVolume(qint64 volume) { setVolumeForDev(deviceId_, volume); }

    int PlayStatus() const { return playStatus_; }

    static int GetNumDevs();
    // The device's name, a space and its driver version as "major.minor".
    static QString GetDevName(int deviceId);

    // Closes whatever is open, then opens the device for PCM in the format,
    // stopped: queued blocks wait for `Play`. False for 8 > bits > 24,
    // 1 > rate > 100000, 1 > channels > 2, or a device that refuses.
    bool Init(int samplerate, int Channels, int BitsPerSample, int deviceId);
    // False when nothing was open.
    bool Deinit();
    // False, nothing queued, when no device is open or the length is 0 or
    // not a whole number of frames.
    bool WriteSamples(QByteArrayView samples, qint32 userdata);
    bool WriteSamples(const char* data, qint64 length, qint32 userdata)
    {
        return WriteSamples(QByteArrayView(data, length), userdata);
    }
    bool Pause();
    bool Play();
    // Hands every queued block back, leaves the device stopped and the
    // elapsed time at 0.
    bool StopPlayback();
    // Hands every queued block back and leaves the play state as it is.
    bool ClearBufferQueue();

    void SetElapsed(qint64 ms);
    void ResetElapsed();
    // Milliseconds played: the elapsed offset plus the device's position
    // since it was opened or last reset. 0 with no device open.
    qint64 Elapsed();

    // Bytes of one frame of the open format (0 when closed).
    int blockAlign() const { return format_.blockAlign; }
    // Times the card ran dry while started and more sound came after.
    int underruns() const { return sink_ ? sink_->underruns() : 0; }

Q_SIGNALS:
    void BufferDone(qint32 userdata);
    void StatusChanged(int status);

private:
    struct Block {
        QByteArray samples;
        qint32 userdata = 0;
        qint64 firstFrame = 0; // frames counted as the device counts them
        qint64 endFrame = 0;
        // Still counted in Buffers (StopPlayback counts its blocks out at once).
        bool counted = true;
    };

    void setStatus(int status);
    // Hands the device what it takes, then moves the blocks it has played
    // to the returned ones and delivers them.
    void pump();
    void feed();
    // Empties the device; its blocks are returned in order.
    void resetDevice();
    void deliverReturned();
    void scheduleDelivery();
    qint64 devicePositionMs();

    std::unique_ptr<WaveSink> sink_;
    WaveFormat format_;
    int deviceId_ = -1;
    int playStatus_ = 2;
    int buffers_ = 0;
    qint64 elapsedOffset_ = 0;
    std::deque<Block> queued_;
    std::deque<Block> returned_;
    // Where the next block starts, in the device's frames.
    qint64 queuedEnd_ = 0;
    bool deliveryPosted_ = false;
    QByteArray scratch_;
    QTimer pump_;
};

} // namespace qev
