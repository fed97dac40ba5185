#include "app/AttachmentWiring.h"

#include "app/Station.h"
#include "shell/Client.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"

#include <QAction>

namespace qev {

AttachmentSeams attachmentSeams(Station& station)
{
    AttachmentSeams seams;
    seams.requestedFiles = &station.bulkContents.flags.attachmentRequests;
    seams.formOpen = [&station](bool open) { station.features.state.AttachFormOpen = open; };
    seams.recordSaveRunning = [&station] { return station.features.state.SavingRecords; };
    return seams;
}

void wireAttachments(Station& station)
{
    AttachmentFeature& attachments = station.attachments;
    station.bulkContents.hooks.LoadAttachmentList = [&attachments] { attachments.LoadAttachmentList(); };
    station.features.hooks.AttachUpdateTIM = [&attachments] { attachments.armUpdate(); };
    station.features.hooks.ATUDTIM = [&attachments] { attachments.ATUDTIM.setEnabled(true); };
    // The way out closes the add's windows first, so nothing of it asks the user anything.
    std::map<QString, std::function<void()>>& closers = station.client.closing.windowClosers;
    for (const char* name : {"ATTSaveForm", "AttachDESC", "AttachFORM", "AttCopySave"})
        closers[QString::fromLatin1(name)] = [&attachments, window = QString::fromLatin1(name)] {
            attachments.unloadWindow(window);
        };
    // The way out waits for an add under way: its body stops at a block's
    // edge and its entry comes off the list while the link is up.
    station.client.closing.hooks.holdForAdds = [&attachments](std::function<void()> resume) {
        return attachments.holdWayOut(std::move(resume));
    };
    QObject::connect(station.client.Main().menus.mnuAttach, &QAction::triggered, &attachments,
                     &AttachmentFeature::mnuAttach_Click);
}

} // namespace qev
