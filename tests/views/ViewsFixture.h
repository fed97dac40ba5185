#pragma once

#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "support/RecordingMessageBoxes.h"
#include "support/RecordingShellOpener.h"
#include "support/RecordingSoundPlayer.h"
#include "support/ScriptedAdapterLister.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace qev::test {

// The client's main window with its views, not started: tests connect the
// server socket to a loopback listener, set the access the operator would
// grant and use the view buttons as the user does.
class ViewsFixture : public ::testing::Test {
protected:
    RecordingMessageBoxes boxes;
    ScriptedAdapterLister adapters;
    RecordingShellOpener shellOpener;
    RecordingSoundPlayer sounds;
    std::unique_ptr<Client> client;
    std::unique_ptr<ServerProtocol> protocol;
    std::unique_ptr<MainViews> views;
    QTcpServer server;
    // What the view buttons asked of the neighbouring features, in order.
    std::vector<std::string> calls;

    void SetUp() override
    {
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener, &sounds});
        protocol = std::make_unique<ServerProtocol>(*client);
        views = std::make_unique<MainViews>(*client, *protocol);
        ViewsHooks& h = views->hooks;
        h.refreshMainLog = [this] { note("REQLOG"); };
        h.refreshNppReport = [this] { note("REQNPP"); };
        h.reloadMessageLog = [this] { note(client->shell.NOCMode ? "REQNOC" : "REQADCOM"); };
        h.setRecordPath = [this](const QString& path) { calls.push_back("path " + path.toStdString()); };
        h.refreshRecordsList = [this] { note("records"); };
        h.startEditStatusProbe = [this] { note("probe"); };
        client->Main().resize(1024, 700);
        client->Main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client->Main()));
    }

    void TearDown() override
    {
        views.reset();
        protocol.reset();
        client.reset();
    }

    // Records a request with whether the panel was already arranged for the
    // new view when it went out.
    void note(const char* what)
    {
        ViewButton* current = views->buttons.forView(client->shell.CurrentTab);
        const bool arranged = current && current->backColor() == ViewButton::green();
        calls.push_back(std::string(what) + (arranged ? " after" : " before"));
    }

    // The station as the connection and the access answer leave it: the
    // socket up, the view buttons enabled, the controls enabled for `level`
    // and the current view arranged.
    void connectAt(int level)
    {
        if (!server.isListening())
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        if (client->WS1.state() != QAbstractSocket::ConnectedState)
            client->WS1.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
        ShellState& s = client->shell;
        s.IsConnected = true;
        s.HasConnected = true;
        s.AccessLevel = level;
        for (ViewButton* b : {buttons().Command11, buttons().Command12, buttons().Command13, buttons().Command14})
            b->setEnabled(true);
        views->EnableCTLS();
        views->ShowCurrentView();
    }

    void dropConnection()
    {
        client->WS1.abort();
    }

    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    ViewButtons& buttons() { return views->buttons; }
    CentrePanel& centre() { return views->centre; }
    RightColumn& right() { return views->right; }
    MainMenus& menus() { return client->Main().menus; }
    ShellState& shell() { return client->shell; }
    ProtocolState& state() { return protocol->state; }

    // Shown by the views (whether or not the window itself is on screen).
    static bool shown(const QWidget* w) { return !w->isHidden(); }
};

} // namespace qev::test
