#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace qev::test {

// Redefines ALSA's "default" device in the test's home as the file plugin
// over the null device: whatever a player hands the device lands, raw, in
// `playedPath`, and no sound card is needed. The null device takes sound
// faster than real time; tests that need a card's pace use the paced output
// (QEV_WAVE_OUTPUT=paced) instead.
inline bool writeTestAlsaConfig(const QString& playedPath)
{
    QFile rc(QDir::homePath() + QStringLiteral("/.asoundrc"));
    if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    rc.write("pcm.!default {\n"
             "    type file\n"
             "    slave.pcm \"null\"\n"
             "    file \"" + playedPath.toUtf8() + "\"\n"
             "    format \"raw\"\n"
             "}\n");
    return rc.error() == QFile::NoError;
}

} // namespace qev::test
