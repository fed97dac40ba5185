#pragma once

#include <cstddef>

#include <sys/types.h>

namespace qev {

// Work that must end when this process says so, whatever it does (a parser
// with no way to be stopped), runs in a copy of this process, in memory
// shared with it. Both come from the system, which may refuse them (short of
// memory, of address space or of processes); tests pass a double that can
// refuse them as such a system does.
class ProcessCopies {
public:
    virtual ~ProcessCopies();
    // Maps `size` bytes shared with the copies made after it, readable and
    // writable, taken from the system only as they are written; null when
    // the system refuses.
    virtual void* mapShared(size_t size) = 0;
    // Makes a copy of this process (fork): the copy's id here, 0 in the copy,
    // -1 when the system refuses.
    virtual pid_t copy() = 0;
};

class SystemProcessCopies final : public ProcessCopies {
public:
    void* mapShared(size_t size) override;
    pid_t copy() override;
};

// The system's, for whoever is given no other.
ProcessCopies& systemProcessCopies();

} // namespace qev
