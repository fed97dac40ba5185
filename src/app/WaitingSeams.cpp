#include "app/WaitingSeams.h"

namespace qev {

// Grouped by the subsystem each waits for. Fill a seam in that subsystem's
// wiring file in src/app, then delete its line here; the station's seam test
// fails while a filled seam is still listed, or an empty one is not. Every
// seam of the station is filled now, so the list is empty.
std::span<const WaitingSeam> waitingSeams()
{
    return {};
}

} // namespace qev
