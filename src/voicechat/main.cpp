#include "platform/MessageBox.h"
#include "voicechat/EngineProgram.h"

#include <QApplication>
#include <QDBusConnection>

// The voice chat engine. The client starts it for one conversation and drives
// it over the session bus; it ends its own process when that conversation is
// closed.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QEVQEVVC"));
    QApplication::setQuitOnLastWindowClosed(false);

    qev::QtMessageBoxes boxes;
    qev::EngineProgram program(boxes, [] { QCoreApplication::quit(); },
                               {"default", &qev::EngineProgram::makeWaveOutStream});
    if (!program.publish(QDBusConnection::sessionBus()))
        return 1;
    return app.exec();
}
