/*
 * Asks Qt's standard paths for two user folders and normalises each with cleanPath, keeping an
 * empty answer empty. The desktop is also dropped unless it exists as a directory.
 */
#include "platform/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qev::folders {

namespace {

QString clean(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

} // namespace

QString localAppData()
{
    return clean(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString desktop()
{
    const QString path = clean(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    return QFileInfo(path).isDir() ? path : QString();
}

} // namespace qev::folders
