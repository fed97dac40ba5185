#include "shell/ProcessControl.h"

#include "platform/MessageBox.h"

#include <QFile>

#include <csignal>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace qev {

using namespace Qt::StringLiterals;

namespace {

// The kernel keeps only this many characters of a process's own name, so that
// name can stand in for the executable only when the wanted name is no longer.
constexpr qsizetype kCommLength = 15;

// Files under /proc report no size, so read them to their end.
QByteArray readProcFile(const QString& path)
{
    QByteArray content;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        content.append(buffer, got);
        if (content.size() > 65536)
            break;
    }
    ::close(fd);
    return content;
}

// The value of one "Key:\tvalue" line of /proc/<pid>/status.
QByteArray statusField(const QByteArray& status, const QByteArray& key)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

// "LAME.exe" names the program file "LAME".
QString programFileName(const QString& name)
{
    if (name.endsWith(u".exe"_s, Qt::CaseInsensitive))
        return name.chopped(4);
    return name;
}

} // namespace

ProcFsProcessControl::ProcFsProcessControl(MessageBoxes& boxes, QString procRoot)
    : boxes_(boxes)
    , procRoot_(std::move(procRoot))
{
}

bool ProcFsProcessControl::IsProcessRunning(const QString& name)
{
    bool found = false;
    walk(name.trimmed(), [&found](std::int32_t) {
        found = true;
        return false;
    });
    return found;
}

bool ProcFsProcessControl::KillProcessByName(const QString& name, bool kill)
{
    bool result = false;
    const bool complete = walk(name, [&](std::int32_t processId) {
        result = true;
        if (kill)
            TerminateProcessById(processId, 0);
        return true;
    });
    if (!complete) {
        boxes_.show(u"Server Error"_s,
                    u"Error Terminating a Running Incidence of the DUDURode Server!\r\n"
                    u"Networking will not be available!"_s,
                    BoxIcon::Information);
    }
    return result;
}

bool ProcFsProcessControl::TerminateProcessById(std::int32_t processId, std::int32_t exitCode)
{
    // A signal carries no exit code; a process ended here reports SIGKILL.
    Q_UNUSED(exitCode);
    if (processId <= 0 || !belongsToUser(processId, false))
        return false;
    return ::kill(processId, SIGKILL) == 0;
}

bool ProcFsProcessControl::walk(const QString& name, const std::function<bool(std::int32_t)>& onMatch) const
{
    const QString program = programFileName(name);
    if (program.isEmpty())
        return true;
    const std::int32_t self = std::int32_t(::getpid());
    std::error_code error;
    std::filesystem::directory_iterator entry(QFile::encodeName(procRoot_).toStdString(), error);
    for (const std::filesystem::directory_iterator end; !error && entry != end; entry.increment(error)) {
        bool isNumber = false;
        const std::int32_t processId =
            QString::fromStdString(entry->path().filename().string()).toInt(&isNumber);
        if (!isNumber || processId <= 0 || processId == self)
            continue;
        if (matches(processId, program) && !onMatch(processId))
            return true;
    }
    return !error;
}

bool ProcFsProcessControl::matches(std::int32_t processId, const QString& program) const
{
    const QString folder = procRoot_ + u'/' + QString::number(processId);
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink(QFile::encodeName(folder + u"/exe"_s).toStdString(), error);
    QString executable;
    if (!error) {
        executable = QFile::decodeName(QByteArray::fromStdString(target.native()));
        // The link still names a program file that was replaced or removed while it ran.
        if (executable.endsWith(u" (deleted)"_s))
            executable.chop(10);
        executable = executable.mid(executable.lastIndexOf(u'/') + 1);
    } else {
        if (program.size() > kCommLength)
            return false;
        QByteArray comm = readProcFile(folder + u"/comm"_s);
        if (comm.endsWith('\n'))
            comm.chop(1);
        executable = QFile::decodeName(comm);
    }
    if (executable.compare(program, Qt::CaseInsensitive) != 0)
        return false;
    return belongsToUser(processId, true);
}

bool ProcFsProcessControl::belongsToUser(std::int32_t processId, bool mustBeAlive) const
{
    const QByteArray status = readProcFile(procRoot_ + u'/' + QString::number(processId) + u"/status"_s);
    // Uid: real, effective, saved, filesystem.
    const QList<QByteArray> uids = statusField(status, "Uid").split('\t');
    bool isNumber = false;
    const uint realUid = uids.first().toUInt(&isNumber);
    if (!isNumber || realUid != ::getuid())
        return false;
    if (!mustBeAlive)
        return true;
    // A process that has ended but not yet been collected by its parent is no longer running.
    const QByteArray state = statusField(status, "State");
    return !state.startsWith('Z') && !state.startsWith('X');
}

} // namespace qev
