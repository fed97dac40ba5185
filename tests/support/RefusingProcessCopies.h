#pragma once

#include "platform/ProcessCopies.h"

#include <signal.h>

namespace qev::test {

// The test double of the process-copies seam: the system's, until a test
// makes it refuse shared memory or copies, or end its copies, as a system
// short of them does.
class RefusingProcessCopies final : public ProcessCopies {
public:
    bool refuseMemory = false;
    bool refuseCopies = false;
    // Copies are made, and the system ends each at once, as it ends a
    // process when memory runs short.
    bool endCopies = false;
    // How many requests were refused.
    int refused = 0;

    void* mapShared(size_t size) override
    {
        if (refuseMemory) {
            ++refused;
            return nullptr;
        }
        return system_.mapShared(size);
    }

    pid_t copy() override
    {
        if (refuseCopies) {
            ++refused;
            return -1;
        }
        const pid_t pid = system_.copy();
        if (pid == 0 && endCopies)
            ::raise(SIGKILL);
        return pid;
    }

private:
    SystemProcessCopies system_;
};

} // namespace qev::test
