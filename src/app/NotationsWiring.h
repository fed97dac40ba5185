#pragma once

namespace qev {

struct Station;

// Plugs the notations into the station: the hot key list the server sends,
// the hot key changes it passes on, and the closing of the notation window
// by the access levels and by shutdown.
void attachNotations(Station& station);

} // namespace qev
