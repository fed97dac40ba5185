#include "app/Station.h"

#include "app/RecordsWiring.h"
#include "protocol/JoinHandlers.h"
#include "shell/Client.h"
#include "views/ViewsJoin.h"

namespace qev {

Station::Station(Client& client)
    : protocol(client)
    , views(client, protocol)
    , join(client, protocol.sender)
    , logs(client, protocol, views)
    , fullView(client, views, logs)
    , globals(client.shell, client.debugLog, client.boxes())
    , bulkContents(client, protocol, views, logs, globals)
    , notices(client, views)
    , deadline(client, protocol, views)
    , proofOfLife(client, protocol, views)
    , features(client, protocol, views, logs, notices)
    , messages(client, protocol, views)
    , repeater(client)
    , records(client, protocol, views, bulkContents, features, globals)
    , load(client, protocol)
{
    attachServerJoin(protocol, join);
    attachViewsToJoin(views, join.hooks);
    logs.attach(join.hooks);
    bulkContents.attach();
    wireRecords(*this);
    messages.startSendAnimation = [this](bool deselectAfter) { notices.startSendAnimation(deselectAfter); };
    load.attach(join.hooks);
    load.hooks.usesProofOfLife = [this] { return globals.GlobalP.UsePOL == QStringLiteral("1"); };
    load.hooks.repeaterRunning = [this] { return repeater.UDPR_Data.UDPREP_Running; };
    load.hooks.startRepeater = [this](bool useRepeater) { return repeater.startForDataLoad(useRepeater); };
    views.hooks.dataLoadRunning = [this] { return load.running(); };
}

} // namespace qev
