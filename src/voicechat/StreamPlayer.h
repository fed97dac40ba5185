#pragma once

#include <QtGlobal>

namespace qev {

// What the engine asks of its player (the streaming wave output): opened on
// each entry to receive mode, fed one block at a time by the receive pump,
// closed for each transmission and at shutdown. The engine makes it through a
// factory, so tests can put a recorder in the device's place.
class StreamPlayer {
public:
    virtual ~StreamPlayer() = default;
    virtual bool Init(int samplerate, int channels, int bitsPerSample, int deviceId) = 0;
    virtual bool Deinit() = 0;
    virtual bool WriteSamples(const char* data, qint64 bytes, qint32 userdata) = 0;
    virtual bool Play() = 0;
    virtual bool Pause() = 0;
    // Blocks handed over and not yet played through.
    virtual int Buffers() const = 0;
    virtual bool StopPlayback() = 0;
    virtual bool ClearBufferQueue() = 0;
    virtual void StopDaProcess() = 0;
};

} // namespace qev
