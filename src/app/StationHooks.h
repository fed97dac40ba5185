#pragma once

#include <functional>

namespace qev {

// Work of the feature subsystems that the station's own wiring calls in the
// middle of a step it fills from several places. A feature fills its hook in
// its wiring in src/app; an empty one does nothing (see WaitingSeams).
struct StationHooks {
    // CONNECT clears what an earlier connection left: the event's person
    // records (every type but the master type) and this station's edit lock.
    std::function<void()> clearEarlierRecords;
    // CONNECT also empties the recordings list (its count and its entries).
    std::function<void()> clearEarlierRecordings;
    // A refused station's "Listen to Live Stream" is unticked: the outside
    // stream player ends with it.
    std::function<void()> endStreamPlayer;
    // The hidden test-mode button shows the debug window without blocking.
    std::function<void()> showDebugWindow;
    // Whether this station holds the records' edit lock; the answer to the
    // edit-lock check after a Main Log is "YESEDIT" when it does.
    std::function<bool()> holdsRecordsEditLock;
};

} // namespace qev
