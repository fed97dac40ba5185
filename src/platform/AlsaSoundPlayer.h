#pragma once

#include "platform/AlsaRecovery.h"
#include "platform/SoundPlayer.h"
#include "platform/WavFile.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

typedef struct _snd_pcm snd_pcm_t;

namespace qev {

// Plays PCM WAV files on an ALSA device ("default" unless told otherwise),
// on the program's one thread: the device is opened non-blocking and fed
// from a short timer while a sound plays, so the caller never waits for the
// sound card. The timer runs only while a sound plays.
class AlsaSoundPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit AlsaSoundPlayer(QByteArray device = "default", QObject* parent = nullptr);
    ~AlsaSoundPlayer() override;

    // Largest file taken: notification sounds are short, and the whole file
    // is read into memory.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    // False, and the sound playing goes on, when the file cannot be read or
    // is not a PCM WAV file; false, with nothing playing, when the device
    // cannot be opened for it.
    bool playAsync(const QString& path) override;
    void stop() override;
    bool isPlaying() const { return pcm_ != nullptr; }

Q_SIGNALS:
    // A sound has been played to its end (not when it was stopped or replaced).
    void finished();

private:
    void feed();
    // Hands the device what it takes now; false when the device failed (the
    // sound is then closed).
    bool write();
    void close(bool drop);

    QByteArray device_;
    snd_pcm_t* pcm_ = nullptr;
    AlsaRecovery recovery_;
    WavSound sound_;
    qsizetype nextFrame_ = 0;
    bool draining_ = false;
    QDeadlineTimer drainLimit_;
    QTimer feeder_;
};

} // namespace qev
