#pragma once

#include "protocol/ProtocolFixture.h"

#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "shell/TimerHost.h"
#include "views/DeadlineCountdown.h"
#include "views/FeatureMessages.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"
#include "views/ProofOfLife.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"
#include "views/UpdateNotices.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace qev::test {

// The main window's views with the server's feature messages plugged in as
// main does, and every later feature's hook recording its call by name.
// Nothing is connected until a test joins a fake server.
class FeatureFixture : public ProtocolFixture {
protected:
    std::unique_ptr<MainViews> views;
    std::unique_ptr<LogRequests> logs;
    std::unique_ptr<UpdateNotices> notices;
    std::unique_ptr<DeadlineCountdown> deadline;
    std::unique_ptr<ProofOfLife> pol;
    std::unique_ptr<FeatureMessages> features;
    JoinHooks joinHooks;
    // The hooks that ran, in order, with their argument when they take one.
    std::vector<std::string> calls;
    int playerStatus = 0;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        views = std::make_unique<MainViews>(*client, *protocol);
        logs = std::make_unique<LogRequests>(*client, *protocol, *views);
        logs->attach(joinHooks);
        notices = std::make_unique<UpdateNotices>(*client, *views);
        deadline = std::make_unique<DeadlineCountdown>(*client, *protocol, *views);
        pol = std::make_unique<ProofOfLife>(*client, *protocol, *views);
        features = std::make_unique<FeatureMessages>(*client, *protocol, *views, *logs, *notices);
        client->Main().resize(1024, 700);
        client->Main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client->Main()));

        // As start-up leaves the views: no NOC view, the Main Log on top.
        for (const char group : {'A', 'B', 'C'})
            views->startState(group);
        calls.clear();
        sounds.played.clear();
        sounds.paths.clear();
        boxes.shown.clear();
        playerStatus = 0;
        FeatureHooks& h = features->hooks;
        const auto note = [this](const char* name) { return [this, name] { calls.emplace_back(name); }; };
        const auto noteWith = [this](const char* name) {
            return [this, name](const QByteArray& arg) { calls.push_back(std::string(name) + " " + arg.toStdString()); };
        };
        h.GetUpdatedRecordsTIM = [this](int ms) { calls.push_back("GetUpdatedRecordsTIM " + std::to_string(ms)); };
        h.UnLockEditTIM = note("UnLockEditTIM");
        h.RepYesEditTIM = note("RepYesEditTIM");
        h.CloseVC = note("CloseVC");
        h.SetRemoteTx = note("SetRemoteTx");
        h.SetRemoteRx = note("SetRemoteRx");
        h.StartVC = note("StartVC");
        h.StartAcceptedVC = note("StartAcceptedVC");
        h.WaitingFORM_Denied = note("WaitingFORM.Denied");
        h.unloadWaitingFORM = [this] {
            calls.emplace_back("unload WaitingFORM");
            features->state.WaitingForVC = false;
        };
        h.QevQevDataArrival = noteWith("QevQevDataArrival");
        h.playerStatus = [this] { return playerStatus; };
        h.showEmergencyAlert = note("EMERGENCYALERTfrm");
        h.showGeneralAlert = [this] {
            calls.push_back("GENERALALERTfrm " + features->state.GeneralAlertText.toStdString());
        };
        h.InsertText = noteWith("InsertText");
        h.ReUpAll = note("ReUpAll");
        h.AttachUpdateTIM = note("AttachFORM.UpdateTIM");
        h.ATUDTIM = note("AttachFORM.ATUDTIM");
        h.NETACHK = noteWith("NETACHK");
        h.ShowStickyPopup = noteWith("ShowStickyPopup");
    }

    void TearDown() override
    {
        features.reset();
        pol.reset();
        deadline.reset();
        notices.reset();
        logs.reset();
        views.reset();
        ProtocolFixture::TearDown();
    }

    // The station as the access answer leaves it: connected, with `level`,
    // the current view `tab` arranged.
    void joinAt(FakeServer& server, int level, int tab = 1)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        ASSERT_TRUE(connectTo());
        standAt(level, tab);
    }

    // The same without a server: the station as it was before its link was lost.
    void standAt(int level, int tab = 1)
    {
        ShellState& s = client->shell;
        s.IsConnected = client->WS1.state() == QAbstractSocket::ConnectedState;
        s.HasConnected = true;
        s.AccessLevel = level;
        s.CurrentTab = tab;
        s.NOCMode = tab == 4;
        views->ShowCurrentView();
    }

    QByteArray received(FakeServer& server) { return server.connection(0).received; }

    ViewButtons& buttons() { return views->buttons; }
    CentrePanel& centre() { return views->centre; }
    RightColumn& right() { return views->right; }
    FeatureState& fstate() { return features->state; }
};

} // namespace qev::test
