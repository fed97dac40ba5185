// Arbitrary bytes as a WAV file: the readers must never read out of bounds,
// divide by zero or hang. What the in-memory reader accepts must be a format
// the player can hand the device, with whole frames that lie inside the
// file; the streaming reader, given the same bytes as a file on disk, must
// hand out whole 16-bit frames, no more than the file can hold, and end.
#include "fuzz/FuzzCheck.h"
#include "platform/StreamWAV.h"
#include "platform/WavFile.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

using qev::test::check;

void streamed(QByteArrayView bytes)
{
    // The fuzzer runs in the test's own temporary home.
    const QString path = QStringLiteral("fuzz-input.wav");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(bytes.constData(), bytes.size()) == bytes.size());
    }
    qev::StreamWAV reader;
    if (reader.StreamOpen(path) != qev::StreamWAV::Ok)
        return;
    check(reader.Channels() >= 1 && reader.Channels() <= 8 && reader.SamplesPerSecond() >= 1);
    check(reader.Duration() >= 0);
    const qint64 frame = 2 * reader.Channels();
    // Every stored sample is at least one byte: 16-bit output is at most twice the file.
    const qint64 limit = 2 * bytes.size();
    char buffer[3000];
    for (int pass = 0; pass < 2; ++pass) {
        qint64 total = 0;
        for (;;) {
            qint64 read = -1;
            const int result = reader.StreamRead(buffer, sizeof buffer, read);
            check(read >= 0 && read <= qint64(sizeof buffer));
            total += read;
            check(total <= limit);
            if (result != qev::StreamWAV::Ok)
                break;
        }
        check(total % frame == 0);
        // Jumps anywhere, then read again from the middle.
        check(reader.StreamSeek(50, qev::StreamWAV::Percent) == qev::StreamWAV::Ok);
        check(reader.StreamSeek(100, qev::StreamWAV::Percent) == qev::StreamWAV::OutOfRange);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    streamed(bytes);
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
