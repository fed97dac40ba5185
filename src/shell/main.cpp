#include "platform/AlsaSoundPlayer.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/Printers.h"
#include "platform/ShellOpen.h"
#include "protocol/DataLoad.h"
#include "protocol/JoinHandlers.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/ClientLocator.h"
#include "shell/GlobalParams.h"
#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "shell/UDPloc.h"
#include "shell/UdpRepeater.h"
#include "views/BulkContents.h"
#include "views/DeadlineCountdown.h"
#include "views/FeatureMessages.h"
#include "views/FullView.h"
#include "views/LogCopies.h"
#include "views/LogRequests.h"
#include "views/LogSearch.h"
#include "views/MainViews.h"
#include "views/MessageSending.h"
#include "views/ProofOfLife.h"
#include "views/UpdateNotices.h"
#include "views/ViewsJoin.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORN Qevarin"));

    qev::QtMessageBoxes boxes;
    qev::SystemAdapterLister adapters;
    qev::XdgShellOpener shell;
    // The alerts', messages' and locator tool's sounds, on ALSA's default device.
    qev::AlsaSoundPlayer sounds;
    qev::Client client({boxes, adapters, shell, &sounds});
    qev::ClientLocator locator(client);
    // Reads the server socket from here on, and draws start-up's first request id.
    qev::ServerProtocol protocol(client);
    // The main window's views, with their part in start-up and the watchdog.
    qev::MainViews views(client, protocol);
    // The connect dialog, the permission request and the access levels.
    qev::ServerJoin join(client, protocol.sender);
    qev::attachServerJoin(protocol, join);
    qev::attachViewsToJoin(views, join.hooks);
    // The log requests, the log transfers' hand-over and the live Main Log.
    qev::LogRequests logs(client, protocol, views);
    logs.attach(join.hooks);
    // The full view window, following the Main Log while it is shown.
    qev::FullView fullView(client, views, logs);
    // Global.ini as the server sends it, and the content steps of the
    // server's other transfers with the writers of the files they bring.
    qev::GlobalParameters globals(client.shell, client.debugLog, boxes);
    qev::BulkContents bulkContents(client, protocol, views, logs, globals);
    bulkContents.attach();
    // The views' update notices, the deadline countdown, the proof of life,
    // and the server's messages for the features.
    qev::UpdateNotices notices(client, views);
    qev::DeadlineCountdown deadline(client, protocol, views);
    qev::ProofOfLife proofOfLife(client, protocol, views);
    qev::FeatureMessages features(client, protocol, views, logs, notices);
    // ADMIN COMM and NOC messages, and the ADMIN COMM log's forward to the NOC log.
    qev::MessageSending messages(client, protocol, views);
    messages.startSendAnimation = [&notices](bool deselectAfter) { notices.startSendAnimation(deselectAfter); };
    // The UDP repeater's menu item and window, and its stop on the way out.
    qev::UdpRepeater repeater(client);
    // The start-up data load: started by the first grant, resumed by a grant
    // after a denial; it starts the repeater when the server asks for it.
    qev::DataLoad load(client, protocol);
    load.attach(join.hooks);
    load.hooks.usesProofOfLife = [&globals] { return globals.GlobalP.UsePOL == QStringLiteral("1"); };
    load.hooks.repeaterRunning = [&repeater] { return repeater.UDPR_Data.UDPREP_Running; };
    load.hooks.startRepeater = [&repeater](bool useRepeater) { return repeater.startForDataLoad(useRepeater); };
    views.hooks.dataLoadRunning = [&load] { return load.running(); };
    // The logs' print and save items, and the locator tool window.
    qev::SystemPrinters printers;
    qev::QtFileDialogs fileDialogs;
    qev::LogCopies copies(client, views, printers, fileDialogs);
    // Find in the logs, the Main Log's highlights and its right-click popup.
    qev::LogSearch search(views, client);
    copies.addCopyItem(search);
    qev::LocatorTool locatorTool(client);
    QObject::connect(&client, &qev::Client::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    if (!client.start())
        return 0;
    return QApplication::exec();
}
