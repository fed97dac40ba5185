#pragma once

namespace qev {

struct Station;

// Fills the seams between the shell, the protocol and the views that none of
// them can fill alone: the join's steps on the views' controls, the player
// strip on "QZVORN", the edit-lock answer after a Main Log and the locator
// tool's place among the windows the way out closes.
void wireShellAndViews(Station& station);

} // namespace qev
