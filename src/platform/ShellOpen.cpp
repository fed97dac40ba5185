/*
 * Checks a target and hands it to xdg-open through a replaceable launcher, turning what can be
 * known before the start into the shell codes of ShellOpen.h.
 */
#include "platform/ShellOpen.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace qev {

using namespace Qt::StringLiterals;

ShellOpener::~ShellOpener() = default;

namespace {

bool startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool isUrl(const QString& target)
{
    // Only a scheme followed by "://" at the very start counts as a URL; "mailto:x" or a drive
    // path such as "C:\x" does not match and is checked as a file.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    return scheme.match(target).hasMatch();
}

// The shell's code for a local file target, or 0 when it can be opened.
int checkFile(const QFileInfo& file)
{
    if (!file.exists())
        return file.absoluteDir().exists() ? shellopen::kFileNotFound : shellopen::kPathNotFound;
    if (!file.isReadable())
        return shellopen::kAccessDenied;
    return 0;
}

} // namespace

XdgShellOpener::XdgShellOpener()
    : launch_(startDetached)
{
}

XdgShellOpener::XdgShellOpener(Launcher launcher)
    : launch_(std::move(launcher))
{
}

int XdgShellOpener::open(const QString& target)
{
    if (target.isEmpty())
        return shellopen::kFileNotFound;

    QString argument = target;
    const QUrl url = isUrl(target) ? QUrl(target) : QUrl();
    if (url.isEmpty() || url.isLocalFile()) {
        const QFileInfo file(url.isEmpty() ? target : url.toLocalFile());
        if (const int code = checkFile(file))
            return code;
        argument = file.absoluteFilePath();
    }

    const QString xdgOpen = QStandardPaths::findExecutable(u"xdg-open"_s);
    if (xdgOpen.isEmpty())
        return shellopen::kNoAssociation;
    return launch_(xdgOpen, {argument}) ? shellopen::kSuccess : shellopen::kNoAssociation;
}

} // namespace qev
