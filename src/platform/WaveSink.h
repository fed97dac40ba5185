#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace qev {

// The PCM layout a sink is opened for: interleaved, little-endian, 8-bit
// samples unsigned, 16 and 24 bits signed (24 in three bytes).
struct WaveFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int blockAlign = 0; // bytes of one frame
};

// One opened sound output, fed without ever blocking. Frames are counted
// from the opening or the last reset: what was handed over (`framesWritten`)
// and how much of it the card has really played (`framesPlayed`, never more
// than written). A sink plays only after `start` and holds still after
// `pause`; when it runs dry while started it waits for more and plays that
// on as soon as it comes (each such gap is an underrun).
class WaveSink {
public:
    virtual ~WaveSink();

    // Takes up to `frames` frames; answers how many it took (0 when it is
    // full now), or -1 when the device failed.
    virtual qint64 write(const char* data, qint64 frames) = 0;
    virtual qint64 framesWritten() const = 0;
    virtual qint64 framesPlayed() = 0;
    virtual void start() = 0;
    // After a pause that the device could not hold (it had to drop what it
    // had not played yet), framesWritten falls back to framesPlayed, so the
    // feeder hands over the dropped frames again.
    virtual void pause() = 0;
    // Drops everything and counts from 0 again; the sink is left not started.
    virtual void reset() = 0;
    // Times the sink ran dry while started and then got more to play.
    virtual int underruns() const = 0;
};

// Which sound output the program uses: ALSA, or the clock-paced stand-in
// that tests choose by setting QEV_WAVE_OUTPUT=paced. The paced output plays
// nothing; it takes frames at the pace of a real card and, when
// QEV_WAVE_PACED_FILE names a file, appends every frame it takes to it.
namespace waveoutput {

// Device -1 is the system's default output ("default" on ALSA, which
// PipeWire and PulseAudio desktops route through their bridge); 0 and up
// name the outputs in the order `deviceName` lists them. Null when the
// device cannot be opened for the format.
std::unique_ptr<WaveSink> open(int deviceId, const WaveFormat& format);
int deviceCount();
// The device's name (at most 31 characters) and the sound library's version
// as "major.minor"; empty for a device that does not exist.
QString deviceName(int deviceId);

} // namespace waveoutput

} // namespace qev
