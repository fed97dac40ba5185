#pragma once

#include <QByteArray>
#include <QString>

namespace qev::demo {

// The demo's recording, made of our own each time the demo starts: a few
// seconds of tones, encoded to MP3 by the `lame` program the stations also
// use.
struct DemoRecording {
    QByteArray mp3;      // empty when it could not be made
    QByteArray duration; // "00:00:08"
    QString failure;     // why it could not be made
};

// The tones as 16-bit mono WAV bytes at 22050 Hz.
QByteArray demoToneWav(int seconds);

// Encodes the tones with the encoder found on the PATH (or at `encoder`).
DemoRecording makeDemoRecording(const QString& encoder = QStringLiteral("lame"));

} // namespace qev::demo
