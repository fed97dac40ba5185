// Arbitrary bytes as a WAV file: the reader must never read out of bounds,
// and what it accepts must be a format the player can hand the device, with
// whole frames that lie inside the file.
#include "platform/WavFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qev::WavSound> sound = qev::parseWav(bytes);
    if (!sound)
        return 0;
    check(sound->channels >= 1 && sound->channels <= 8);
    check(sound->sampleRate >= 1);
    check(sound->bitsPerSample == 8 || sound->bitsPerSample == 16 || sound->bitsPerSample == 24 ||
          sound->bitsPerSample == 32);
    check(sound->frameBytes == sound->channels * sound->bitsPerSample / 8);
    check(!sound->frames.isEmpty() && sound->frames.size() % sound->frameBytes == 0);
    // The frames are bytes of the file past its RIFF header, never made up.
    check(sound->frames.size() <= bytes.size() - 12 && bytes.indexOf(sound->frames) >= 0);
    return 0;
}
