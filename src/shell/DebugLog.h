#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qev {

class MessageBoxes;

// The hidden test mode's log: a plain text file on the desktop holding the
// traffic with the server and the client's milestones, one record per write.
// A record is the bytes handed to one write followed by CR LF; it may itself
// hold CR LF pairs. The file is opened and closed for every record, so each
// record is on disk as soon as the call returns.
class DebugLog {
public:
    // Off until the test code is entered in the connect dialog. While off,
    // every write reports success and no file is touched.
    bool TestModeLogging = false;
    // The desktop folder, or "UTL" when it could not be found.
    QString DeskTopPath;
    // The log file on the desktop, named after the client's start-up time.
    QString DebugLogPath;

    // Fixes both paths once at start-up. The name carries the start-up time,
    // not the moment test mode is switched on.
    void setStartUp(const QString& deskTopPath, const QDateTime& startUp);

    // Appends one record (the file is created when missing). False when the
    // desktop is unknown or the write fails; the record is then lost.
    bool DebugLogAppend(const QByteArray& record) const;
    // Text is stored in the system's single-byte code page.
    bool DebugLogAppend(const QString& record) const;

    // As DebugLogAppend, but starts the file afresh with this one record.
    bool DebugLogCreate(const QByteArray& record) const;
    bool DebugLogCreate(const QString& record) const;

    // Starts a new log with its six-line header naming both ends of the
    // server connection. The result is whether the file could be started.
    bool DebugLogStart(const QString& remoteHostIp, const QString& localIp) const;

private:
    bool write(const QByteArray& record, bool truncate) const;
};

// "CORVELTECH_Qevarin_DeBug_Data_MMDDYYYY_HHMMSS.txt" for the given start-up time.
QString DebugLogFileName(const QDateTime& startUp);

// Appends a record and beeps when it cannot be written. Writers carry on either
// way: a lost debug line must never stop a request.
bool logOrBeep(const DebugLog& log, MessageBoxes& boxes, const QByteArray& record);

} // namespace qev
