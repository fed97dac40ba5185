/*
 * Reads the station's user name and server address from the first two lines of a settings file,
 * turning every failure into defaults with wasRead false.
 */
#include "shell/SettingsFile.h"

#include "platform/Cp1252.h"

#include <QFile>
#include <QList>

namespace qev {

StationSettings readSettingsFile(const QString& path)
{
    StationSettings failed{QString(), DefaultServerIP(), false};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed;

    // A line is the text before a line end, or a last piece of text without one.
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 2)
        return failed;

    // Strips the CR of a CR LF line end, then decodes the bytes as Windows-1252.
    const auto field = [](QByteArray line) {
        if (line.endsWith('\r'))
            line.chop(1);
        return cp1252::decode(line).trimmed();
    };
    StationSettings settings;
    settings.UserName = field(lines[0]);
    settings.HostIP = field(lines[1]);
    // A blank or whitespace-only second line still counts as read, with the default address.
    if (settings.HostIP.isEmpty())
        settings.HostIP = DefaultServerIP();
    settings.wasRead = true;
    return settings;
}

} // namespace qev
