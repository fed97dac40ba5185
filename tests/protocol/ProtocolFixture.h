#pragma once

#include "fakeserver/FakeScript.h"
#include "fakeserver/FakeServer.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "support/RecordingMessageBoxes.h"
#include "support/RecordingShellOpener.h"
#include "support/RecordingSoundPlayer.h"
#include "support/ScriptedAdapterLister.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <ostream>

// Shows bytes as text in failure messages.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << qev::test::printable(bytes).toStdString() << '"';
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace qev::test {

// A client with test doubles and its protocol side, not started: tests drive
// the sender and the dispatcher directly or through the fake server.
class ProtocolFixture : public ::testing::Test {
protected:
    RecordingMessageBoxes boxes;
    ScriptedAdapterLister adapters;
    RecordingShellOpener shellOpener;
    RecordingSoundPlayer sounds;
    std::unique_ptr<Client> client;
    std::unique_ptr<ServerProtocol> protocol;
    QTemporaryDir desktop;

    void SetUp() override
    {
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener, &sounds});
        protocol = std::make_unique<ServerProtocol>(*client);
    }

    void TearDown() override
    {
        protocol.reset();
        client.reset();
    }

    ProtocolState& state() { return protocol->state; }
    SendLayer& sender() { return protocol->sender; }
    Dispatcher& dispatcher() { return protocol->dispatcher; }
    int dispatch(const QByteArray& message) { return dispatcher().WS1_DataArrival(message); }

    // Test mode on, with the log in a desktop folder of the test's own.
    void logToDesktop()
    {
        ASSERT_TRUE(desktop.isValid());
        client->debugLog.setStartUp(desktop.path(), QDateTime::currentDateTime());
        client->debugLog.TestModeLogging = true;
    }

    // The debug log's records without their dates and times: each line from
    // its first " -:- " on, or whole when it has none.
    QList<QByteArray> logRecords() const
    {
        QFile file(client->debugLog.DebugLogPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> records = file.readAll().split('\n');
        if (!records.isEmpty() && records.back().isEmpty())
            records.pop_back();
        for (QByteArray& r : records) {
            if (r.endsWith('\r'))
                r.chop(1);
            if (const qsizetype at = r.indexOf(" -:- "); at >= 0)
                r = r.mid(at);
        }
        return records;
    }

    // Connects the client's server socket to the fake server.
    bool connectTo(quint16 port = FakeServer::defaultPort)
    {
        client->WS1.connectToHost(FakeServer::address(), port);
        return QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
};

} // namespace qev::test
