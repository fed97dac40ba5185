#pragma once

namespace qev {

struct Station;

// The Main Log's links to the attachments and the recordings player, and
// the View menu's report items.
void wireLogLinksAndReports(Station& station);

} // namespace qev
