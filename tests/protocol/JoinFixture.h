#pragma once

#include "ProtocolFixture.h"

#include "protocol/JoinHandlers.h"
#include "shell/ConnectFormNEW.h"
#include "shell/FrmReqPerm.h"
#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "shell/ShellHelpers.h"
#include "shell/StatusPanels.h"
#include "shell/Version.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace qev::test {

using namespace Qt::StringLiterals;

// A client as start-up leaves it (bound to the station's address on port
// 5213, not connected), with the join side attached to its dispatcher. Every
// hook into other features and every box is written to one trace, so a test
// reads what happened in which order.
class JoinFixture : public ProtocolFixture {
protected:
    std::unique_ptr<ServerJoin> join;
    QStringList trace;
    // When each trace entry was written, on traceClock: a delay the station
    // keeps is read from its own steps, not from when a test looked.
    QList<qint64> traceAtMs;
    QElapsedTimer traceClock;
    void noteTrace(const QString& what)
    {
        if (!traceClock.isValid())
            traceClock.start();
        trace << what;
        traceAtMs << traceClock.elapsed();
    }
    QTemporaryDir stickies;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        ASSERT_TRUE(stickies.isValid());
        ShellState& shell = client->shell;
        shell.ClientVersion = GetVers();
        shell.ComputerName = GetPCName();
        shell.StickyPath = stickies.path();
        NetAdapter station;
        station.IPAddress = FakeServer::stationAddress().toString();
        station.AdapterName = u"qevnet0"_s;
        shell.SelectedAdapter = station;
        int number = 0;
        QString text;
        ASSERT_TRUE(client->bindServerSocket(FakeServer::stationAddress().toString(), 5213, true, number, text))
            << text.toStdString();
        client->hooks.discardFirstRequestId();
        MainWindow& main = client->Main();
        main.startStateA();
        main.startStateC();
        main.startStateD();

        join = std::make_unique<ServerJoin>(*client, sender());
        attachServerJoin(*protocol, *join);
        traceHooks();
        boxes.whileOpen = [this](const BoxRequest& b) { noteTrace(u"box "_s + b.title); };
    }

    void TearDown() override
    {
        join.reset();
        ProtocolFixture::TearDown();
    }

    // A fresh client for the next case of a table.
    void restart()
    {
        TearDown();
        trace.clear();
        traceAtMs.clear();
        boxes.shown.clear();
        SetUp();
    }

    void traceHooks()
    {
        JoinHooks& h = join->hooks;
        const auto note = [this](const QString& what) { return [this, what] { noteTrace(what); }; };
        const auto noteOnOff = [this](const QString& what) {
            return [this, what](bool on) { noteTrace(what + (on ? u" on"_s : u" off"_s)); };
        };
        h.setDebugButtonVisible = noteOnOff(u"debug button"_s);
        h.resetEarlierConnection = note(u"reset earlier connection"_s);
        h.enableViewButtons = note(u"view buttons"_s);
        h.ClearRecordData = note(u"ClearRecordData"_s);
        h.enableAutoUpdate = note(u"auto update"_s);
        h.startEditStatusCheck = note(u"edit status check"_s);
        h.startDataLoad = note(u"data load"_s);
        h.setLiveStreamEnabled = noteOnOff(u"live stream"_s);
        h.untickLiveStream = note(u"untick live stream"_s);
        h.closeNotationWindow = note(u"close notation"_s);
        h.closeDvrViewer = note(u"close DVR viewer"_s);
        h.EnableCTLS = note(u"EnableCTLS"_s);
        h.setRecordingsListEnabled = noteOnOff(u"LV"_s);
        h.setRecordEditEnabled = noteOnOff(u"record edit"_s);
        h.setAddNotationEnabled = noteOnOff(u"add notation"_s);
        h.enablePlayerFrame = note(u"player frame"_s);
        h.ShowCurrentView = note(u"ShowCurrentView"_s);
        h.refreshMainLog = note(u"refresh main log"_s);
        h.showNocButton = noteOnOff(u"NOC button"_s);
        h.setAdminReloadCaption = note(u"admin reload caption"_s);
        h.Command13_Click = note(u"ADMIN view"_s);
        client->hooks.DisableCTLS = note(u"DisableCTLS"_s);
    }

    ConnectFormNEW& form() { return join->connectForm(); }
    FrmReqPerm* perm() { return join->permissionWindowIfMade(); }
    QString panel(int n) { return client->Main().StBar1->panelText(n); }

    // Runs `act` once the connect dialog shows (it is modal, so the test acts
    // from inside its loop).
    void whenFormOpens(std::function<void(ConnectFormNEW&)> act)
    {
        auto* poll = new QTimer(client.get());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, client.get(), [this, poll, act] {
            if (join->connectFormIfMade() && form().isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(form());
            }
        });
        poll->start();
    }

    // The user types a name and the server's address and presses CONNECT.
    void typeAndConnect(const QString& name, const QString& address = FakeServer::address().toString())
    {
        whenFormOpens([name, address](ConnectFormNEW& f) {
            f.Text2->setText(name);
            if (f.Option2->isChecked())
                f.Text1->setText(address);
            f.Command1->click();
        });
    }

    // Opens the dialog and returns when it is closed; a join that hangs is
    // cut short after `limitMs` with a failure.
    void openDialog(int limitMs = 20000)
    {
        bool cut = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            cut = true;
            join->closePermissionWindow();
            join->closeConnectForm();
        });
        limit.start(limitMs);
        join->showConnectDialog();
        EXPECT_FALSE(cut) << "the connect dialog was still open after " << limitMs << " ms";
    }

    // The server's side of a join up to the permission request.
    static Script& greetedAndRedirected(FakeServer& server, const QByteArray& name = "Dana")
    {
        return server.script()
            .expect("RD10.213.13.2 " + name + " 661")
            .redirect()
            .expect("QW10.213.13.2 " + name + " 661");
    }

    QStringList boxTitles() const
    {
        QStringList titles;
        for (const BoxRequest& b : boxes.shown)
            titles << b.title + u": "_s + b.text;
        return titles;
    }

    static QString kVersionGreetingPattern() { return u"QEVARINVERSION\\?[0-9A-F]{3}"_s; }
};

} // namespace qev::test
