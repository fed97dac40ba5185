#pragma once

#include "audio/LiveStreamSwitch.h"
#include "audio/RecordingPlayer.h"
#include "audio/RecordingsList.h"

namespace qev {

struct Station;

// The recordings feature as the station has it: the player strip, the
// recordings list and the live stream switch, joined to the received
// recordings, the server's messages, a new connection, the resize redraw
// and the way out. Made last, from the station's members before it.
struct Recordings {
    explicit Recordings(Station& station);
    ~Recordings();

    Recordings(const Recordings&) = delete;
    Recordings& operator=(const Recordings&) = delete;

    RecordingPlayer player;
    RecordingsList list;
    LiveStreamSwitch stream;

private:
    Station& station_;
};

} // namespace qev
