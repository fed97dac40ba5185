#pragma once

#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeScript.h"
#include "fakeserver/FakeServer.h"
#include "support/RecordingStation.h"

#include "app/Station.h"
#include "notations/MainLogHotKeys.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "views/LogSearch.h"
#include "views/RichTextBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <ostream>

#include "shell/QStringPrinter.h"

// Shows bytes as text in failure messages.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << qev::test::printable(bytes).toStdString() << '"';
}

namespace qev::test {

// The hot key list of the event in these tests; its third word is "Weapons"
// and its first "Demands", as in the built-in list.
inline const QByteArray kHotList = "Demands,Threats,Weapons,Deadlines,Timelines,Victims,Suspects,Hostages,Injuries,SWAT";

// A whole station built as the client's main builds it, its work folders in
// a temporary home, joined to the fake server at the access level a test
// asks for.
class StationFixture : public ::testing::Test {
protected:
    QTemporaryDir home;
    RecordingStation built;
    Station* station = built.station.get();
    Client* client = &station->client;
    LogSearch* search = &station->search;
    MainLogHotKeys* hotKeyMenu = &station->hotKeyMenu;
    RecordingMessageBoxes& boxes = built.outside.boxes;
    FakeServer server;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());

        ShellState& s = client->shell;
        s.AppDataPath = home.filePath(QStringLiteral("Qevarin"));
        s.MasterRecFolder = s.AppDataPath + QStringLiteral("/");
        s.DeskTopPath = home.filePath(QStringLiteral("Desktop"));
        s.CaseNumber = QStringLiteral("C0042");
        for (const QString& folder : {s.AppDataPath, s.DeskTopPath})
            ASSERT_TRUE(QDir().mkpath(folder));
        for (const char group : {'A', 'B', 'C'})
            station->views.startState(group);
        client->Main().resize(1024, 700);
        client->Main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client->Main()));
    }

    // Listens, connects the station and stands it at `level` on the Main Log view.
    void join(int level)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        client->WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
        ShellState& s = client->shell;
        s.IsConnected = true;
        s.HasConnected = true;
        s.AccessInitDone = true;
        s.AccessLevel = level;
        s.CurrentTab = 1;
        station->views.ShowCurrentView();
        station->views.EnableCTLS();
    }

    // The script's start: the hot key list, then the Main Log and the
    // recordings list request that follows it.
    Script& withHotKeysAndLog(const QByteArray& logRtf)
    {
        return server.script()
            .send(bulkTransfer(kHotList, "HOT"))
            .send(bulkTransfer(logRtf, "LOG"))
            .expectPrefix("REQLUD");
    }

    bool waitScript() { return server.waitFinished(); }
    QByteArray received() const { return server.connectionCount() ? server.connection(0).received : QByteArray(); }

    RichTextBox& mainLog() { return *station->views.centre.RTB1; }
    HotKeyTable& hotKeys() { return station->notations.hotKeys; }
};

} // namespace qev::test
