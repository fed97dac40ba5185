#pragma once

#include "app/Station.h"
#include "fakeserver/FakeServer.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "support/RecordingStation.h"
#include "tools/StickyNotes.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace qev::test {

// The station as the client program builds it, on the recorders, with its
// Stickies folder in a temporary folder and the main window shown.
class StickyFixture : public ::testing::Test {
protected:
    StationRecorders outside;
    RecordingMessageBoxes& boxes = outside.boxes;
    ScriptedFileDialogs& dialogs = outside.fileDialogs;
    QTemporaryDir folder;
    std::unique_ptr<Station> station;
    Client* client = nullptr;
    StickyNotes* sticky = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        station = std::make_unique<Station>(outside.seams());
        client = &station->client;
        sticky = station->stickyNotes.get();
        ASSERT_TRUE(sticky);
        client->shell.StickyPath = folder.path();
        for (const char group : {'A', 'B', 'C'})
            station->views.startState(group);
        client->Main().resize(1024, 700);
        client->Main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client->Main()));
    }

    void TearDown() override
    {
        station.reset();
    }

    // Start-up's part once QevaSet.ini was read: the presets loaded and listed.
    void startUpLoad()
    {
        client->hooks.LoadStickyNotes();
        client->hooks.PopulateStickies();
    }

    QString iniPath() const { return folder.filePath(QStringLiteral("StickyNotes.ini")); }

    // The station at `level` in the NOC view, as the server grants it.
    void standInNocView(int level)
    {
        ShellState& s = client->shell;
        s.IsConnected = client->WS1.state() == QAbstractSocket::ConnectedState;
        s.HasConnected = true;
        s.AccessLevel = level;
        s.CurrentTab = 4;
        s.NOCMode = true;
        station->views.buttons.setNocButtonShown(true);
        station->views.ShowCurrentView();
    }

    bool connectTo(FakeServer& server)
    {
        if (!server.listen())
            return false;
        client->WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
        return QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    QTreeWidget* list() const { return station->views.centre.SV1; }
    void selectRow(int slot) { list()->setCurrentItem(list()->topLevelItem(slot - 1)); }

    // Runs `act` on the modal window of type T once it is open, while the
    // code that opened it waits in it.
    template <typename T>
    void whenOpen(std::function<void(T&)> act)
    {
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) {
                    poll->stop();
                    poll->deleteLater();
                    act(*window);
                    return;
                }
            }
        });
        poll->start();
    }
};

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace qev::test
