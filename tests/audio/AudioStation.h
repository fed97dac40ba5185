#pragma once

#include "app/Station.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeScript.h"
#include "fakeserver/FakeServer.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "support/GrantedJoin.h"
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

    Script& granting(FakeServer& server, int level) { return test::granting(server, level); }

    // Connects the station to the server, which grants `level` (its script
    // starts with granting(), made here unless the test made it), and waits
    // until the station has taken the grant and the first Main Log.
    void join(FakeServer& server, int level)
    {
        joinGranted(*station, server, level);
        if (HasFatalFailure())
            return;
        joinedAt = server.connection(0).received.size();
        if (level == 1) {
            // The refusal's own box; what a test looks for comes after it.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Access Info"));
            boxes.shown.clear();
        }
    }
    // What the station sent the server since it joined.
    QByteArray sentSinceJoin(const FakeServer& server) const { return server.connection(0).received.mid(joinedAt); }
    qsizetype joinedAt = 0;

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
