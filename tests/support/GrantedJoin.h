#pragma once

#include "app/Station.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeScript.h"
#include "fakeserver/FakeServer.h"
#include "shell/Client.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QTest>

namespace qev::test {

// The server's side of joining at `level`, as the server plays it to a
// station that has connected: the access answer, the version handshake,
// "QZVORN", and at view only or more the first Main Log it starts, after
// which the station asks for the recordings list (left unanswered) and
// reports that it holds no edit lock. A test chains the steps of its own
// after it, then calls joinGranted().
inline Script& granting(FakeServer& server, int level)
{
    static const char* const grants[] = {"DENIED", "PARTIAL", "FULL", "FULL7"};
    Script& script = server.script()
                         .send(grants[level - 1])
                         .awaitMatch(QStringLiteral("QEVARINVERSION\\?[0-9A-F]{3}"))
                         .send("QEVVEROK")
                         .send("QZVORN");
    if (level >= 2)
        script.awaitMatch(QStringLiteral("REQLOG[0-9A-F]{3}"))
            .send(bulkTransfer("{\\rtf1\\ansi 12/14/2026 10:42:07 - Event opened\\par}", "LOG"))
            .awaitMatch(QStringLiteral("NOTEDIT"));
    return script;
}

// Connects the station to the server, which grants `level` (its script
// starts with granting(), made here unless the test made it), and waits
// until the station has taken the grant and the first Main Log. What the
// controls then allow is what the station set for that level.
inline void joinGranted(Station& station, FakeServer& server, int level)
{
    Client& client = station.client;
    if (server.script().empty())
        granting(server, level);
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    client.WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
    // What the connect dialog sets once the link is up.
    client.shell.IsConnected = true;
    client.shell.HasConnected = true;
    const auto joined = [&] {
        if (!station.views.player.Frame3->isEnabled() || client.shell.AccessLevel != level)
            return false;
        if (level < 2)
            return true;
        const QByteArray sent = server.connectionCount() == 1 ? server.connection(0).received : QByteArray();
        return sent.contains("REQLUD") && sent.contains("NOTEDIT");
    };
    ASSERT_TRUE(QTest::qWaitFor(joined, 10000)) << server.failure().toStdString();
}

} // namespace qev::test
