/*
 * Opens the output device only for 16-bit mono, closing it on any other format; every other call
 * goes straight to the wave output.
 */
#include "voicechat/WaveOutSTREAM.h"

namespace qev {

bool WaveOutSTREAM::Init(int samplerate, int Channels, int BitsPerSample, int deviceId)
{
    if (Channels != 1 || BitsPerSample != 16) {
        Deinit();
        return false;
    }
    return WaveOut::Init(samplerate, Channels, BitsPerSample, deviceId);
}

} // namespace qev
