#pragma once

#include "demoserver/DemoLog.h"
#include "fakeserver/FakeScript.h"
#include "team/AttachmentList.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>

#include <array>

namespace qev::demo {

// The first line of the demo event's Main Log: it says plainly that the event
// is a demo.
inline constexpr char kOpeningLine[] = "DEMO EVENT - a made-up incident played by the demo server, not a real call-out";

// How the demo goes on once a station has loaded the event.
struct DemoPace {
    int firstLiveMs = 3000;  // from the end of the first load to the first live entry
    int liveEveryMs = 8000;  // between live entries
    int liveEntries = 1500;  // then the demo falls quiet (over three hours at the default pace)
    // After a transfer's last piece: a station that is busy for a moment
    // must still read the end marker apart from the next message.
    int transferEndPauseMs = 300;
    // After any other message that ends whole, for the same reason: a live
    // entry right behind the answer a station waits for would hide it.
    int messageEndPauseMs = 300;
    // How long the server takes to answer an upload's announcement by name
    // ("RECIVE..."), as a busy server does; 0 answers at once.
    int announcementAnswerMs = 0;
};

// The text of the n-th live Main Log entry (from 0), without its header.
QByteArray liveEntryText(int n);

// The made-up event as the demo starts it: what the team's server would hold
// for it, in the layouts the stations read. The responder keeps it and
// changes it as the stations work.
struct DemoEvent {
    QByteArray caseNumber;
    QByteArray settings; // Global.ini
    QByteArray hotKeys;
    QByteArray personTypes;
    QByteArray textColours;
    QByteArray conversations;                // the index of the text conversations
    std::array<QByteArray, 4> conversationPanes; // rich text of conversations 1 to 4
    QByteArray nppReport;                    // rich text
    QByteArray proofOfLife;
    QDateTime deadline;
    DemoLog mainLog{kOpeningLine};
    DemoLog adminLog{"DEMO EVENT - ADMIN COMM log of the made-up incident", DemoLog::Appended::AtTheEnd};
    DemoLog nocLog{"DEMO EVENT - NOC log of the made-up incident", DemoLog::Appended::AtTheEnd};
    QByteArray memberData;
    QByteArray assignments;
    QByteArray recordFile;
    QByteArray masterFile;
    AttachmentTable attachments;
    QMap<QByteArray, QByteArray> files; // attachments and photos by name
    QByteArray recordingName;           // the one recording's, once it is made
};

// The event with its log's times counted back from `start`.
DemoEvent makeDemoEvent(const QDateTime& start);

// The name of hot key k (1 to 11) in the event's list; empty for another k.
QByteArray hotKeyName(const DemoEvent& event, int k);

// The header the server writes for a user's notation at a time.
QByteArray notationHeader(const QDateTime& at, const QByteArray& author);

// One connection of the demo: the greeting, the redirect, a full grant and
// the version handshake; from there the demo's responder answers whatever
// the station asks (its data load included).
void scriptDemoJoin(test::Script& script);

} // namespace qev::demo
