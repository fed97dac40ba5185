#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qev {

// Reads a WAV file from disk and hands out its sound as 16-bit PCM, whatever
// the file stores (8, 16, 24 or 32-bit PCM, 32 or 64-bit float, A-law,
// mu-law, also in the extensible layout), converting half a second at a
// time. The file is walked as RIFF chunks within its real size; a header
// that claims more than the file holds, or a format that makes no sense,
// is refused rather than trusted.
class StreamWAV {
public:
    enum Result {
        Ok = 0,
        NotWav = 1,      // unreadable, no "fmt " or "data" chunk, or a format that makes no sense
        NoConverter = 3, // a format with no converter to 16-bit PCM
        OutOfRange = 4,  // a jump past the sound
        EndOfSound = 5,
    };
    enum SeekMode { Percent = 0, Seconds = 1 };

    // A format chunk larger than this is not a WAV format.
    static constexpr quint32 kMaxFormatBytes = 64 * 1024;

    StreamWAV() = default;
    ~StreamWAV() { StreamClose(); }
    StreamWAV(const StreamWAV&) = delete;
    StreamWAV& operator=(const StreamWAV&) = delete;

    int StreamOpen(const QString& Source);
    // 1 when nothing was open.
    int StreamClose();
    // Fills `buffer` with up to `length` bytes of 16-bit PCM; `read` gets
    // the count. 0 when all of them came, 5 when the sound ran out first.
    int StreamRead(char* buffer, qint64 length, qint64& read);
    // Moves the reading place to `amount` per cent (0 to 99) or seconds (0
    // to the duration) into the sound, at a whole block of the file.
    int StreamSeek(qint64 amount, int seekMode);

    // Milliseconds of sound (0 with nothing open).
    qint64 Duration() const;
    int BitsPerSample() const { return 16; }
    int Channels() const { return channels_; }
    int SamplesPerSecond() const { return sampleRate_; }
    bool isOpen() const { return file_.isOpen(); }

private:
    enum class Coding { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64, ALaw, MuLaw };

    // Opens the converter for the source format read from the fmt chunk.
    bool setUpConverter();
    void resetConversion();
    // Converts the next piece of the data chunk; false when the sound is over.
    bool refill();
    void convert(const char* in, qint64 frames, char* out) const;

    QFile file_;
    qint64 dataPos_ = 0;
    qint64 dataSize_ = 0;
    QByteArray fmt_;

    quint16 formatTag_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
    quint32 avgBytesPerSec_ = 0;
    int blockAlign_ = 0;
    int bitsPerSample_ = 0;
    Coding coding_ = Coding::Pcm16;

    qint64 inChunk_ = 0;  // source bytes that fill one output chunk
    qint64 outChunk_ = 0; // output bytes of half a second, whole frames
    QByteArray in_;
    QByteArray out_;
    qint64 carry_ = 0;
    qint64 outFill_ = 0;
    qint64 outRead_ = 0;
    qint64 filePos_ = 0;
    bool exhausted_ = false;
};

} // namespace qev
