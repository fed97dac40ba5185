#pragma once

#include <QString>

#include <vector>

namespace qev {

struct Station;

// One seam of the composed station: its place ("join.hooks.untickLiveStream",
// "client.closing.windowClosers[AddNote]") and whether something fills it.
struct SeamState {
    QString name;
    bool filled;
};

// Every seam of the station, read from a built station. A new seam (a hook
// member, a dispatcher handler, a window the way out closes) gets its line
// here, so a station that leaves it empty cannot go unnoticed.
std::vector<SeamState> stationSeams(Station& station);

} // namespace qev
