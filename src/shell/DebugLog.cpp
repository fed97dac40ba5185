#include "shell/DebugLog.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace qev {

void DebugLog::setStartUp(const QString& deskTopPath, const QDateTime& startUp)
{
    DeskTopPath = deskTopPath;
    DebugLogPath = deskTopPath + u'/' + DebugLogFileName(startUp);
}

bool DebugLog::write(const QByteArray& record, bool truncate) const
{
    if (!TestModeLogging)
        return true;
    // Without a desktop there is nowhere sensible to put the log; refusing
    // keeps it out of the root or working folder.
    if (DeskTopPath.isEmpty() || DeskTopPath == u"UTL")
        return false;
    QFile file(DebugLogPath);
    const QIODevice::OpenMode mode = truncate ? QIODevice::WriteOnly | QIODevice::Truncate
                                              : QIODevice::Append;
    // The log holds whole record files and messages: its owner alone may read
    // it, from the moment it is made, and a log an earlier run left open to
    // others is closed to them.
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!file.open(mode, ownerOnly))
        return false;
    if (file.permissions() & others)
        file.setPermissions(ownerOnly);
    const QByteArray line = record + "\r\n";
    return file.write(line) == line.size() && file.flush();
}

bool DebugLog::DebugLogAppend(const QByteArray& record) const
{
    return write(record, false);
}

bool DebugLog::DebugLogAppend(const QString& record) const
{
    return write(cp1252::encode(record), false);
}

bool DebugLog::DebugLogCreate(const QByteArray& record) const
{
    return write(record, true);
}

bool DebugLog::DebugLogCreate(const QString& record) const
{
    return write(cp1252::encode(record), true);
}

bool DebugLog::DebugLogStart(const QString& remoteHostIp, const QString& localIp) const
{
    const QByteArray rule = QByteArray(10, ' ') + QByteArray(73, '-');
    const QByteArray indent(31, ' ');
    const bool started =
        DebugLogCreate(QByteArray(17, ' ') + "Corvel Technologies VORN Qevarin DeBug data collection - ");
    // Whether the file could be started is what the caller reports; the
    // header's later lines only frame the records that follow.
    DebugLogAppend(rule);
    DebugLogAppend(indent + "TCP RemoteHostIP: " + cp1252::encode(remoteHostIp));
    DebugLogAppend(indent + "TCP Socket Local IP: " + cp1252::encode(localIp));
    DebugLogAppend(rule);
    DebugLogAppend(QByteArray(19, ' '));
    return started;
}

QString DebugLogFileName(const QDateTime& startUp)
{
    return u"CORVELTECH_Qevarin_DeBug_Data_"_s + startUp.toString(u"MMddyyyy_HHmmss") + u".txt"_s;
}

bool logOrBeep(const DebugLog& log, MessageBoxes& boxes, const QByteArray& record)
{
    const bool written = log.DebugLogAppend(record);
    if (!written)
        boxes.beep();
    return written;
}

} // namespace qev
