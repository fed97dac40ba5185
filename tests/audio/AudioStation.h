#pragma once

#include "app/Station.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeScript.h"
#include "fakeserver/FakeServer.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "support/RecordingStation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace qev::test {

// The station as main builds it, with the work folder in the test's home
// and the window on screen; `join` connects it to a fake server at an
// access level, as the access answer leaves it.
class AudioStation : public ::testing::Test {
protected:
    StationRecorders outside;
    RecordingMessageBoxes& boxes = outside.boxes;
    std::unique_ptr<Station> station;
    Client* client = nullptr;
    QString work;

    void SetUp() override
    {
        // Each test starts with an empty work folder: the home is the program's.
        work = QDir::homePath() + QStringLiteral("/work");
        QDir(work).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(work));
        station = std::make_unique<Station>(outside.seams());
        client = &station->client;
        client->shell.AppDataPath = work;
        for (const char group : {'A', 'B', 'C'})
            station->views.startState(group);
        client->Main().resize(1024, 700);
        client->Main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client->Main()));
    }

    void TearDown() override
    {
        client->StatusTIM.setEnabled(false);
        station.reset();
        client = nullptr;
    }

    void join(FakeServer& server, int level)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        client->WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
        ShellState& s = client->shell;
        s.IsConnected = true;
        s.HasConnected = true;
        s.AccessLevel = level;
        station->views.right.LV->setEnabled(true);
        station->views.player.Frame3->setEnabled(true);
    }

    QTreeWidget& LV() { return *station->views.right.LV; }
    RecordingsList& list() { return station->recordings.list; }
    RecordingPlayer& player() { return station->recordings.player; }

    QString workFile(const QString& name) const { return work + u'/' + name; }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    // The rows of LV as "name|duration".
    QStringList rows()
    {
        QStringList r;
        for (int i = 0; i < LV().topLevelItemCount(); ++i)
            r << LV().topLevelItem(i)->text(0) + u'|' + LV().topLevelItem(i)->text(1);
        return r;
    }

    // Picks row `row` (1 up) as a click does.
    void click(int row)
    {
        LV().setCurrentItem(LV().topLevelItem(row - 1));
        list().LV_Click();
    }
};

} // namespace qev::test
