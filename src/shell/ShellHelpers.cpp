#include "shell/ShellHelpers.h"

#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace qev {

QString SpecialFolderPath(int folderId)
{
    switch (folderId) {
    case kFolderDesktop: return folders::desktop();
    case kFolderLocalAppData: return folders::localAppData();
    default: return QString();
    }
}

QString GetDesktopFolder()
{
    // An empty answer is a failed lookup as well: left as it is, the debug log
    // path would begin with "/" and the log would land in the root folder.
    const QString path = SpecialFolderPath(kFolderDesktop);
    return path.isEmpty() ? u"UTL"_s : path;
}

QString GetPCName()
{
    return QSysInfo::machineHostName();
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

bool CopyFileSafe(const QString& source, const QString& target, std::int32_t& CopyErrNumber)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from(QFile::encodeName(source).toStdString());
    const fs::path to(QFile::encodeName(target).toStdString());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (!error)
        return true;
    CopyErrNumber = error.value();
    return false;
}

bool FolderExists(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool MakeFolder(const QString& path)
{
    if (path.size() <= 2)
        return false;
    return QDir().mkdir(path);
}

} // namespace qev
