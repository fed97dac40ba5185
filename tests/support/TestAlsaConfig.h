#pragma once

#include <alsa/asoundlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace qev::test {

// Replaces the test home's ALSA configuration with `config`.
inline bool writeAsoundrc(const QByteArray& config)
{
    QFile rc(QDir::homePath() + QStringLiteral("/.asoundrc"));
    if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    rc.write(config);
    rc.close();
    return rc.error() == QFile::NoError;
}

// ALSA keeps the configuration it has read while the file's time in whole
// seconds stays the same: a test that changes "default" within a program
// calls this, with no device open, so the next open reads the new one.
inline void rereadAlsaConfig()
{
    snd_config_update_free_global();
}

// Redefines ALSA's "default" device in the test's home as the file plugin
// over the null device: whatever a player hands the device lands, raw, in
// `playedPath`, and no sound card is needed. The null device takes sound
// faster than real time; tests that need a card's pace use the paced output
// (QEV_WAVE_OUTPUT=paced) instead.
inline bool writeTestAlsaConfig(const QString& playedPath)
{
    return writeAsoundrc("pcm.!default {\n"
                         "    type file\n"
                         "    slave.pcm \"null\"\n"
                         "    file \"" + playedPath.toUtf8() + "\"\n"
                         "    format \"raw\"\n"
                         "}\n");
}

// A station that has no microphone: "default" plays into the null device,
// and there is no capture device to open behind it.
inline bool writeTestAlsaConfigWithoutCapture()
{
    const bool written = writeAsoundrc("pcm.!default {\n"
                                       "    type asym\n"
                                       "    playback.pcm \"null\"\n"
                                       "    capture.pcm {\n"
                                       "        type hw\n"
                                       "        card 31\n"
                                       "    }\n"
                                       "}\n");
    rereadAlsaConfig();
    return written;
}

} // namespace qev::test
