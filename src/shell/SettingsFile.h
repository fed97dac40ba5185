#pragma once

#include <QString>

namespace qev {

// The server address used when the settings file names none.
inline QString DefaultServerIP()
{
    return QStringLiteral("192.168.1.10");
}

// The station's settings file QevaSet.ini: line 1 the user name, line 2 the
// server address, each ended by CR LF.
struct StationSettings {
    QString UserName;
    QString HostIP;
    // False when the file is missing, unreadable or holds fewer than two lines;
    // the values are then the defaults.
    bool wasRead = false;
};

// Reads the two lines whole, blanks around them dropped, so a user name that
// holds a comma comes back as it was saved. An empty second line gives the
// default server address.
StationSettings readSettingsFile(const QString& path);

} // namespace qev
