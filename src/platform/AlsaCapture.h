#pragma once

#include "platform/AlsaRecovery.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

typedef struct _snd_pcm snd_pcm_t;

namespace qev {

// Records 16-bit mono sound from an ALSA capture device ("default" unless told
// otherwise) on the program's one thread, and hands it on in whole blocks of a
// fixed size, in the order they were captured.
//
// The device is opened non-blocking and read from a short timer. Reads are
// paced by the monotonic clock: never more sound is taken than the time since
// the start allows. A sound card never runs ahead of that,
// but ALSA's file and null plugins deliver as fast as they are read, and
// without the pace a test device would flood its reader.
class AlsaCapture : public QObject {
    Q_OBJECT
public:
    explicit AlsaCapture(QByteArray device = "default", QObject* parent = nullptr);
    ~AlsaCapture() override;

    // Opens and starts the device for 16-bit mono at sampleRate, with room
    // for `blocks` blocks of blockBytes. Returns 0, or the negative ALSA error
    // code when the device cannot be opened or set up (nothing is then open).
    // Starting a running capture changes nothing and returns 0.
    int start(unsigned sampleRate, int blockBytes, int blocks);
    // Stops and closes the device; a block not yet whole is dropped.
    void stop();
    bool isRunning() const { return pcm_ != nullptr; }

    // The system's text for an error code of start().
    static QString errorText(int code);

Q_SIGNALS:
    void blockCaptured(const QByteArray& block);

private:
    void poll();
    void restart();

    QByteArray device_;
    snd_pcm_t* pcm_ = nullptr;
    AlsaRecovery recovery_;
    unsigned rate_ = 0;
    qsizetype blockBytes_ = 0;
    QByteArray pending_;
    QElapsedTimer clock_;
    qint64 framesTaken_ = 0;
    QTimer reader_;
};

} // namespace qev
