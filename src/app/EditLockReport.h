#pragma once

#include "platform/VbTimer.h"

#include <functional>

namespace qev {

class ServerLink;

// The answer to the server's edit-lock check after each complete Main Log:
// 300 ms later the station says whether it holds the records' edit lock
// ("YESEDIT") or not ("NOTEDIT"), each with its SEND line.
class EditLockReport {
public:
    EditLockReport(ServerLink& link, std::function<bool()> holdsLock);

    // One shot: its tick disables it and sends the answer.
    VbTimer RefreshPOLtim{300};

private:
    void tick();

    ServerLink& link_;
    std::function<bool()> holdsLock_;
};

} // namespace qev
