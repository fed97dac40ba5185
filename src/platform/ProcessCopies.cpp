/*
 * Puts the system's shared anonymous memory and fork behind the ProcessCopies interface;
 * systemProcessCopies returns one instance, made on first use.
 */
#include "platform/ProcessCopies.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qev {

ProcessCopies::~ProcessCopies() = default;

void* SystemProcessCopies::mapShared(size_t size)
{
    // The pages are shared, so a forked copy writes into memory the parent sees.
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return at == MAP_FAILED ? nullptr : at;
}

pid_t SystemProcessCopies::copy()
{
    return ::fork();
}

ProcessCopies& systemProcessCopies()
{
    static SystemProcessCopies system;
    return system;
}

} // namespace qev
