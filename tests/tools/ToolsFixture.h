#pragma once

#include "app/Station.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeScript.h"
#include "fakeserver/FakeServer.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "platform/Printers.h"
#include "support/GrantedJoin.h"
#include "support/ScriptedFileDialogs.h"
#include "support/RecordingMessageBoxes.h"
#include "support/RecordingShellOpener.h"
#include "support/RecordingSoundPlayer.h"
#include "support/RefusingProcessCopies.h"
#include "support/ScriptedAdapterLister.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace qev::test {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The whole station as main() builds it, on recorders, and its work
// folders in a temporary folder; a test joins a fake server when it needs one.
class ToolsFixture : public ::testing::Test {
protected:
    RecordingMessageBoxes boxes;
    ScriptedAdapterLister adapters;
    RecordingShellOpener opener;
    RecordingSoundPlayer sounds;
    RefusingProcessCopies processCopies;
    PdfPrinters printers{QDir::temp().filePath(QStringLiteral("tools-print.pdf"))};
    ScriptedFileDialogs fileDialogs;
    QTemporaryDir work;
    std::unique_ptr<Station> station;
    Client* client = nullptr;

    // The outside world the station is made with; a test may put its own
    // player or opener there.
    virtual StationSeams seams()
    {
        return StationSeams{boxes, adapters, opener, printers, fileDialogs, &sounds, &processCopies};
    }

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        station = std::make_unique<Station>(seams());
        client = &station->client;
        ShellState& s = client->shell;
        s.AppDataPath = work.filePath(QStringLiteral("VORN"));
        s.TextDataPath = s.AppDataPath + QStringLiteral("/TextDATA");
        s.IntelUploadPath = s.AppDataPath + QStringLiteral("/IntelUpload");
        ASSERT_TRUE(QDir().mkpath(s.TextDataPath));
        ASSERT_TRUE(QDir().mkpath(s.IntelUploadPath));
        client->Main().resize(1024, 700);
        client->Main().show();
    }

    void TearDown() override
    {
        client = nullptr;
        station.reset();
    }

    ToolsFeatures& tools() { return station->tools; }
    QString appFile(const QString& name) const { return client->shell.AppDataPath + u'/' + name; }

    // Connected to the fake server with `level`, as the access answer leaves the station.
    void joinAt(FakeServer& server, int level)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        client->WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
        standAt(level);
    }

    // Connected to the fake server, which grants `level` as the server does
    // (its script starts with granting()): the controls are as the station
    // sets them for that level.
    void joinAsGranted(FakeServer& server, int level) { joinGranted(*station, server, level); }

    void standAt(int level)
    {
        ShellState& s = client->shell;
        s.IsConnected = client->WS1.state() == QAbstractSocket::ConnectedState;
        s.HasConnected = true;
        s.AccessLevel = level;
    }

    // Saves a picture of a window for people to look at, when
    // QEV_TEST_ARTEFACTS names a folder.
    static void saveShot(QWidget* window, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QEV_TEST_ARTEFACTS");
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        window->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    int dispatch(const QByteArray& message) { return station->protocol.dispatcher.WS1_DataArrival(message); }
};

} // namespace qev::test
