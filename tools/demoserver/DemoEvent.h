#pragma once

#include "fakeserver/FakeScript.h"

#include <QByteArray>
#include <QDateTime>

namespace qev::demo {

// The first line of the demo event's Main Log: it says plainly that the event
// is a demo.
inline constexpr char kOpeningLine[] = "DEMO EVENT - a made-up incident played by the demo server, not a real call-out";

// How the demo goes on once the station has loaded the event.
struct DemoPace {
    int firstLiveMs = 3000;  // from the end of the load to the first live entry
    int liveEveryMs = 8000;  // between live entries
    int liveEntries = 1500;  // then the demo falls quiet (over three hours at the default pace)
};

// The text of the n-th live Main Log entry (from 0), without its time.
QByteArray liveEntryText(int n);

// One connection of the demo: the greeting, the redirect, a full grant, the
// version handshake and the whole data load of a small made-up event, then
// live Main Log entries now and then, with a new deadline and proof of life
// every third entry. Times in the log count from `start`.
void scriptDemoEvent(test::Script& script, const QDateTime& start, const DemoPace& pace = {});

} // namespace qev::demo
