#include "shell/Shutdown.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "shell/AboutBox.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/NetworkSelector.h"
#include "shell/ProcessControl.h"
#include "shell/ReceivedFiles.h"
#include "shell/ServerLink.h"
#include "shell/StandBy.h"
#include "shell/TimerHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kDvrFile = u"/DVRIP.dat"_s;

// Every step of the way out ignores its own failure: the next step still runs.
template <typename Step>
void ignoringErrors(Step&& step)
{
    try {
        step();
    } catch (...) {
    }
}

void runHook(const std::function<void()>& hook)
{
    if (hook)
        ignoringErrors(hook);
}

// The first item of a file as a file item read gives it.
std::optional<QByteArray> firstItem(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt; // nothing to read: an error, like reading past the end
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    if (i < bytes.size() && bytes[i] == '"') {
        const qsizetype close = bytes.indexOf('"', i + 1);
        return bytes.mid(i + 1, close < 0 ? -1 : close - i - 1);
    }
    qsizetype end = i;
    while (end < bytes.size() && bytes[end] != ',' && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    return bytes.mid(i, end - i).trimmed();
}

} // namespace

QString DefaultDVRIP()
{
    return u"192.168.0.250"_s;
}

QString GetGoodPath(const QString& appDataPath)
{
    QFile file(appDataPath + kDvrFile);
    if (!file.open(QIODevice::ReadOnly))
        return DefaultDVRIP();
    const std::optional<QByteArray> item = firstItem(file.readAll());
    if (!item)
        return DefaultDVRIP();
    return cp1252::decode(*item);
}

bool SaveDVRIPFile(const QString& appDataPath, const QString& address)
{
    return ReplaceFileWhole(appDataPath + kDvrFile, cp1252::encode(address) + "\r\n");
}

void DeleteWorkFiles(const QString& appDataPath, const QString& intelUploadPath, const QString& textDataPath)
{
    for (const QString& folder : {appDataPath, intelUploadPath, textDataPath}) {
        if (folder.isEmpty())
            continue;
        ignoringErrors([&] {
            const QDir dir(folder);
            for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                QFile::remove(entry.filePath());
        });
    }
}

Shutdown::Shutdown(Client& client)
    : client_(client)
{
}

Shutdown::~Shutdown() = default;

const QStringList& Shutdown::windowOrder()
{
    static const QStringList order{
        u"frmAbout"_s,      u"ConnectFormNEW"_s,     u"AddNote"_s,         u"FrmReqPerm"_s,
        u"FullViewFRM"_s,   u"DataEntryForm"_s,      u"RCEV"_s,            u"RecView"_s,
        u"SaveWarning"_s,   u"NewWindow"_s,          u"StickyEditor"_s,    u"SNOrganizer"_s,
        u"ImportNotes"_s,   u"NoteMOD"_s,            u"MembersAssignments"_s, u"UDPloc"_s,
        u"ATTSaveForm"_s,   u"AttachDESC"_s,         u"AttachFORM"_s,      u"AttCopySave"_s,
        u"AddPersonTypeForm"_s, u"StandBy"_s,        u"DVRMain"_s,         u"GENERALALERTfrm"_s,
        u"EMERGENCYALERTfrm"_s,
        // The report windows close last: a way out taken while the modal
        // notation report is open (a refusal from the server, a failed load)
        // would otherwise leave it on the screen, waiting for its user.
        u"HKReportFRM"_s,   u"NoteRepGenFORM"_s,
    };
    return order;
}

ProcessControl& Shutdown::processes()
{
    if (processes_)
        return *processes_;
    // Made on first use: the client's seams are not there yet while it builds this object.
    if (!systemProcesses_)
        systemProcesses_ = std::make_unique<ProcFsProcessControl>(client_.boxes());
    return *systemProcesses_;
}

bool Shutdown::run()
{
    if (client_.ended_)
        return true;
    if (client_.shuttingDown_) {
        askAgain();
        return false;
    }
    client_.shuttingDown_ = true;

    closeRequest();
    for (;;) {
        askedAgain_ = false;
        if (confirmed())
            break;
        // The question is a wait: the server's refusal or a failed load may
        // have asked for the way out meanwhile. That request goes on as it
        // would have gone alone: the refused station is no longer connected,
        // so it is not asked again.
        if (!askedAgain_) {
            client_.shuttingDown_ = false;
            return false;
        }
    }
    return finishWhenHeldWorkEnds();
}

bool Shutdown::finishWhenHeldWorkEnds()
{
    if (client_.ended_)
        return true;
    // A save or an add under way ends first, as the user's close of its
    // window or Cancel would end it, while the link is still up; its files
    // are still in the work folder until then. Each is asked again once the
    // one before has ended.
    for (const auto* hold : {&hooks.holdForSaves, &hooks.holdForAdds, &hooks.holdForUploads}) {
        bool held = false;
        if (*hold)
            ignoringErrors([&] {
                held = (*hold)([this] {
                    QMetaObject::invokeMethod(&client_, [this] { finishWhenHeldWorkEnds(); }, Qt::QueuedConnection);
                });
            });
        if (held)
            return false;
    }
    finish();
    return true;
}

void Shutdown::finish()
{
    if (client_.ended_)
        return;
    closeSteps();
    client_.ended_ = true;
    Q_EMIT client_.ended();
}

void Shutdown::endBeforeOwning()
{
    if (client_.ended_)
        return;
    client_.shuttingDown_ = true;
    stopClientTimers();
    client_.linkClosedByWayOut_ = true;
    ignoringErrors([&] { client_.WS1.abort(); });
    closeWindows();
    client_.workClaim_.release();
    client_.ended_ = true;
    Q_EMIT client_.ended();
}

void Shutdown::stopClientTimers()
{
    for (VbTimer* t : {&client_.StatusTIM, &client_.SplashTim, &client_.UPDTIM1, &client_.HuntTIM})
        t->setEnabled(false);
    if (TimerHost* tf = client_.tf_.get())
        for (VbTimer* t : {&tf->CreateFolderTIM, &tf->InitStartTIM, &tf->mp3SafetyTimer, &tf->PlayerRefreshTIM,
                           &tf->TxtButtonTIM})
            t->setEnabled(false);
}

void Shutdown::sendPeerClosed()
{
    if (link)
        ignoringErrors([&] { link->SocSND("qevqevcom|7|" + cp1252::encode(stationChat->ChatPeerIP())); });
    ignoringErrors([&] { stationChat->CloseZVC(); });
}

void Shutdown::closeRequest()
{
    if (!stationChat || !stationChat->isOpen())
        return;
    sendPeerClosed();
    // Bounded: an engine that never reports would otherwise hold the client
    // open for good. Ending it here also keeps its process from outliving us.
    if (!waitUntil([this] { return !stationChat->isOpen(); }, stationChatCloseLimitMs))
        ignoringErrors([&] { stationChat->endEngine(); });
}

bool Shutdown::confirmed()
{
    if (!client_.StatCheck() || !client_.shell.IsConnected)
        return unsentTextMayGo();
    const BoxAnswer answer = client_.boxes().show(
        u"Disconnect from Server"_s,
        u"You are still connected to the VORN Tessivane Server."_s + u"\r\n"_s + u"Are you sure you want to exit?"_s,
        BoxIcon::None, BoxButtons::YesNo);
    return answer == BoxAnswer::Yes;
}

// Without a link the way out asks nothing, yet a message or notation the
// station kept for sending again is lost with the program: the user is
// warned and may stay to copy it.
bool Shutdown::unsentTextMayGo()
{
    QStringList places;
    if (hooks.unsentText)
        ignoringErrors([&] { places = hooks.unsentText(); });
    if (places.isEmpty())
        return true;
    QString text = u"Text you wrote has not been sent to the VORN Tessivane Server:"_s + u"\r\n"_s;
    for (const QString& place : std::as_const(places))
        text += u"\r\n    "_s + place;
    text += u"\r\n\r\n"_s + u"It is lost when this program closes. Copy it first to keep it."_s + u"\r\n"_s
            + u"Are you sure you want to exit?"_s;
    return client_.boxes().show(u"Unsent Text"_s, text, BoxIcon::Exclamation, BoxButtons::YesNo) == BoxAnswer::Yes;
}

void Shutdown::closeSteps()
{
    // A save whose upload has not all gone yet goes out first: the steps
    // after this one close the link.
    runHook(hooks.finishUploads);

    // From here the way out cannot be turned back. The client's timers would
    // otherwise still act on a half-closed client while a step lets events run
    // (the link watchdog would report the socket this closes as a lost link).
    stopClientTimers();

    const ShellState& shell = client_.shell;

    runHook(hooks.releasePlayer);
    ignoringErrors([&] {
        const QString board = shell.AppDataPath + u"/SB.dat"_s;
        if (!shell.AppDataPath.isEmpty() && QFileInfo::exists(board))
            QFile::remove(board);
    });
    runHook(hooks.closeServerVoiceChat);
    ignoringErrors([&] { processes().KillProcessByName(u"Fennlow.exe"_s, true); });
    ignoringErrors([&] {
        if (client_.main_)
            client_.main_->UnhookMainWindow();
    });

    // The DVR address is the one thing a station keeps between events.
    QString dvrAddress;
    ignoringErrors([&] { dvrAddress = GetGoodPath(shell.AppDataPath); });
    ignoringErrors([&] { DeleteWorkFiles(shell.AppDataPath, shell.IntelUploadPath, shell.TextDataPath); });
    ignoringErrors([&] {
        if (dvrAddress.size() > 1 && !shell.AppDataPath.isEmpty())
            SaveDVRIPFile(shell.AppDataPath, dvrAddress);
    });

    runHook(hooks.stopRepeater);
    if (stationChat)
        ignoringErrors([&] { stationChat->withdrawRequest(); });
    if (stationChat && (stationChat->isOpen() || stationChat->isStarting()))
        sendPeerClosed();
    // An engine still starting would come up with no client behind it; the
    // start, once it finds the client ended, stops.
    if (stationChat && stationChat->isStarting())
        ignoringErrors([&] { stationChat->endEngine(); });
    client_.linkClosedByWayOut_ = true;
    ignoringErrors([&] { client_.WS1.close(); });
    closeWindows();
    // Its files are gone: the next copy may have the folders.
    client_.workClaim_.release();
}

void Shutdown::closeWindows()
{
    for (const QString& name : windowOrder()) {
        ignoringErrors([&] {
            if (name == u"frmAbout"_s) {
                if (client_.about_)
                    client_.about_->close();
            } else if (name == u"StandBy"_s) {
                if (client_.standBy_)
                    client_.standBy_->close();
            } else if (const auto closer = windowClosers.find(name); closer != windowClosers.end() && closer->second) {
                closer->second();
            }
        });
    }
    // Not one of the windows above, but start-up may be waiting in it.
    ignoringErrors([&] {
        if (client_.selector_)
            client_.selector_->close();
    });
    ignoringErrors([&] {
        if (client_.main_)
            client_.main_->hide();
    });
}

} // namespace qev
