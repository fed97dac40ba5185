#pragma once

#include "platform/WaveOut.h"
#include "voicechat/StreamPlayer.h"

namespace qev {

// The engine's player: the wave output device fitted to the voice stream, with
// an end flag for a pump that feeds it from a pipe. Everything else is the
// wave output's own behaviour.
class WaveOutSTREAM final : public WaveOut, public StreamPlayer {
    Q_OBJECT
public:
    explicit WaveOutSTREAM(QObject* parent = nullptr) : WaveOut(parent) {}

    // Sets the end flag; nothing in the class reads it.
    void StopDaProcess() override { endFlag_ = true; }
    void setEndPipeMonitoring(bool value) { endFlag_ = value; }
    bool ENDITALLstat() const { return endFlag_; }

    // Opens the device for the stream's one format, 16-bit mono: every other
    // sample size or channel count is refused after the device is closed,
    // since a 2-byte frame describes no other format.
    bool Init(int samplerate, int Channels, int BitsPerSample, int deviceId) override;

    bool Deinit() override { return WaveOut::Deinit(); }
    using WaveOut::WriteSamples;
    bool WriteSamples(const char* data, qint64 bytes, qint32 userdata) override
    {
        return WaveOut::WriteSamples(data, bytes, userdata);
    }
    bool Play() override { return WaveOut::Play(); }
    bool Pause() override { return WaveOut::Pause(); }
    int Buffers() const override { return WaveOut::Buffers(); }
    bool StopPlayback() override { return WaveOut::StopPlayback(); }
    bool ClearBufferQueue() override { return WaveOut::ClearBufferQueue(); }

private:
    bool endFlag_ = false;
};

} // namespace qev
