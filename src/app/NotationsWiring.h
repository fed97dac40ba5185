#pragma once

#include <memory>

namespace qev {

class Client;
class LogSearch;
class MainLogHotKeys;
struct Station;

// Plugs the notations into the station: the hot key list the server sends,
// the hot key changes it passes on, and the closing of the notation window
// by the access levels and by shutdown.
void attachNotations(Station& station, Client& client);

// The hot key items of the Main Log's right-click popup, made beside the
// popup's owner.
std::unique_ptr<MainLogHotKeys> joinMainLogPopup(Station& station, Client& client, LogSearch& search);

} // namespace qev
