#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace qev {

class MessageBoxes;

// Finds and ends the outside programs the client works with (stream player,
// MP3 decoder, voice chat engines, situation board viewer) by program name.
//
// Callers name programs the Windows way: "X.exe" means the program file "X".
// A process matches when the file name of its executable equals that name,
// ignoring case, and it runs under this user's real uid. The client's own
// process never matches. Matching the whole name, not its end, keeps "lame.exe"
// from reaching an unrelated "flame", and the uid test keeps kill mode away from
// other users' programs even when the client runs with the rights to end them.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;

    // True when at least one matching process runs. The name is trimmed first.
    // Any error gives false; nothing is shown.
    virtual bool IsProcessRunning(const QString& name) = 0;

    // Kill mode ends every matching process; check mode ends nothing. Both give
    // true when at least one process matched, whether or not it could be ended.
    // An error while listing the processes shows the "Server Error" box and
    // gives the result reached so far.
    virtual bool KillProcessByName(const QString& name, bool kill) = 0;

    // Ends one process of this user. True when the system accepted the request;
    // the process may take a moment to go. Process ids of zero or below are
    // refused: to the system they mean whole process groups.
    virtual bool TerminateProcessById(std::int32_t processId, std::int32_t exitCode) = 0;
};

// The process list as /proc shows it; the process is ended with SIGKILL, the
// one way to end a program at once and unconditionally.
class ProcFsProcessControl final : public ProcessControl {
public:
    // procRoot is where the process list lives; only tests pass another folder.
    explicit ProcFsProcessControl(MessageBoxes& boxes, QString procRoot = QStringLiteral("/proc"));

    bool IsProcessRunning(const QString& name) override;
    bool KillProcessByName(const QString& name, bool kill) override;
    bool TerminateProcessById(std::int32_t processId, std::int32_t exitCode) override;

private:
    // Calls onMatch with each matching process id until it returns false.
    // False when the process list could not be read to its end.
    bool walk(const QString& name, const std::function<bool(std::int32_t)>& onMatch) const;
    bool matches(std::int32_t processId, const QString& program) const;
    bool belongsToUser(std::int32_t processId, bool mustBeAlive) const;

    MessageBoxes& boxes_;
    QString procRoot_;
};

} // namespace qev
