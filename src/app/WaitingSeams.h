#pragma once

#include <span>

namespace qev {

// A seam of the station left empty on purpose: the subsystem that will fill
// it is not built yet. Its name is as stationSeams() gives it.
struct WaitingSeam {
    const char* seam;
    const char* waitsFor;
};

// The one list of such seams. Whoever fills one in src/app deletes its line.
std::span<const WaitingSeam> waitingSeams();

} // namespace qev
