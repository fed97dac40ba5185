/*
 * Builds the whole station in member order. Each member's constructor takes only members declared
 * before it, so the declaration order in the header is what keeps those references valid. The body
 * then joins members that need each other in both directions, fills the data load's hooks, and
 * calls each wiring function. Sticky notes are attached last. Hooks filled here capture this, so
 * they live exactly as long as the station.
 */
#include "app/Station.h"

#include "app/NotationsWiring.h"
#include "app/ReportsWiring.h"
#include "app/RecordsWiring.h"
#include "app/ShellViewsWiring.h"
#include "app/TeamWiring.h"
#include "app/StickyWiring.h"
#include "platform/ProcessCopies.h"
#include "protocol/JoinHandlers.h"
#include "tools/StickyNotes.h"
#include "views/ViewsJoin.h"

namespace qev {

// The edit-lock report's callback reads hooks.holdsRecordsEditLock only when it is called, so
// wireRecords can fill that hook later; while the hook is empty, the lock counts as not held. When
// no processCopies seam is given, the system's is used.
Station::Station(const StationSeams& seams)
    : client({seams.boxes, seams.adapterLister, seams.shell, seams.sounds})
    , locator(client)
    , protocol(client)
    , views(client, protocol)
    , join(client, protocol.sender)
    , logs(client, protocol, views)
    , fullView(client, views)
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
    , copies(client, views, seams.printers, seams.fileDialogs)
    , search(views, client)
    , locatorTool(client)
    , editLockReport(protocol.sender, [this] { return hooks.holdsRecordsEditLock && hooks.holdsRecordsEditLock(); })
    , notations(client, protocol, views, [this] { return globals.GlobalP.UsePOL; })
    , hotKeyMenu(client, views, search, protocol.sender, protocol.editing, notations.hotKeys, notations.usePOL)
    , attachments(client, protocol, seams.shell, seams.fileDialogs, attachmentSeams(*this))
    , recordings(*this)
    , logLinks(client, protocol, views, bulkContents.flags.NoteAudioOffset)
    , reports(client, views, globals, notations.hotKeys, logLinks, seams.printers, seams.fileDialogs)
    , tools(client, *this, seams.processCopies ? *seams.processCopies : systemProcessCopies())
    , voiceChats(*this)
    , roster(client, protocol, globals)
    , intelUploads(client, protocol, views)
{
    attachServerJoin(protocol, join);
    attachViewsToJoin(views, join.hooks);
    logs.attach(join.hooks);
    bulkContents.attach();
    // The messages' send animation runs through notices, which is built earlier.
    messages.startSendAnimation = [this](bool deselectAfter) { notices.startSendAnimation(deselectAfter); };
    load.attach(join.hooks);
    // Proof of life counts as in use only when UsePOL is exactly "1".
    load.hooks.usesProofOfLife = [this] { return globals.GlobalP.UsePOL == QStringLiteral("1"); };
    load.hooks.repeaterRunning = [this] { return repeater.UDPR_Data.UDPREP_Running; };
    load.hooks.startRepeater = [this](bool useRepeater) { return repeater.startForDataLoad(useRepeater); };
    load.hooks.completed = [this] { attachments.takeBackOwedEntry(); };
    views.hooks.dataLoadRunning = [this] { return load.running(); };
    copies.addCopyItem(search);
    // The wiring calls come after every member exists, because their lambdas reach across members.
    wireShellAndViews(*this);
    attachNotations(*this);
    wireAttachments(*this);
    wireLogLinksAndReports(*this);
    wireRecords(*this, seams.printers, seams.fileDialogs);
    wireTeam(*this);
    stickyNotes = attachStickyNotes(*this, seams.fileDialogs);
}

// The sticky notes go first: they hold on to the views and the protocol.
Station::~Station() = default;

} // namespace qev
