#pragma once

namespace qev {

struct Station;

// The team roster and the intel uploads joined to the station: the stored
// roster files and intel transfers, the menu items, the button and the way
// out's close of the attendance window.
void wireTeam(Station& station);

} // namespace qev
