#pragma once

#include "shell/ProcessControl.h"

#include <functional>
#include <utility>
#include <vector>

namespace qev::test {

// The process list as a test sees it: nothing runs, and every kill request
// is recorded (name, kill mode) instead of reaching a real process.
class RecordingProcesses final : public ProcessControl {
public:
    std::vector<std::pair<QString, bool>> kills;
    std::function<void()> onKill;

    bool IsProcessRunning(const QString&) override { return false; }
    bool KillProcessByName(const QString& name, bool kill) override
    {
        kills.emplace_back(name, kill);
        if (onKill)
            onKill();
        return false;
    }
    bool TerminateProcessById(std::int32_t, std::int32_t) override { return false; }
};

} // namespace qev::test
