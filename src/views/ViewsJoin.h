#pragma once

namespace qev {

class MainViews;
struct JoinHooks;

// Gives joining the server and the access levels their way into the views:
// the view buttons, the controls the levels switch, the NOC button and the
// views' own operations (EnableCTLS, ShowCurrentView, the ADMIN button).
void attachViewsToJoin(MainViews& views, JoinHooks& hooks);

} // namespace qev
