#include "shell/ServerJoin.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/ConnectFormNEW.h"
#include "shell/FrmReqPerm.h"
#include "shell/MainWindow.h"
#include "shell/ServerLink.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString crlf = u"\r\n"_s;

template <typename F, typename... Args>
void run(const F& hook, Args... args)
{
    if (hook)
        hook(args...);
}

} // namespace

ServerJoin::ServerJoin(Client& client, ServerLink& link, QObject* parent)
    : QObject(parent)
    , client_(client)
    , link_(link)
{
    connect(&ReqDatTim, &VbTimer::fired, this, &ServerJoin::ReqDatTim_Timer);
    connect(&WasDeniedTIM, &VbTimer::fired, this, &ServerJoin::WasDeniedTIM_Timer);
    connect(&client_, &Client::ended, this, &ServerJoin::stopTimers);
    client_.hooks.showConnectDialog = [this] { showConnectDialog(); };
    client_.closing.windowClosers[u"ConnectFormNEW"_s] = [this] { closeConnectForm(); };
    client_.closing.windowClosers[u"FrmReqPerm"_s] = [this] { closePermissionWindow(); };
}

ServerJoin::~ServerJoin()
{
    client_.hooks.showConnectDialog = nullptr;
    client_.closing.windowClosers.erase(u"ConnectFormNEW"_s);
    client_.closing.windowClosers.erase(u"FrmReqPerm"_s);
    delete form_.data();
    delete perm_.data();
}

ConnectFormNEW& ServerJoin::connectForm()
{
    if (!form_)
        form_ = new ConnectFormNEW(*this, &client_.Main());
    return *form_;
}

FrmReqPerm& ServerJoin::permissionWindow()
{
    if (!perm_)
        perm_ = new FrmReqPerm(*this, &client_.Main());
    return *perm_;
}

ConnectFormNEW* ServerJoin::connectFormIfMade() const
{
    return form_.data();
}

FrmReqPerm* ServerJoin::permissionWindowIfMade() const
{
    return perm_.data();
}

void ServerJoin::showConnectDialog()
{
    ConnectFormNEW& form = connectForm();
    if (form.isVisible())
        return;
    if (!form.isLoaded())
        form.load();
    execModal(form);
}

void ServerJoin::showPermissionWindow()
{
    FrmReqPerm& perm = permissionWindow();
    if (perm.isVisible())
        return;
    // Shown before the request goes out: an answer that comes while the
    // request is still being sent must find the window open, or the first
    // answer would leave both connection windows standing.
    perm.setWindowModality(Qt::ApplicationModal);
    perm.show();
    perm.load();
    if (perm.isVisible())
        execModal(perm);
}

void ServerJoin::closeConnectForm()
{
    if (form_ && form_->isLoaded())
        form_->unload();
}

void ServerJoin::closePermissionWindow()
{
    if (perm_)
        perm_->unload();
}

void ServerJoin::stopTimers()
{
    ReqDatTim.setEnabled(false);
    WasDeniedTIM.setEnabled(false);
    closePermissionWindow();
    closeConnectForm();
}

void ServerJoin::Redirect(int port)
{
    ConnectFormNEW& form = connectForm();
    // A redirect that arrives after the dialog was closed still reconnects,
    // with the dialog loaded but not shown.
    if (!form.isLoaded())
        form.load();
    form.Redirect(port);
}

void ServerJoin::ReqDatTim_Timer()
{
    ReqDatTim.setEnabled(false);
    if (client_.StatCheck())
        link_.sendRequest("DATAREQ");
}

void ServerJoin::WasDeniedTIM_Timer()
{
    WasDeniedTIM.setEnabled(false);
    run(hooks.refreshMainLog);
}

void ServerJoin::setSeventeenMenus(bool enabled)
{
    const MainMenus& m = client_.Main().menus;
    for (QAction* a : {m.mnuSave, m.mnuPrint, m.mnuSaveNPP, m.mnuPrintNPP, m.mnuSaveADMIN, m.mnuSaveNOCcopy,
                       m.mnuPrintADMIN, m.mnuPrintNOC, m.mnuDVR, m.mnuLDV, m.mnuDVRLI, m.mnuIUF, m.mnuVIUL, m.mnuTN,
                       m.mnuHKG, m.mnuNe, m.mnuFSV})
        a->setEnabled(enabled);
}

void ServerJoin::maximiseMain()
{
    MainWindow& main = client_.Main();
    if (!main.isMaximized())
        main.showMaximized();
}

void ServerJoin::firstApplication(int level)
{
    run(hooks.ClearRecordData);
    run(hooks.enableAutoUpdate);
    closePermissionWindow();
    closeConnectForm();
    run(hooks.startEditStatusCheck);
    if (level >= 2) {
        client_.showStandBy();
        run(hooks.startDataLoad);
    }
}

void ServerJoin::grantAfterDenial()
{
    if (!WasDenied)
        return;
    WasDenied = false;
    run(hooks.startDataLoad);
    WasDeniedTIM.setEnabled(true);
}

void ServerJoin::ApplyAccessLevel(bool showMessage)
{
    ShellState& shell = client_.shell;
    if (!shell.AccessInitDone) {
        // Waits inside this handler: the version answer is dispatched while
        // it runs, and so may be other messages.
        const bool permissionShown = perm_ && perm_->isVisible();
        handshaking_ = true;
        const AnswerWait answer = link_.versionHandshake();
        handshaking_ = false;
        if (answer == AnswerWait::Ended)
            return;
        if (answer == AnswerWait::LinkLost) {
            // The level was never applied. The permission window gone
            // meanwhile is the user's Cancel, which closed the link itself
            // and has said all there is to say.
            shell.AccessLevel = 0;
            // Told already when the station no longer counts as connected:
            // the permission wait saw the link go before this answer ran.
            if (shell.IsConnected && (!permissionShown || (perm_ && perm_->isVisible())))
                handshakeLinkLost();
            return;
        }
        if (answer != AnswerWait::Answered) {
            versionHandshakeFailed();
            return;
        }
    }

    const MainMenus& menus = client_.Main().menus;
    menus.mnuUDPrep->setVisible(!shell.ServerFound);

    const int level = shell.AccessLevel;
    const bool first = !shell.AccessInitDone && perm_ && perm_->isVisible();
    const auto box = [this](const QString& second) {
        client_.boxes().show(u"Access Info"_s,
                             (second == u"Permissions Set to No Access."_s ? u"Access Denied."_s
                                                                             : u"Access Updated."_s)
                                 + crlf + second,
                             BoxIcon::Information);
    };
    // The boxes and the waits run the server's messages: a refusal among
    // them ends the client, and nothing is left to apply the level to. A
    // later level change waits for this one (the dispatcher queues it).
    // "TERMINATE" or a lost socket meanwhile ends the link's story: the
    // level's remaining steps would turn controls, the link watchdog and
    // the data load back on for a link that is gone.
    const bool linkWasUp = shell.AccessInitDone;
    const auto ended = [this, linkWasUp] { return client_.hasEnded() || (linkWasUp && !client_.StatCheck()); };

    switch (level) {
    case 1:
        // Nothing of the event may load at no access: the load stops where
        // it stands (a later grant resumes it) and its stand-by window goes.
        run(hooks.stopDataLoad);
        if (first)
            firstApplication(level);
        doEvents();
        if (ended())
            return;
        WasDenied = true;
        run(hooks.setLiveStreamEnabled, false);
        shell.AccessInitDone = true;
        client_.setPanel(6, u"Dead Connect"_s);
        client_.setPanel(3, u"Access Denied"_s);
        setSeventeenMenus(false);
        client_.StatusTIM.setEnabled(true);
        run(hooks.closeNotationWindow);
        run(client_.hooks.DisableCTLS);
        run(hooks.untickLiveStream);
        doEvents();
        if (ended())
            return;
        run(hooks.setRecordingsListEnabled, false);
        run(hooks.setLiveStreamEnabled, false);
        run(hooks.setRecordEditEnabled, false);
        run(hooks.closeDvrViewer);
        if (showMessage)
            box(u"Permissions Set to No Access."_s);
        break;
    case 2:
        if (first)
            firstApplication(level);
        if (showMessage)
            box(u"Permissions Set to Partial (View Only)."_s);
        if (ended())
            return;
        run(hooks.setLiveStreamEnabled, true);
        shell.AccessInitDone = true;
        run(hooks.EnableCTLS);
        client_.StatusTIM.setEnabled(true);
        client_.setPanel(6, u"Connected"_s);
        client_.setPanel(3, u"View Only"_s);
        menus.mnuSave->setEnabled(true);
        menus.mnuPrint->setEnabled(true);
        run(hooks.setAddNotationEnabled, false);
        menus.mnuTeamAtt->setEnabled(false);
        menus.mnuStamp->setEnabled(false);
        setSeventeenMenus(true);
        run(hooks.closeNotationWindow);
        maximiseMain();
        run(hooks.EnableCTLS);
        client_.setPanel(3, u"View Only"_s);
        run(hooks.ShowCurrentView);
        run(hooks.setRecordingsListEnabled, true);
        run(hooks.enablePlayerFrame);
        run(hooks.setRecordEditEnabled, false);
        grantAfterDenial();
        break;
    case 3:
        if (first)
            firstApplication(level);
        if (showMessage)
            box(u"Permissions Set to Editing Access."_s);
        if (ended())
            return;
        shell.AccessInitDone = true;
        run(hooks.setLiveStreamEnabled, true);
        run(hooks.EnableCTLS);
        run(hooks.setAddNotationEnabled, true);
        menus.mnuTeamAtt->setEnabled(true);
        menus.mnuStamp->setEnabled(true);
        client_.StatusTIM.setEnabled(true);
        client_.setPanel(6, u"Connected"_s);
        client_.setPanel(3, u"Editing Permissions"_s);
        run(hooks.enablePlayerFrame);
        setSeventeenMenus(true);
        maximiseMain();
        run(hooks.ShowCurrentView);
        run(hooks.setRecordingsListEnabled, true);
        run(hooks.setRecordEditEnabled, true);
        grantAfterDenial();
        break;
    case 4:
        link_.SocSND("VCSSTL");
        doEvents();
        if (ended())
            return;
        if (first)
            firstApplication(level);
        shell.AccessInitDone = true;
        run(hooks.setLiveStreamEnabled, true);
        run(hooks.EnableCTLS);
        run(hooks.setAddNotationEnabled, true);
        menus.mnuTeamAtt->setEnabled(true);
        menus.mnuStamp->setEnabled(true);
        client_.StatusTIM.setEnabled(true);
        client_.setPanel(6, u"Connected"_s);
        client_.setPanel(3, u"Full Permissions"_s);
        run(hooks.enablePlayerFrame);
        setSeventeenMenus(true);
        maximiseMain();
        run(hooks.setRecordEditEnabled, true);
        run(hooks.setRecordingsListEnabled, true);
        grantAfterDenial();
        if (showMessage)
            box(u"Permissions Set to Full Access."_s);
        break;
    default:
        break;
    }
}

void ServerJoin::versionHandshakeFailed()
{
    ExitRequested = true;
    closePermissionWindow();
    client_.boxes().show(u"Incompatible Version"_s,
                         u"This Version of the VORN Qevarin Program (v"_s + client_.shell.ClientVersion
                             + u") is not compatible. Please go to our web site ("_s + MakerWebAddress()
                             + u") and download a compatable version."_s,
                         BoxIcon::Information);
    closeConnectForm();
    client_.shell.IsConnected = false;
    client_.WS1.close();
    doEvents();
    client_.closeMain();
}

void ServerJoin::handshakeLinkLost()
{
    // Not the server refusing this version: the join ends as any lost link
    // ends, and the station stays, not connected.
    closePermissionWindow();
    closeConnectForm();
    client_.reportLostLink();
}

void ServerJoin::permissionWaitLinkLost()
{
    closePermissionWindow();
    // A dialog the user closed before the redirect came is put away: the
    // Connect menu opens it afresh.
    if (form_ && form_->isLoaded()) {
        if (form_->isVisible())
            form_->unsetCursor();
        else
            form_->unload();
    }
    client_.reportLostLink();
}

void ServerJoin::KILLDENIED()
{
    closePermissionWindow();
    closeConnectForm();
    client_.shell.IsConnected = false;
    client_.boxes().show(u"Connection Refused"_s,
                         u"Access Denied by VORN Tessivane Operator"_s + QString(17, u' '), BoxIcon::Critical);
    client_.closeMain();
}

void ServerJoin::OLDVER()
{
    client_.boxes().show(u"Outdated Software Version"_s,
                         u"This version (v"_s + client_.shell.ClientVersion
                             + u") of the VORN Qevarin program is outdated and no longer compatable. Please go to the "
                               u"Corvel Technologies web site and download the latest version."_s
                             + crlf + crlf + QString(19, u' ') + MakerWebAddress(),
                         BoxIcon::Exclamation);
    client_.shell.IsConnected = false;
    closePermissionWindow();
    closeConnectForm();
    client_.closeMain();
}

void ServerJoin::TERMINATE()
{
    client_.WS1.close();
    client_.setPanel(3, QString());
    client_.setPanel(4, QString());
    client_.setPanel(5, QString());
    client_.setPanel(6, u"Not Connected"_s);
    client_.boxes().show(u"OffLine"_s, u"You have been forcably kicked off the VORN Tessivane Server."_s,
                         BoxIcon::Critical);
    run(client_.hooks.DisableCTLS);
}

void ServerJoin::openNocView()
{
    run(hooks.showNocButton, true);
    client_.setPanel(3, u"Full Permissions"_s);
    run(hooks.enablePlayerFrame);
    const MainMenus& menus = client_.Main().menus;
    menus.mnuSaveNOCcopy->setVisible(true);
    menus.mnuPrintNOC->setVisible(true);
}

void ServerJoin::closeNocView()
{
    run(hooks.showNocButton, false);
    const MainMenus& menus = client_.Main().menus;
    menus.mnuSaveNOCcopy->setVisible(false);
    menus.mnuPrintNOC->setVisible(false);
    run(hooks.setAdminReloadCaption);
    if (client_.shell.NOCMode)
        run(hooks.Command13_Click);
    run(hooks.ShowCurrentView);
}

} // namespace qev
