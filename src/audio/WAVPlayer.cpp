/*
 * Plays a WAV file by streaming it from a StreamWAV reader into a WaveOut device's buffer queue,
 * holding at most kBuffers blocks of kBufferSize bytes. FileOpen opens the reader and sets the
 * device up with the file's format. PlaybackStart fills the queue and plays. Each BufferDone
 * refills the free slots, and once the reader has hit its end and the queue drains, playback stops
 * and EndOfStream is emitted. status_ is 0 when stopped, 1 when paused and 2 when playing;
 * endOfFile_ marks a reader with nothing left to read.
 */
#include "audio/WAVPlayer.h"

namespace qev {

WAVPlayer::WAVPlayer(QObject* parent)
    : QObject(parent)
    , block_(int(kBufferSize), '\0')
{
    connect(&waveOut_, &WaveOut::BufferDone, this, &WAVPlayer::bufferDone);
}

WAVPlayer::~WAVPlayer()
{
    waveOut_.Deinit();
    reader_.StreamClose();
}

// Returns false at end of file, which also sets endOfFile_, or when the device refuses the block;
// callers check endOfFile_ to tell the two apart.
bool WAVPlayer::fillBlock()
{
    if (endOfFile_)
        return false;
    qint64 read = 0;
    reader_.StreamRead(block_.data(), kBufferSize, read);
    if (read == 0) {
        endOfFile_ = true;
        return false;
    }
    return waveOut_.WriteSamples(QByteArrayView(block_.constData(), read), 0);
}

bool WAVPlayer::fillQueue()
{
    const int free = kBuffers - waveOut_.Buffers();
    for (int i = 0; i < free; ++i) {
        // A block is refused while nothing is queued, so the device cannot play. A refusal with
        // blocks still queued, or end of file, still lets the caller look at the queue.
        if (!fillBlock() && !endOfFile_ && waveOut_.Buffers() == 0) {
            waveOut_.ClearBufferQueue();
            return false;
        }
    }
    return true;
}

bool WAVPlayer::PlaybackStart()
{
    if (!waveLoaded_)
        return false;
    if (!fillQueue())
        return false;
    if (waveOut_.Buffers() == 0 && endOfFile_) {
        // Read to its end before: from the start again.
        reader_.StreamSeek(0, StreamWAV::Seconds);
        endOfFile_ = false;
        if (!fillQueue())
            return false;
    }
    // A file without sound has nothing to play, and would never end.
    if (waveOut_.Buffers() == 0)
        return false;
    if (!waveOut_.Play()) {
        waveOut_.ClearBufferQueue();
        waveOut_.StopPlayback();
        return false;
    }
    status_ = 2;
    Q_EMIT StatusChanged(2);
    return true;
}

void WAVPlayer::bufferDone()
{
    if (endOfFile_) {
        // The reader is rewound for a later start, but endOfFile_ stays set until the queue
        // empties, so no more blocks are read.
        reader_.StreamSeek(0, StreamWAV::Percent);
        if (waveOut_.Buffers() == 0) {
            endOfFile_ = false;
            waveOut_.StopPlayback();
            status_ = 0;
            Q_EMIT EndOfStream();
            return;
        }
    }
    const int free = kBuffers - waveOut_.Buffers();
    for (int i = 0; i < free; ++i) {
        // After the end, fillBlock returns false with endOfFile_ set; that is not a refusal.
        if (!fillBlock() && !endOfFile_)
            waveOut_.StopPlayback(); // the device refused the block
    }
}

bool WAVPlayer::PlaybackPause()
{
    const bool paused = waveOut_.Pause();
    status_ = 1;
    Q_EMIT StatusChanged(1);
    return paused;
}

bool WAVPlayer::PlaybackStop()
{
    const bool stopped = waveOut_.StopPlayback();
    reader_.StreamSeek(0, StreamWAV::Seconds);
    endOfFile_ = false;
    status_ = 0;
    Q_EMIT StatusChanged(0);
    return stopped;
}

void WAVPlayer::setPosition(qint64 ms)
{
    if (!waveLoaded_)
        return;
    // The reader seeks in whole seconds: 2500 ms moves it to second 2, while the device's elapsed
    // time is set to 2500.
    reader_.StreamSeek(ms / 1000, StreamWAV::Seconds);
    // The reader is away from its end again, also when it had reached it
    // with the last blocks still playing.
    endOfFile_ = false;
    waveOut_.SetElapsed(ms);
    // Blocks queued from the old position are dropped.
    waveOut_.ClearBufferQueue();
}

bool WAVPlayer::FileOpen(const QString& Filename)
{
    if (reader_.StreamOpen(Filename) != StreamWAV::Ok) {
        waveLoaded_ = false;
        return false;
    }
    if (!waveOut_.Init(reader_.SamplesPerSecond(), reader_.Channels(), reader_.BitsPerSample(), selectedDevice_)) {
        reader_.StreamClose();
        waveLoaded_ = false;
        return false;
    }
    waveLoaded_ = true;
    return true;
}

bool WAVPlayer::FileClose()
{
    PlaybackStop();
    // Both closes run even when the first fails. The result is true only when both the device and
    // the file were open.
    const bool deviceWasOpen = waveOut_.Deinit();
    const bool fileWasOpen = reader_.StreamClose() == StreamWAV::Ok;
    waveLoaded_ = false;
    endOfFile_ = false;
    return deviceWasOpen && fileWasOpen;
}

void WAVPlayer::setSelectedDevice(int device)
{
    if (status_ == 2)
        throw WavPlayerError(QStringLiteral("Stop playback before you change the device!"));
    selectedDevice_ = device;
    if (!waveLoaded_)
        return;
    waveOut_.Deinit();
    // The device is set up again with the loaded file's format. If that fails, the file is closed
    // too and nothing stays loaded.
    if (!waveOut_.Init(reader_.SamplesPerSecond(), reader_.Channels(), reader_.BitsPerSample(), device)) {
        reader_.StreamClose();
        waveLoaded_ = false;
        throw WavPlayerError(QStringLiteral("Couldn't change device!"));
    }
}

} // namespace qev

#include "moc_WAVPlayer.cpp"
