#include "platform/LargeBuffers.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qev {

void useOwnPagesForLargeBuffers()
{
#if defined(__GLIBC__)
    // A fixed threshold: the allocator would otherwise raise it to the size
    // of the last large buffer freed and serve the next one from its heap,
    // where growing copies.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

} // namespace qev
