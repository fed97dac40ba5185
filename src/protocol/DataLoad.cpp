#include "protocol/DataLoad.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/DebugLogLines.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "shell/StandBy.h"

#include <QHostAddress>
#include <QStringList>
#include <QTimer>

#include <array>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QByteArray kRule(59, '-');
const QByteArray kCrLf("\r\n");

// The replies the completion check looks for, in the order it looks, with
// the request that asks for each again and the interval of the tick after.
struct Awaited {
    int index;
    const char* request;
    int nextTickMs;
};
constexpr std::array<Awaited, 9> kAwaited{{
    {0, "REQGLOBALS", 2000},
    {1, "REQTEAMLST", 2000},
    {2, "UPDATEREQLPOL", 1500},
    {3, "REQHOTKEYS", 2000},
    {4, "REQCATLST", 1500},
    {5, "REQMRF", 2000},
    {6, "NeedCaseNumber", 1500},
    {9, "REQLOG", 1500},
    {11, "REQTXTPREFS", 1500},
}};

// Box texts put their lines together with CR LF.
QString lines(const QStringList& parts)
{
    return parts.join(u"\r\n"_s);
}

bool ask(const std::function<bool()>& hook)
{
    return hook && hook();
}

} // namespace

DataLoad::DataLoad(Client& client, ServerProtocol& protocol, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
{
    connect(&GetGlobalParmsTIM, &VbTimer::fired, this, &DataLoad::GetGlobalParmsTIM_Timer);
    // Before the watchdog's box: the load must not ask on, nor time out
    // later, while the user reads that the link is gone.
    connect(&client_, &Client::linkLost, this, &DataLoad::stop);
}

DataLoad::~DataLoad()
{
    if (join_) {
        join_->startDataLoad = nullptr;
        join_->stopDataLoad = nullptr;
    }
}

void DataLoad::attach(JoinHooks& join)
{
    join_ = &join;
    join.startDataLoad = [this] { start(); };
    join.stopDataLoad = [this] { stop(); };
}

void DataLoad::start()
{
    GetGlobalParmsTIM.setEnabled(true);
}

void DataLoad::stop()
{
    ++stops_;
    GetGlobalParmsTIM.setEnabled(false);
    closeStandBy();
}

bool DataLoad::linkUp() const
{
    return client_.shell.IsConnected && client_.StatCheck();
}

void DataLoad::closeStandBy()
{
    if (client_.shell.StandByShown)
        if (StandBy* window = client_.standBy())
            window->close();
}

void DataLoad::restartTimer(int intervalMs)
{
    GetGlobalParmsTIM.setEnabled(false);
    GetGlobalParmsTIM.setInterval(intervalMs);
    GetGlobalParmsTIM.setEnabled(true);
}

bool DataLoad::send(const QByteArray& keyword, bool logged)
{
    return protocol_.sender.sendRequest(keyword, logged ? RequestLine::SendSpaced : RequestLine::None);
}

void DataLoad::log(const QByteArray& record)
{
    logOrBeep(client_.debugLog, client_.boxes(), record);
}

void DataLoad::logFramed(const QByteArray& text)
{
    log(kRule + kCrLf + text + kCrLf + kRule);
}

void DataLoad::logFramedNote(const QByteArray& note)
{
    logFramed(NoteLine(note));
}

void DataLoad::GetGlobalParmsTIM_Timer()
{
    if (client_.hasEnded()) {
        GetGlobalParmsTIM.setEnabled(false);
        return;
    }
    ShellState& shell = client_.shell;
    ProtocolState& state = protocol_.state;
    int& step = shell.GlobParmsTimInteger;
    // The link went while no one was watching it (the watchdog is paused
    // while a recording is fetched): nothing can answer any more.
    if (!linkUp()) {
        stop();
        return;
    }
    const int stops = stops_;
    // A message handled while the step lets events run may have ended the
    // client, taken the station's access away or lost the link.
    const auto goesOn = [this, stops] { return !client_.hasEnded() && stops_ == stops; };

    logFramed("Get Public Parms TIMER Firing.  GlobParmsTimInteger = " + QByteArray::number(step));
    if (shell.StandByShown) {
        if (StandBy* window = client_.standBy())
            window->SetTicker(step);
        doEvents();
        if (!goesOn())
            return;
    }
    if (step == 0) {
        state.LoadParms.fill(false);
        LEC = 0;
    }

    const auto pause = [&goesOn] {
        doEvents();
        return goesOn();
    };
    if (step == 0) {
        step = 1;
        send("REQGLOBALS", true);
        client_.Main().menus.mnuUDPrep->setVisible(!shell.ServerFound);
        if (pause())
            restartTimer(500);
    } else if (step == 1) {
        step = 2;
        send("REQTEAMLST", true);
        if (pause())
            restartTimer(1000);
    } else if (step == 2) {
        step = 3;
        if (ask(hooks.usesProofOfLife))
            send("UPDATEREQLPOL", true);
        if (pause())
            restartTimer(500);
    } else if (step == 3) {
        step = 4;
        send("REQHOTKEYS", true);
        if (pause())
            restartTimer(500);
    } else if (step == 4) {
        step = 5;
        send("REQCATLST", true);
        if (pause())
            restartTimer(500);
    } else if (step == 5) {
        step = 6;
        restartTimer(1000);
        send("REQMRF", true);
        pause();
    } else if (step == 6) {
        step = 7;
        if (!shell.CaseNumber.isEmpty()) {
            log(NoteLine(" Skipping [NeedCaseNumber] request. Already obtained: " + cp1252::encode(shell.CaseNumber)));
            state.LoadParms[6] = true;
            if (pause())
                restartTimer(100);
        } else {
            send("NeedCaseNumber", true);
            if (pause())
                restartTimer(500);
        }
    } else if (step == 7) {
        GetGlobalParmsTIM.setEnabled(false);
        GetGlobalParmsTIM.setInterval(500);
        log(NoteLine(QByteArray(" UDPR_Data.UDPREP_Running = ") + (ask(hooks.repeaterRunning) ? "True" : "False")));
        if (hooks.startRepeater && hooks.startRepeater(state.UseRepeater)) {
            const QHostAddress remote = client_.WS1.peerAddress();
            log(NoteLine(" UDPR.StartService (WS1.RemoteHostIP) = "
                         + (remote.isNull() ? QByteArray() : remote.toString().toLatin1())));
        }
        if (!goesOn())
            return;
        step = 8;
        GetGlobalParmsTIM.setEnabled(true);
    } else if (step == 8) {
        GetGlobalParmsTIM.setEnabled(false);
        GetGlobalParmsTIM.setInterval(300);
        send("DEADLINEUP", true);
        step = 9;
        GetGlobalParmsTIM.setEnabled(true);
    } else if (step == 9) {
        GetGlobalParmsTIM.setEnabled(false);
        GetGlobalParmsTIM.setInterval(1000);
        send("REQLOG", true);
        step = 11;
        GetGlobalParmsTIM.setEnabled(true);
    } else if (step == 11) {
        logFramedNote(" GlobParmsTimInteger = 10. Requesting TxTCol.dat");
        send("REQTXTPREFS", false);
        state.InUpSyncDone = false;
        InUpSyncTicks = 0;
        step = 12;
        restartTimer(500);
    } else if (step == 12) {
        logFramedNote(" GlobParmsTimInteger = 10. Requesting Intel Upload Folder SYNC (SyncInUpFldr)");
        send("SyncInUpFldr", false);
        step = 13;
        restartTimer(1000);
    } else if (!state.InUpSyncDone) {
        // The server answers in order: while a transfer asked for before
        // (the Main Log) still arrives, "SyncComplete" waits behind it and
        // the tick is no time the server could have answered in.
        if (!state.answerClock.transferArriving() && ++InUpSyncTicks > 30)
            syncTimedOut();
    } else if (step == 13) {
        if (ClearToEnd())
            completed();
        else if (goesOn() && ++LEC > 10)
            failed();
    }
}

void DataLoad::syncTimedOut()
{
    // Set before the box: the box lets events run, and a tick that came
    // meanwhile must find the wait over.
    client_.shell.GlobParmsTimInteger = 13;
    protocol_.state.InUpSyncDone = true;
    client_.boxes().show(u"Time Out"_s,
                         u"A Timeout occurred while attempting to sync the Intel Upload Data folder from the VORN "
                         u"Tessivane Server.  You may not have access to all the uploaded data files."_s,
                         BoxIcon::Information);
}

bool DataLoad::ClearToEnd()
{
    client_.shell.GlobParmsTimInteger = 11;
    if (!client_.shell.IsConnected)
        return true;
    logFramed("Get Public Parms TIMER Firing.  Entering ClearToEnd Function. LEC = " + QByteArray::number(LEC));

    for (const Awaited& awaited : kAwaited) {
        if (protocol_.state.LoadParms[size_t(awaited.index)])
            continue;
        if (awaited.index == 5)
            restartTimer(awaited.nextTickMs);
        const bool sent = protocol_.sender.sendRequest(awaited.request, RequestLine::ResendSpaced);
        if (!sent && !linkUp()) {
            // The link went under the load: the watchdog tells the user.
            stop();
            return false;
        }
        if (!sent) {
            // The write failed under the load: the user is told, and what
            // has arrived is kept as the event's data.
            GetGlobalParmsTIM.setEnabled(false);
            client_.boxes().show(u"Load Errors"_s,
                                 lines({u"There were errors while obtaining data from the VORN Tessivane Server."_s,
                                        u"It is strongly recommended that you close this program and start over."_s}),
                                 BoxIcon::Information);
            return true;
        }
        const int stops = stops_;
        doEvents();
        if (client_.hasEnded() || stops_ != stops)
            return false;
        if (awaited.index != 5)
            restartTimer(awaited.nextTickMs);
        return false;
    }
    return true;
}

void DataLoad::completed()
{
    GetGlobalParmsTIM.setEnabled(false);
    logFramedNote(" Global Parameters Function Completed Successfully. ClearToEnd = True");
    closeStandBy();
    // After the tick, not inside it: what it sends waits for its answers.
    if (hooks.completed)
        QTimer::singleShot(0, this, [this] {
            if (!client_.hasEnded() && hooks.completed)
                hooks.completed();
        });
}

void DataLoad::failed()
{
    GetGlobalParmsTIM.setEnabled(false);
    client_.shell.IsConnected = false;
    client_.boxes().show(u"Load Error"_s,
                         lines({u"Failed to obtain event data from VORN Tessivane Server."_s,
                                u"Please close the program and try again."_s, QString(),
                                u"Check the VORN Tessivane PC's firewall to be sure the"_s,
                                u"program \"Dostrel.exe\" has a public and private"_s,
                                u"permission exception set."_s}),
                         BoxIcon::Exclamation);
    // Not connected any more, so the way out asks no question.
    client_.closeMain();
}

} // namespace qev
