/*
 * Builds the main window's tool objects from a station and, in one constructor, wires them into
 * the station's hooks and the main window's buttons and menus. The members are constructed first,
 * in declaration order, and the constructor body then assigns lambdas that capture this. Copying
 * is deleted so that those captures always refer to the object the hooks were filled from. The DVR
 * viewer is reached from three separate close paths, all ending in the same call.
 */
#include "app/ToolsWiring.h"

#include "app/Station.h"
#include "shell/Client.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "tools/AlertWindows.h"

#include <QAction>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

ToolsFeatures::ToolsFeatures(Client& client, Station& station, ProcessCopies& copies)
    : conversations(client, station.protocol, station.views, station.notices, station.features, station.bulkContents,
                    station.globals)
    , alerts(client, station.features.state)
    , situationBoard(client, station.protocol.sender)
    , dvr(client, station.bulkContents.flags, copies)
{
    // Text conversations: the files the server sends, the panes, the live
    // messages and the two launchers.
    BulkContentsHooks& received = station.bulkContents.hooks;
    received.LoadTxTCol = [this] { conversations.LoadTxTCol(); };
    received.LoadUpTextFiles = [this] { conversations.LoadUpTextFiles(); };
    received.conversationPane = [this](int pane, const QByteArray& rtf) { conversations.conversationPane(pane, rtf); };
    FeatureHooks& messages = station.features.hooks;
    messages.InsertText = [this](const QByteArray& record) { conversations.InsertText(record); };
    messages.ReUpAll = [this] { conversations.ReUpAll(); };
    const MainMenus& menus = client.Main().menus;
    QObject::connect(station.views.right.Text_Button, &QPushButton::clicked, &conversations,
                     &TextConversations::Text_Button_Click);
    QObject::connect(menus.mnuTN, &QAction::triggered, &conversations, &TextConversations::mnuTN_Click);

    // Alerts.
    messages.showEmergencyAlert = [this] { alerts.showEmergencyAlert(); };
    messages.showGeneralAlert = [this] { alerts.showGeneralAlert(); };
    // Each closer is keyed by its window's name, the key the way out's window list looks it up by.
    client.closing.windowClosers[u"GENERALALERTfrm"_s] = [this] { alerts.closeGeneral(); };
    client.closing.windowClosers[u"EMERGENCYALERTfrm"_s] = [this] { alerts.closeEmergency(); };

    // The situation board's viewer.
    QObject::connect(station.views.centre.SitBrd_Button, &QPushButton::clicked, &situationBoard,
                     &SituationBoard::SitBrd_Button_Click);

    // The DVR.
    dvr.dataLoadRunning = [&station] { return station.load.running(); };
    QObject::connect(menus.mnuDVR, &QAction::triggered, &dvr, &DvrViewers::mnuDVR_Click);
    QObject::connect(menus.mnuDVRLI, &QAction::triggered, &dvr, &DvrViewers::mnuDVRLI_Click);
    QObject::connect(menus.mnuLDV, &QAction::triggered, &dvr, &DvrViewers::mnuLDV_Click);
    // Start-up's hook, the connect dialog's hook and the DVRMain closer all run
    // closeLegacyViewer(), so any of the three closes the same viewer.
    client.hooks.closeLegacyDvrViewer = [this] { dvr.closeLegacyViewer(); };
    station.join.hooks.closeDvrViewer = [this] { dvr.closeLegacyViewer(); };
    client.closing.windowClosers[u"DVRMain"_s] = [this] { dvr.closeLegacyViewer(); };
}

} // namespace qev
