#pragma once

#include "tools/Alerts.h"
#include "tools/DvrViewers.h"
#include "tools/SituationBoard.h"
#include "tools/TextConversations.h"

namespace qev {

class Client;
class ProcessCopies;
struct Station;

// The main window's tools: the text conversations, the alerts, the situation
// board and the DVR viewers, made around a station and wired to the
// messages, transfers, buttons and menu items that reach them.
struct ToolsFeatures {
    ToolsFeatures(Client& client, Station& station, ProcessCopies& copies);

    ToolsFeatures(const ToolsFeatures&) = delete;
    ToolsFeatures& operator=(const ToolsFeatures&) = delete;

    TextConversations conversations;
    Alerts alerts;
    SituationBoard situationBoard;
    DvrViewers dvr;
};

} // namespace qev
