// The demo server: plays a small made-up event to the client inside the
// private namespace (scripts/run-client starts it there), on the server side's
// address, as the tests' fake server does. It runs until it is ended.
#include "demoserver/DemoEvent.h"
#include "demoserver/LocatorAnswer.h"
#include "fakeserver/FakeServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    using qev::test::FakeServer;

    FakeServer server;
    const QDateTime start = QDateTime::currentDateTime();
    // A station that connects again (after a restart of the client) gets the
    // event again, up to a few times.
    for (int connection = 0; connection < 8; ++connection)
        qev::demo::scriptDemoEvent(server.script(connection), start);
    if (!server.listen()) {
        std::fprintf(stderr, "demo server: %s\n", qPrintable(server.failure()));
        return 1;
    }
    qev::demo::LocatorAnswer locator(FakeServer::address());
    if (!locator.listen()) {
        std::fprintf(stderr, "demo server: cannot answer the locator: %s\n", qPrintable(locator.errorString()));
        return 1;
    }
    std::fprintf(stderr, "demo server: playing a demo event on %s port %u\n",
                 qPrintable(FakeServer::address().toString()), unsigned(FakeServer::defaultPort));
    // A station that asks for what the demo does not script is told on the
    // terminal, once.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &server, [&server, &watch] {
        if (server.failure().isEmpty())
            return;
        std::fprintf(stderr, "demo server: %s\n", qPrintable(server.failure()));
        watch.stop();
    });
    watch.start(500);
    return QCoreApplication::exec();
}
