#include "audio/ServerVoiceChat.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/ProcessControl.h"
#include "shell/ServerLink.h"

#include <QCheckBox>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace qev {

AutomationClass serverVoiceChatClass()
{
    return {u"Vantrel"_s, u"vorn.Qevarin.Vantrel"_s, u"/Vantrel"_s, u"vorn.Qevarin.Vantrel"_s};
}

ServerVoiceChat::ServerVoiceChat(Client& client, ServerLink& sender, FeatureState& state, QCheckBox& Check4,
                                 QObject* parent)
    : QObject(parent), client_(client), sender_(sender), state_(state), Check4_(Check4)
{
    connect(&SendVCCancleTIM, &VbTimer::fired, this, [this] {
        SendVCCancleTIM.setEnabled(false);
        sender_.SocSND("VCRCancled");
    });
}

ServerVoiceChat::~ServerVoiceChat()
{
    releaseEngine();
    delete waiting_.data();
}

ProcessControl& ServerVoiceChat::processes()
{
    if (processes_)
        return *processes_;
    if (!systemProcesses_)
        systemProcesses_ = std::make_unique<ProcFsProcessControl>(client_.boxes());
    return *systemProcesses_;
}

void ServerVoiceChat::killEngines()
{
    processes().KillProcessByName(engineClass.program + u".exe"_s, true);
}

void ServerVoiceChat::releaseEngine()
{
    AutomationObject::release(engine_);
}

void ServerVoiceChat::askServerOperator()
{
    sender_.SocSNDLogged("REQVC" + sender_.GetReqID());
    if (!liveWindow(waiting_)) {
        waiting_ = new WaitingFORM(&client_.Main());
        waiting_->cancelled = [this] { SendVCCancleTIM.setEnabled(true); };
        waiting_->unloaded = [this] { state_.WaitingForVC = false; };
        state_.WaitingForVC = true;
    }
    waiting_->show();
    waiting_->raise();
}

void ServerVoiceChat::WaitingFORM_Denied()
{
    if (waiting_)
        waiting_->Denied();
}

void ServerVoiceChat::unloadWaitingFORM()
{
    if (waiting_)
        waiting_->close();
}

bool ServerVoiceChat::beginStart()
{
    // A chat that is up stays up: a request the user repeats while it runs
    // may still be accepted, and a start would end the running engine.
    if (state_.VC.starting || state_.VC.wOPEN || client_.hasEnded())
        return false;
    state_.VC.starting = true;
    closeAsked_ = false;
    return true;
}

void ServerVoiceChat::StartVC()
{
    if (!beginStart())
        return;
    const auto done = qScopeGuard([this] { state_.VC.starting = false; });
    runStart();
}

void ServerVoiceChat::StartAcceptedVC()
{
    // The window goes also when a chat is up or starting, which stays.
    const bool starts = beginStart();
    unloadWaitingFORM();
    if (!starts)
        return;
    const auto done = qScopeGuard([this] { state_.VC.starting = false; });
    doEvents();
    runStart();
}

void ServerVoiceChat::runStart()
{
    // Closed before anything started: the server hears so, as from a chat
    // whose program closed.
    if (closeAsked_) {
        if (!client_.hasEnded())
            MZVC_ZVCUnloaded();
        return;
    }
    if (client_.hasEnded())
        return;
    releaseEngine();
    killEngines();
    // Unticking the box ends the live stream player through its own handling.
    if (Check4_.isChecked())
        Check4_.setChecked(false);
    AutomationObject::Error error;
    engine_ = AutomationObject::create(engineClass, host, error,
                                       [this] { return client_.hasEnded() || closeAsked_; });
    if (!engine_)
        return closeAsked_ && !client_.hasEnded() ? MZVC_ZVCUnloaded() : failedStart(error);
    AutomationObject& engine = *engine_;
    engine.on(u"SendSSTXing"_s, [this](const QVariantList&) { sender_.SocSND("SSTxing"); });
    engine.on(u"SendSSRXing"_s, [this](const QVariantList&) { sender_.SocSND("SSRxing"); });
    engine.on(u"SuccessfulLoad"_s, [this](const QVariantList&) { state_.VC.wOPEN = true; });
    engine.on(u"ZVCUnloaded"_s, [this](const QVariantList&) { MZVC_ZVCUnloaded(); });
    // A program that ends with no report of its own frees the chat all the same.
    engine.onEnded([this] { MZVC_ZVCUnloaded(); });

    const QString serverAddress = client_.WS1.peerAddress().toString();
    if (!engine.setProperty(u"UseIP"_s, serverAddress) || !engine.property(u"UseIP"_s))
        return failedStart(engine.lastError());
    const ShellState& shell = client_.shell;
    const QString own = shell.SelectedAdapter ? shell.SelectedAdapter->IPAddress : QString();
    if (!engine_ || !engine_->call(u"StartLocal"_s, {own}))
        return failedStart(engine_ ? engine_->lastError() : AutomationObject::Error{AutomationObject::kCallFailed, u"The engine closed"_s});
    state_.VC.wOPEN = true;
    if (closeAsked_)
        MZVC_ZVCUnloaded();
}

void ServerVoiceChat::CloseVC()
{
    // The server closes the chat, or records, while its program starts: the
    // start stops and the chat ends as it would have once up.
    if (state_.VC.starting) {
        closeAsked_ = true;
        return;
    }
    engineCall(u"CloseVC"_s);
}

void ServerVoiceChat::failedStart(const AutomationObject::Error& error)
{
    // The program may be up by now: it goes with the failure, so no window
    // of it stays behind.
    releaseEngine();
    killEngines();
    // A load report during the start counted the chat as up; it is not.
    state_.VC.wOPEN = false;
    if (client_.hasEnded())
        return;
    // The server asked for this chat, and its operator would otherwise stay
    // in it: it hears the chat closed, as from a program that closed, before
    // the user reads the box.
    sender_.SocSND("VCClosedUp");
    client_.boxes().show(u"Failed"_s,
                         u"Failed to start Voice Chat!"_s + u"\r\n"_s + u"Error# "_s + QString::number(error.number)
                             + u" - "_s + error.text,
                         BoxIcon::Critical);
}

void ServerVoiceChat::endStart()
{
    if (!state_.VC.starting)
        return;
    releaseEngine();
    killEngines();
    state_.VC.wOPEN = false;
}

void ServerVoiceChat::MZVC_ZVCUnloaded()
{
    releaseEngine();
    killEngines();
    sender_.SocSND("VCClosedUp");
    state_.VC.wOPEN = false;
}

void ServerVoiceChat::engineCall(const QString& member)
{
    if (engine_ && engine_->call(member))
        return;
    // Its process is gone or hangs: the chat is over, and the server is told
    // as the engine's closing report would have told it.
    MZVC_ZVCUnloaded();
}

void ServerVoiceChat::SetRemoteTx()
{
    engineCall(u"SetRemoteTx"_s);
}

void ServerVoiceChat::SetRemoteRx()
{
    engineCall(u"SetRemoteRx"_s);
}

} // namespace qev

#include "moc_ServerVoiceChat.cpp"
