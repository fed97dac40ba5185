#pragma once

#include "platform/AlsaRecovery.h"
#include "platform/WaveSink.h"

typedef struct _snd_pcm snd_pcm_t;

namespace qev {

// An ALSA playback device opened non-blocking. It is started by hand
// (never by the first write), so frames written before `start` wait; a
// device that cannot pause is stopped and fed again from the last frame
// played.
class AlsaWaveSink final : public WaveSink {
public:
    // Null when the device cannot be opened for the format.
    static std::unique_ptr<AlsaWaveSink> open(const QByteArray& device, const WaveFormat& format);
    ~AlsaWaveSink() override;

    qint64 write(const char* data, qint64 frames) override;
    qint64 framesWritten() const override { return written_; }
    qint64 framesPlayed() override;
    void start() override;
    void pause() override;
    void reset() override;
    int underruns() const override { return underruns_; }

private:
    AlsaWaveSink(snd_pcm_t* pcm, bool canPause);
    // Starts the device when it was told to play and has something to.
    void startIfDue();

    snd_pcm_t* pcm_;
    AlsaRecovery recovery_;
    bool canPause_;
    bool started_ = false;
    qint64 written_ = 0;
    qint64 played_ = 0;
    int underruns_ = 0;
};

// The playback devices of the sound cards, in card and device order, as
// names to open ("plughw:C,D") and names to show.
struct AlsaOutput {
    QByteArray pcmName;
    QString displayName;
};
QList<AlsaOutput> alsaOutputs();

} // namespace qev
