#include "platform/AlsaSoundPlayer.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/Printers.h"
#include "platform/ShellOpen.h"
#include "shell/Client.h"
#include "shell/ClientLocator.h"
#include "shell/UDPloc.h"
#include "views/LogCopies.h"
#include "views/LogSearch.h"
#include "app/Station.h"
#include "app/StickyWiring.h"
#include "tools/StickyNotes.h"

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
    // The protocol, the views and every feature that talks to the server.
    qev::Station station(client);
    qev::MainViews& views = station.views;
    // The logs' print and save items, and the locator tool window.
    qev::SystemPrinters printers;
    qev::QtFileDialogs fileDialogs;
    qev::LogCopies copies(client, views, printers, fileDialogs);
    // Find in the logs, the Main Log's highlights and its right-click popup.
    qev::LogSearch search(views, client);
    copies.addCopyItem(search);
    qev::LocatorTool locatorTool(client);
    // The preset sticky notes, their editors and files, and the notes received.
    const auto stickyNotes = qev::attachStickyNotes(client, station, fileDialogs);
    QObject::connect(&client, &qev::Client::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    if (!client.start())
        return 0;
    return QApplication::exec();
}
