#pragma once

#include "platform/StreamWAV.h"
#include "platform/WaveOut.h"

#include <QObject>
#include <QString>

#include <stdexcept>

namespace qev {

// What the player raises when it cannot change its output device; its
// number is always 256.
class WavPlayerError : public std::runtime_error {
public:
    explicit WavPlayerError(const QString& description)
        : std::runtime_error(description.toStdString())
        , description_(description)
    {
    }
    int number() const { return 256; }
    const QString& description() const { return description_; }

private:
    QString description_;
};

// Plays one WAV file: reads it as 16-bit PCM and keeps ten blocks of
// 10240 bytes queued on its wave output, refilling as the device hands
// blocks back. Its `status` counts 0 stopped, 1 paused, 2 playing.
class WAVPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kBuffers = 10;
    static constexpr qint64 kBufferSize = 10240;

    explicit WAVPlayer(QObject* parent = nullptr);
    ~WAVPlayer() override;

    int SelectedDevice() const { return selectedDevice_; }
    // Throws WavPlayerError while playing, or when a loaded file cannot be
    // reopened on the new device (the file is then closed).
    void setSelectedDevice(int device);

    bool PlaybackStart();
    bool PlaybackPause();
    bool PlaybackStop();

    int Volume() const { return WaveOut::VolumeForDev(selectedDevice_); }
    void setVolume(qint64 volume) { WaveOut::setVolumeForDev(selectedDevice_, volume); }

    qint64 Duration() const { return reader_.Duration(); }
    // Milliseconds played from the start of the file.
    qint64 Position() { return waveOut_.Elapsed(); }
    // Goes on from the whole second at or below `ms`; reads `ms` from there.
    void setPosition(qint64 ms);

    int status() const { return status_; }
    bool WaveLoaded() const { return waveLoaded_; }

    bool FileOpen(const QString& Filename);
    bool FileClose();

    const WaveOut& waveOut() const { return waveOut_; }

Q_SIGNALS:
    void StatusChanged(int status);
    // The last block has been played; the player is stopped at the start.
    void EndOfStream();

private:
    bool fillBlock();
    bool fillQueue();
    void bufferDone();

    WaveOut waveOut_;
    StreamWAV reader_;
    int selectedDevice_ = 0;
    bool waveLoaded_ = false;
    int status_ = 0;
    bool endOfFile_ = false;
    QByteArray block_;
};

} // namespace qev
