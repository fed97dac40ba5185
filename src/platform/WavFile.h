#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace qev {

// The sound of a PCM WAV file, once its header has been checked.
struct WavSound {
    int channels = 0;
    int sampleRate = 0;
    // Bits per sample as stored: 8 (unsigned), 16, 24 (three bytes) or 32.
    int bitsPerSample = 0;
    // Bytes of one frame (one sample of every channel).
    int frameBytes = 0;
    // Whole frames only, interleaved, little-endian as in the file.
    QByteArray frames;

    qsizetype frameCount() const { return frameBytes > 0 ? frames.size() / frameBytes : 0; }
};

// Reads a RIFF WAVE file's bytes. Only uncompressed PCM (also in the
// extensible format) with 1 to 8 channels is taken; anything else, a chunk
// that claims more bytes than the file holds where it matters, or no sound
// data at all gives nullopt. A data chunk longer than the file (a recorder
// that never fixed its header) plays what is there, in whole frames.
std::optional<WavSound> parseWav(QByteArrayView bytes);

} // namespace qev
