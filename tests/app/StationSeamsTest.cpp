// The station main() builds leaves no seam empty but the ones listed as
// waiting for a subsystem that is not built yet, and that list names only
// seams that are still empty.
#include "app/StationSeamList.h"
#include "app/WaitingSeams.h"
#include "support/RecordingStation.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qev {
namespace {

TEST(StationSeams, EverySeamIsFilledOrWaitsForANamedSubsystem)
{
    test::RecordingStation station;
    const std::vector<SeamState> seams = stationSeams(*station);

    std::map<QString, QString> waiting;
    for (const WaitingSeam& w : waitingSeams()) {
        EXPECT_TRUE(QString::fromLatin1(w.waitsFor).size() > 0) << "no subsystem named for " << w.seam;
        EXPECT_TRUE(waiting.emplace(QString::fromLatin1(w.seam), QString::fromLatin1(w.waitsFor)).second)
            << "listed twice: " << w.seam;
    }

    std::set<QString> known;
    for (const SeamState& seam : seams) {
        EXPECT_TRUE(known.insert(seam.name).second) << "seam counted twice: " << seam.name.toStdString();
        const bool listed = waiting.contains(seam.name);
        if (!seam.filled)
            EXPECT_TRUE(listed) << "empty seam not listed as waiting: " << seam.name.toStdString();
        else
            EXPECT_FALSE(listed) << "filled seam still listed as waiting (delete its line): "
                                 << seam.name.toStdString();
    }
    for (const auto& [name, subsystem] : waiting)
        EXPECT_TRUE(known.contains(name)) << "waiting list names no seam of the station: " << name.toStdString();
}

} // namespace
} // namespace qev
