#pragma once

#include "protocol/DataLoad.h"
#include "protocol/ServerProtocol.h"
#include "records/PersonRecords.h"
#include "shell/GlobalParams.h"
#include "shell/ServerJoin.h"
#include "shell/UdpRepeater.h"
#include "views/BulkContents.h"
#include "views/DeadlineCountdown.h"
#include "views/FeatureMessages.h"
#include "views/FullView.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"
#include "views/MessageSending.h"
#include "views/ProofOfLife.h"
#include "views/UpdateNotices.h"

namespace qev {

class Client;

// Everything of a station that talks to the server, made around one client
// and wired together in the order the features rely on: the protocol, the
// main window's views, the join, the logs, the received data, the feature
// messages, the messages the user sends, the repeater and the start-up data
// load. The client program and the tests that drive a whole station build it
// the same way; what they differ in they set on the members afterwards.
struct Station {
    explicit Station(Client& client);

    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Reads the server socket from here on, and draws start-up's first request id.
    ServerProtocol protocol;
    // The main window's views, with their part in start-up and the watchdog.
    MainViews views;
    // The connect dialog, the permission request and the access levels.
    ServerJoin join;
    // The log requests, the log transfers' hand-over and the live Main Log.
    LogRequests logs;
    // The full view window, following the Main Log while it is shown.
    FullView fullView;
    // Global.ini as the server sends it, and the content steps of the
    // server's other transfers with the writers of the files they bring.
    GlobalParameters globals;
    BulkContents bulkContents;
    // The views' update notices, the deadline countdown, the proof of life,
    // and the server's messages for the features.
    UpdateNotices notices;
    DeadlineCountdown deadline;
    ProofOfLife proofOfLife;
    FeatureMessages features;
    // ADMIN COMM and NOC messages, and the ADMIN COMM log's forward to the NOC log.
    MessageSending messages;
    // The UDP repeater's menu item and window, and its stop on the way out.
    UdpRepeater repeater;
    // The person records: the event's and the master records, their files
    // and the person types.
    PersonRecords records;
    // The start-up data load: started by the first grant, resumed by a grant
    // after a denial; it starts the repeater when the server asks for it.
    DataLoad load;
};

} // namespace qev
