#pragma once

#include "platform/ProcessCopies.h"

namespace qev::test {

// The test double of the process-copies seam: the system's, until a test
// makes it refuse shared memory or copies, as a system short of them does.
class RefusingProcessCopies final : public ProcessCopies {
public:
    bool refuseMemory = false;
    bool refuseCopies = false;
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
        return system_.copy();
    }

private:
    SystemProcessCopies system_;
};

} // namespace qev::test
