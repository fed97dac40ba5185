#pragma once

#include "fakeserver/FakeScript.h"

#include <QByteArray>

namespace qev::demo {

// The first line of the demo event's Main Log: it says plainly that the event
// is a demo.
inline constexpr char kOpeningLine[] = "DEMO EVENT - a made-up incident played by the demo server, not a real call-out";

// How the demo goes on once a station has loaded the event.
struct DemoPace {
    int firstLiveMs = 3000;  // from the end of the first load to the first live entry
    int liveEveryMs = 8000;  // between live entries
    int liveEntries = 1500;  // then the demo falls quiet (over three hours at the default pace)
};

// The text of the n-th live Main Log entry (from 0), without its header.
QByteArray liveEntryText(int n);

// One connection of the demo: the greeting, the redirect, a full grant and
// the version handshake; from there the demo's responder answers whatever
// the station asks (its data load included).
void scriptDemoJoin(test::Script& script);

} // namespace qev::demo
