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
    seams.setRequestedName = [&station](const QByteArray& name) { station.bulkContents.flags.ReqAttachName = name; };
    seams.formOpen = [&station](bool open) { station.features.state.AttachFormOpen = open; };
    return seams;
}

void wireAttachments(Station& station, Client& client)
{
    AttachmentFeature& attachments = station.attachments;
    station.bulkContents.hooks.LoadAttachmentList = [&attachments] { attachments.LoadAttachmentList(); };
    station.features.hooks.AttachUpdateTIM = [&attachments] { attachments.UpdateTIM.setEnabled(true); };
    station.features.hooks.ATUDTIM = [&attachments] { attachments.ATUDTIM.setEnabled(true); };
    QObject::connect(client.Main().menus.mnuAttach, &QAction::triggered, &attachments,
                     &AttachmentFeature::mnuAttach_Click);
}

} // namespace qev
