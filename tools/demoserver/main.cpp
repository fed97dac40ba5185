// The demo server: plays a small made-up event to the client inside the
// private namespace (scripts/run-client starts it there), on the server side's
// address, as the tests' fake server does, and answers what the stations ask
// as the team's server would. It runs until it is ended.
#include "demoserver/DemoEvent.h"
#include "demoserver/DemoRecording.h"
#include "demoserver/DemoResponder.h"
#include "demoserver/DemoServing.h"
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

    qev::demo::DemoResponder responder(QDateTime::currentDateTime());
    // What the demo has no answer for is told on the terminal, once per kind.
    responder.unknownRequest = [](const QByteArray& message) {
        std::fprintf(stderr, "demo server: no answer for %s\n", qPrintable(qev::test::printable(message)));
    };
    const qev::demo::DemoRecording recording = qev::demo::makeDemoRecording();
    if (recording.mp3.isEmpty())
        std::fprintf(stderr, "demo server: the event lists no recording: %s\n", qPrintable(recording.failure));
    responder.setRecording(recording.mp3, recording.duration);

    FakeServer server;
    qev::demo::DemoServing serving(server, responder);
    // A station that connects again (after a restart of the client), or a
    // second station, joins the same event, up to a few times.
    for (int connection = 0; connection < 8; ++connection)
        qev::demo::scriptDemoJoin(server.script(connection));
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
    // A join that goes wrong is told on the terminal, once.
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
