#pragma once

#include "app/AttachmentWiring.h"
#include "app/EditLockReport.h"
#include "app/StationHooks.h"
#include "app/StationSeams.h"
#include "notations/LogLinks.h"
#include "notations/LogReports.h"
#include "notations/MainLogHotKeys.h"
#include "notations/Notations.h"
#include "app/Recordings.h"
#include "protocol/DataLoad.h"
#include "protocol/ServerProtocol.h"
#include "records/PersonRecords.h"
#include "shell/Client.h"
#include "shell/ClientLocator.h"
#include "shell/GlobalParams.h"
#include "shell/ServerJoin.h"
#include "shell/UDPloc.h"
#include "shell/UdpRepeater.h"
#include "views/BulkContents.h"
#include "views/DeadlineCountdown.h"
#include "views/FeatureMessages.h"
#include "views/FullView.h"
#include "views/LogCopies.h"
#include "views/LogRequests.h"
#include "views/LogSearch.h"
#include "views/MainViews.h"
#include "views/MessageSending.h"
#include "views/ProofOfLife.h"
#include "views/UpdateNotices.h"
#include "app/ToolsWiring.h"
#include "app/VoiceChatWiring.h"
#include "team/IntelUploads.h"
#include "team/TeamRoster.h"

#include <memory>

namespace qev {

class StickyNotes;

// The whole station, made from the outside world's seams: the client with its
// locator, everything that talks to the server, the logs' copies and search,
// and the locator tool, wired together in the order the features rely on.
// The client program and every test that drives a whole station build it the
// same way; what they differ in is the seams they pass.
//
// A feature subsystem plugs in from a wiring file of its own in src/app, with
// one call from the constructor; a seam it fills comes off WaitingSeams.
struct Station {
    explicit Station(const StationSeams& seams);
    ~Station();

    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The shell: start-up, the main window, the link watchdog, the way out.
    Client client;
    // The server locator on the main window's timer and status panel.
    ClientLocator locator;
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
    // The person records: the event's and the master records with their
    // files, the Records view's list, the edit lock and adding a person.
    PersonRecords records;
    // The start-up data load: started by the first grant, resumed by a grant
    // after a denial; it starts the repeater when the server asks for it.
    DataLoad load;
    // The logs' print and save items.
    LogCopies copies;
    // Find in the logs, the Main Log's highlights and its right-click popup.
    LogSearch search;
    // The server locator tool window of the File menu.
    LocatorTool locatorTool;
    // Work of the feature subsystems that the wiring below calls.
    StationHooks hooks;
    // The edit-lock answer after each Main Log.
    EditLockReport editLockReport;
    // The hot keys, the notation window, the hot key changes the server
    // passes on, and the hot key items of the Main Log's popup.
    Notations notations;
    MainLogHotKeys hotKeyMenu;
    // The event's attachments: list, window, fetch and open, adding a file.
    AttachmentFeature attachments;
    // The recordings list, the player strip and the live stream switch.
    Recordings recordings;
    // The Main Log's links to recordings and attachments, and its two reports.
    LogLinks logLinks;
    LogReports reports;
    // The text conversations, alerts, situation board and DVR viewers.
    ToolsFeatures tools;
    // The voice chats with another station and with the server operator.
    VoiceChats voiceChats;
    // The team's attendance and roles, and the intel upload files and log.
    TeamRoster roster;
    IntelUploads intelUploads;
    // The preset sticky notes, their editors and files, and the notes received.
    std::unique_ptr<StickyNotes> stickyNotes;
};

} // namespace qev
