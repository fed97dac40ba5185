#pragma once

#include "platform/ShellOpen.h"

#include <deque>
#include <vector>

namespace qev::test {

// The test double of the shell-open seam: records every target and answers
// from a queue of result codes (then with a default, success).
class RecordingShellOpener final : public ShellOpener {
public:
    std::vector<QString> opened;
    std::deque<int> results;
    int defaultResult = shellopen::kSuccess;

    int open(const QString& target) override
    {
        opened.push_back(target);
        if (results.empty())
            return defaultResult;
        const int result = results.front();
        results.pop_front();
        return result;
    }
};

} // namespace qev::test
