#include "app/Station.h"
#include "platform/AlsaSoundPlayer.h"
#include "platform/FileDialogs.h"
#include "platform/LargeBuffers.h"
#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/Printers.h"
#include "platform/ProcessCopies.h"
#include "platform/ShellOpen.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    qev::useOwnPagesForLargeBuffers();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORN Qevarin"));

    qev::QtMessageBoxes boxes;
    qev::SystemAdapterLister adapters;
    qev::XdgShellOpener shell;
    qev::SystemPrinters printers;
    qev::QtFileDialogs fileDialogs;
    // The alerts', messages' and locator tool's sounds, on ALSA's default device.
    qev::AlsaSoundPlayer sounds;
    // The DVR page's parser runs in a copy of the client.
    qev::SystemProcessCopies copies;
    qev::Station station({boxes, adapters, shell, printers, fileDialogs, &sounds, &copies});
    QObject::connect(&station.client, &qev::Client::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    if (!station.client.start())
        return 0;
    return QApplication::exec();
}
