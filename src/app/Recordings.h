#pragma once

#include "audio/LiveStreamSwitch.h"
#include "audio/RecordingPlayer.h"
#include "audio/RecordingsList.h"

namespace qev {

class BulkContents;
class Client;
class FeatureMessages;
class MainViews;
class ServerProtocol;

// The recordings feature as the station has it: the player strip, the
// recordings list and the live stream switch, joined to the received
// recordings, the server's messages, the resize redraw and the way out.
struct Recordings {
    Recordings(Client& client, ServerProtocol& protocol, MainViews& views, BulkContents& bulkContents,
               FeatureMessages& features);
    ~Recordings();

    Recordings(const Recordings&) = delete;
    Recordings& operator=(const Recordings&) = delete;

    RecordingPlayer player;
    RecordingsList list;
    LiveStreamSwitch stream;

private:
    Client& client_;
    BulkContents& bulkContents_;
    FeatureMessages& features_;
};

} // namespace qev
