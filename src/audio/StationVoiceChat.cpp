#include "audio/StationVoiceChat.h"

#include "audio/RelayMessage.h"
#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/PortCheck.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/ProcessControl.h"
#include "shell/ServerLink.h"

#include <QHostAddress>
#include <QPushButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace qev {

AutomationClass voiceChatEngineClass()
{
    return {u"QEVQEVVC"_s, u"vorn.Qevarin.QEVQEVVC"_s, u"/ZVC_Cls"_s, u"vorn.Qevarin.ZVC_Cls"_s};
}

class StationVoiceChat::ShutdownView final : public StationChat {
public:
    explicit ShutdownView(StationVoiceChat& chat) : chat_(chat) {}
    bool isOpen() const override { return chat_.wOPEN; }
    bool isStarting() const override { return chat_.starting_; }
    QString ChatPeerIP() const override { return chat_.ChatPeerIP; }
    void CloseZVC() override
    {
        if (chat_.zvc_)
            chat_.zvc_->call(u"CloseZVC"_s);
    }
    void endEngine() override
    {
        chat_.releaseEngine();
        chat_.killEngines();
        chat_.wOPEN = false;
    }
    void withdrawRequest() override { chat_.withdrawRequest(); }

private:
    StationVoiceChat& chat_;
};

StationVoiceChat::StationVoiceChat(Client& client, ServerLink& sender, bool& StationListIn,
                                   QPushButton& VoiceChatREQ_Button, QObject* parent)
    : QObject(parent)
    , client_(client)
    , sender_(sender)
    , StationListIn_(StationListIn)
    , button_(VoiceChatREQ_Button)
    , shutdownView_(std::make_unique<ShutdownView>(*this))
{
    connect(&QevChatReqTIM, &VbTimer::fired, this, [this] {
        QevChatReqTIM.setEnabled(false);
        QevChatREQ();
    });
    connect(&QevQevTIM, &VbTimer::fired, this, [this] { QevQevTIM.setEnabled(false); });
    connect(&ListenWatchTIM, &VbTimer::fired, this, [this] {
        ListenWatchTIM.setEnabled(false);
        listenWatchFired();
    });
    engineLinked = [](qint64 enginePid, const QString& peer) {
        constexpr quint16 kFirstVoicePort = 5352, kLastVoicePort = 5365;
        return tcpConnectedWith(enginePid, QHostAddress(peer), kFirstVoicePort, kLastVoicePort);
    };
}

StationChat& StationVoiceChat::forShutdown()
{
    return *shutdownView_;
}

StationVoiceChat::~StationVoiceChat()
{
    releaseEngine();
    delete chooser_.data();
    delete debug_.data();
}

ProcessControl& StationVoiceChat::processes()
{
    if (processes_)
        return *processes_;
    if (!systemProcesses_)
        systemProcesses_ = std::make_unique<ProcFsProcessControl>(client_.boxes());
    return *systemProcesses_;
}

void StationVoiceChat::killEngines()
{
    processes().KillProcessByName(engineClass.program + u".exe"_s, true);
}

void StationVoiceChat::releaseEngine()
{
    AutomationObject::release(zvc_);
}

// ---- asking for a chat -----------------------------------------------------

void StationVoiceChat::VoiceChatREQ_Button_Click()
{
    ShellState& shell = client_.shell;
    if (shell.AccessLevel < 2)
        return;
    if (!client_.StatCheck()) {
        client_.boxes().show(u"No Connection"_s, u"You are not connected to the VORN Tessivane Server."_s,
                             BoxIcon::Exclamation);
        client_.setPanel(6, u"No Connection"_s);
        shell.IsConnected = false;
        return;
    }
    if (!shell.IsConnected)
        return;
    if (shell.CurrentTab == 4) {
        if (askServerOperator)
            askServerOperator();
        return;
    }
    if (shell.CurrentTab != 3 || wOPEN)
        return;

    StationListIn_ = false;
    button_.setEnabled(false);
    client_.Main().setCursor(Qt::WaitCursor);
    sender_.SocSNDLogged("REQSCN" + sender_.GetReqID());
    const bool arrived = waitForStationList();
    client_.Main().unsetCursor();
    if (client_.hasEnded())
        return;
    if (!arrived) {
        client_.boxes().show(u"Try Again"_s, u"Failed to acquire Qevarin Computer List from Server."_s,
                             BoxIcon::Exclamation);
        button_.setEnabled(true);
        return;
    }
    button_.setEnabled(true);
    StationListIn_ = false;
    if (!stations.LoadQevConList(client_.shell.AppDataPath + u"/SLIST.lst"_s)) {
        client_.boxes().show(u"ERROR"_s, u"Failed to read Qevarin Computer List Data File"_s, BoxIcon::Exclamation);
        return;
    }
    if (stations.QevCount >= 2)
        showChooser();
    else
        client_.boxes().show(u"No one to Chat with..."_s,
                             u"You are the only Qevarin PC currently logged into this Event."_s, BoxIcon::Exclamation);
}

bool StationVoiceChat::waitForStationList()
{
    QevQevTIM.setEnabled(true);
    // The timer ends the wait; the limit beside it only guards against a
    // timer another wait turned off.
    waitUntil([this] { return !QevQevTIM.enabled() || StationListIn_ || client_.hasEnded(); },
              QevQevTIM.interval() + 1000);
    return StationListIn_;
}

void StationVoiceChat::showChooser()
{
    // Showing it again while it is open does not fill it again.
    if (!liveWindow(chooser_)) {
        chooser_ = new QevConversation_FRM(stations, client_.localAddress(), &client_.Main());
        chooser_->picked = [this](const QString& address, const std::optional<QString>& name) {
            // The peer of a chat that is up or starting stays its peer.
            if (busy())
                return;
            ChatPeerIP = address;
            if (name)
                ChatPeerName = *name;
            // The request goes to this station even when another station's
            // request, arriving before the timer, makes that one the peer.
            askedPeer_ = ChatPeerIP;
            askedPeerName_ = ChatPeerName;
            askSent_ = false;
            QevChatReqTIM.setEnabled(true);
        };
    }
    chooser_->show();
    chooser_->raise();
}

void StationVoiceChat::QevChatREQ()
{
    if (askedPeer_.isEmpty())
        return;
    if (!sender_.SocSND(RelayMessage::make(1, askedPeer_))) {
        askedPeer_.clear();
        askedPeerName_.clear();
        const SendFailure& failure = sender_.lastFailure();
        client_.boxes().show(u"QevChatREQ Failed"_s,
                             u"Failure in QevChatREQ Sub!"_s + u"\r\n"_s + u"Error# "_s + QString::number(failure.number)
                                 + u" - "_s + failure.description,
                             BoxIcon::Critical);
        return;
    }
    askSent_ = true;
}

void StationVoiceChat::sendRelay(int code, std::optional<int> port)
{
    sender_.SocSND(RelayMessage::make(code, ChatPeerIP, port));
}

// ---- relay messages --------------------------------------------------------

void StationVoiceChat::QevQevDataArrival(const QByteArray& message)
{
    if (DebugWindowOpen())
        debug_->DebugDATA(cp1252::decode(message), true, false);
    // Fields the server left out, or a code no station sends, are no message.
    const std::optional<RelayMessage> relay = RelayMessage::parse(message);
    if (!relay)
        return;
    const bool fromPeer = relay->address == ChatPeerIP;
    switch (relay->code) {
    case 1:
        requestArrived(*relay);
        return;
    case 2:
    case 3: {
        // The station asked is named even when another station's request
        // has made that one the peer since.
        QString name = ChatPeerName;
        if (relay->address == askedPeer_) {
            name = askedPeerName_;
            askedPeer_.clear();
            askedPeerName_.clear();
        }
        // A late answer from the station this one is talking to: the chat
        // with it is what the user asked for.
        if (chatWith(relay->address))
            return;
        client_.boxes().show(u"Connection Rejected"_s,
                             name
                                 + (relay->code == 2 ? u" is currently in a Voice Chat with another User."_s
                                                     : u" refused connection."_s),
                             BoxIcon::Information);
        return;
    }
    case 4:
        acceptanceArrived(relay->address);
        return;
    }
    // The station the user is being asked about gives its request up.
    if (relay->code == 7)
        if (const auto question = questionsOpen_.find(relay->address); question != questionsOpen_.end())
            question->second = true;
    // Only what comes once the request went out answers it: a close report
    // of an earlier chat with that station may still be on its way.
    if (relay->code == 7 && askSent_ && relay->address == askedPeer_ && !chatWith(relay->address))
        return askedStationClosed(relay->address);
    // Reports about a running chat count from its peer only.
    if (!fromPeer)
        return;
    // The peer closes while this station's engine starts: the start stops,
    // and the chat ends as it would have once up.
    if (starting_) {
        if (relay->code == 7)
            peerClosed_ = true;
        return;
    }
    if (!wOPEN)
        return;
    switch (relay->code) {
    case 5:
        engineCall(u"SetRx"_s);
        break;
    case 6:
        engineCall(u"SetTx"_s);
        break;
    case 7:
        engineCall(u"CloseZVC"_s);
        break;
    case 8:
        if (relay->port)
            engineCall(u"ChangePort"_s, {*relay->port});
        break;
    }
}

void StationVoiceChat::engineCall(const QString& member, const QVariantList& args)
{
    if (zvc_ && zvc_->call(member, args))
        return;
    // The engine's process is gone or hangs: the chat is over here, and the
    // peer is told as the engine's closing report would have told it.
    const bool peerClosing = member == u"CloseZVC"_s;
    engineLost();
    if (!peerClosing)
        sendRelay(7);
}

void StationVoiceChat::engineLost()
{
    ListenWatchTIM.setEnabled(false);
    releaseEngine();
    killEngines();
    wOPEN = false;
}

bool StationVoiceChat::ProbeZVC()
{
    return zvc_ && zvc_->property(u"UseIP"_s).has_value();
}

void StationVoiceChat::requestArrived(const RelayMessage& relay)
{
    const QString from = relay.address;
    if (QHostAddress(from).protocol() != QAbstractSocket::IPv4Protocol)
        return;
    // Only an engine that should be up is probed: one still starting or
    // closing may not answer yet.
    if (wOPEN && !starting_ && !closing_ && !ProbeZVC())
        engineLost();
    // The station this one is talking to, or starting a chat with, asks again:
    // that chat is the answer.
    if (chatWith(from))
        return;
    const auto answerBusy = [&] { sender_.SocSND(RelayMessage::make(2, from)); };
    if (busy())
        return answerBusy();
    // One question per station at a time: the open one answers this request too.
    if (questionsOpen_.contains(from))
        return;
    // Open from here: a request given up while the list is awaited is given
    // up all the same.
    questionsOpen_[from] = false;
    const auto questionClosed = qScopeGuard([this, from] { questionsOpen_.erase(from); });

    StationListIn_ = false;
    sender_.SocSND("REQSCN" + sender_.GetReqID());
    waitForStationList();
    client_.Main().unsetCursor();
    StationListIn_ = false;
    if (client_.hasEnded())
        return;
    // A chat may have come up while the list was awaited, that station's
    // acceptance of this one's request among them.
    if (chatWith(from))
        return;
    if (busy())
        return answerBusy();
    if (questionsOpen_.at(from))
        return;
    if (!stations.LoadQevConList(client_.shell.AppDataPath + u"/SLIST.lst"_s))
        debugNote(u"Failed to read Qevarin Computer List Data File"_s, true);

    const std::optional<QString> known = stations.lastNameOf(from);
    const QString name = known && !known->isEmpty() ? *known : from;
    ChatPeerIP = from;
    ChatPeerName = name;
    const QString who = known ? u"Voice Chat Request from "_s + name : u"Voice Chat Request from IP "_s + from;
    const BoxAnswer answer = client_.boxes().show(u"Chat Request"_s,
                                                  who + u".  "_s + u"\r\n\r\n"_s + u"Accept Voice Chat?"_s,
                                                  BoxIcon::Question, BoxButtons::YesNo);
    const bool withdrawn = questionsOpen_.at(from);
    if (client_.hasEnded())
        return;
    // The question no longer applies: the user hears so where the answer
    // would have changed something, rather than see it do nothing.
    const auto noLongerApplies = [&](const QString& why) {
        client_.boxes().show(u"Chat Request"_s, why, BoxIcon::Information);
    };
    // The asking station gave its request up while the user was asked: it
    // waits for no answer, and a chat accepted now would listen for nobody.
    if (withdrawn) {
        if (!busy() && ChatPeerIP == from) {
            ChatPeerName.clear();
            ChatPeerIP.clear();
        }
        if (answer == BoxAnswer::Yes && !chatWith(from))
            noLongerApplies(u"The Voice Chat request from "_s + name + u" no longer applies."_s);
        return;
    }
    // That station accepted this one's own request while the user was asked:
    // the chat with it is under way, and a Yes is not needed. A No does not
    // end the chat the user asked for; the user is told it is up.
    if (chatWith(from)) {
        if (answer == BoxAnswer::No)
            noLongerApplies(u"The Voice Chat with "_s + name + u" has already started."_s);
        return;
    }
    if (busy()) {
        // A chat came up or began while the question was open; it goes on,
        // with its own peer.
        if (answer == BoxAnswer::Yes)
            answerBusy();
        else
            sender_.SocSND(RelayMessage::make(3, from));
        return;
    }
    if (answer == BoxAnswer::Yes) {
        // A start that failed or stopped has told the asking station so.
        if (!StartVCQEV(from, name, u"LIS"_s))
            return;
        doEvents();
        // The chat ended meanwhile, and the asking station was told; or that
        // station listens too, and this one connects to it.
        if (client_.hasEnded() || !wOPEN || !listening_)
            return;
        sender_.SocSND(RelayMessage::make(4, from));
        return;
    }
    sender_.SocSND(RelayMessage::make(3, from));
    // The user wants no chat with that station: a request of this station's
    // to it is over too, and its acceptance is answered as one not asked for.
    if (askedPeer_ == from) {
        askedPeer_.clear();
        askedPeerName_.clear();
    }
    ChatPeerName.clear();
    ChatPeerIP.clear();
}

void StationVoiceChat::acceptanceArrived(const QString& from)
{
    const bool asked = !askedPeer_.isEmpty() && from == askedPeer_;
    const QString name = askedPeerName_;
    if (asked) {
        askedPeer_.clear();
        askedPeerName_.clear();
    }
    if (busy() && from == ChatPeerIP)
        return answerCrossedAcceptance(from);
    if (!asked || busy()) {
        // That station listens for this one, which will never connect: it is
        // told the chat is over, so it ends its side instead of staying busy.
        sender_.SocSND(RelayMessage::make(7, from));
        return;
    }
    StartVCQEV(from, name, u"CON"_s);
}

void StationVoiceChat::answerCrossedAcceptance(const QString& from)
{
    // The peer repeating its acceptance of a chat this station connects in,
    // or one that is closing, changes nothing.
    if (closing_ || !listening_)
        return;
    // Both users accepted the other's request before either acceptance
    // arrived, so both engines listen. Both stations decide alike: the
    // lower address connects, the other goes on listening.
    const quint32 own = QHostAddress(client_.localAddress()).toIPv4Address();
    if (own == 0 || own >= QHostAddress(from).toIPv4Address())
        return;
    if (starting_) {
        connectInstead_ = true;
        return;
    }
    listening_ = false;
    ListenWatchTIM.setEnabled(false);
    engineCall(u"StartConnect"_s);
}

void StationVoiceChat::listenWatchFired()
{
    if (!wOPEN || !listening_ || closing_ || starting_ || !zvc_)
        return;
    if (engineLinked && engineLinked(zvc_->processId(), ChatPeerIP))
        return;
    // No engine connected within the time the connecting one tries: the peer
    // is gone, or never heard the acceptance. The engine closes, and its
    // closing report tells the peer; one that does not answer is ended here.
    const QString name = ChatPeerName;
    if (!zvc_->call(u"CloseZVC"_s)) {
        engineLost();
        sendRelay(7);
    }
    client_.boxes().show(u"Voice Chat"_s, name + u" did not connect to the Voice Chat."_s, BoxIcon::Information);
}

void StationVoiceChat::askedStationClosed(const QString& from)
{
    const QString name = askedPeerName_;
    askedPeer_.clear();
    askedPeerName_.clear();
    // A question about that station's own request speaks for it.
    if (questionsOpen_.contains(from))
        return;
    client_.boxes().show(u"Connection Failed"_s, name + u" could not start the Voice Chat."_s,
                         BoxIcon::Information);
}

void StationVoiceChat::withdrawRequest()
{
    // Picked but not sent yet: nothing to take back.
    const bool sent = !QevChatReqTIM.enabled();
    QevChatReqTIM.setEnabled(false);
    const QString asked = askedPeer_;
    askedPeer_.clear();
    askedPeerName_.clear();
    // A chat with that station is closed on its own.
    if (!sent || asked.isEmpty() || chatWith(asked))
        return;
    // The asked station treats it as the request given up, also while its
    // user is being asked.
    sender_.SocSND(RelayMessage::make(7, asked));
}

// ---- the engine ------------------------------------------------------------

bool StationVoiceChat::StartVCQEV(QString UseIP, QString uName, const QString& Funct)
{
    // Another start here would end the engine this one is bringing up.
    if (starting_ || client_.hasEnded())
        return false;
    starting_ = true;
    peerClosed_ = false;
    listening_ = Funct == u"LIS"_s;
    connectInstead_ = false;
    auto done = qScopeGuard([this] { starting_ = false; });
    ChatPeerIP = UseIP;
    ChatPeerName = uName;
    // This station's own request to the peer, if any, is settled by this chat.
    if (askedPeer_ == UseIP) {
        askedPeer_.clear();
        askedPeerName_.clear();
    }
    releaseEngine();
    killEngines();
    // The client ended during a wait of the start: its engine goes with it,
    // with no word to a user who is gone. The peer closed: its engine goes,
    // and the peer hears so, as from a chat that was up.
    const auto stopped = [this] { return client_.hasEnded() || peerClosed_; };
    const auto stopStart = [this] {
        const bool tellPeer = !client_.hasEnded();
        engineLost();
        if (tellPeer)
            sendRelay(7);
        return false;
    };
    AutomationObject::Error error;
    // A start that fails ends the chat at both stations. The peer is told
    // this one closed: the station whose request this one accepts hears that
    // the chat could not start (it would connect to nothing until it gave
    // up), a station that listens would listen for nobody and answer every
    // other station busy. The start is over before the user reads the box:
    // what the peer sends meanwhile (its acceptance of a request that
    // crossed) meets a station with no chat, and is answered so.
    auto failed = [&](const AutomationObject::Error& e) {
        if (stopped())
            return stopStart();
        done.dismiss();
        starting_ = false;
        listening_ = false;
        connectInstead_ = false;
        engineLost();
        sendRelay(7);
        client_.boxes().show(u"Failed"_s,
                             u"Failed to start QEV to QEV Voice Chat!"_s + u"\r\n"_s + u"Error# "_s
                                 + QString::number(e.number) + u" - "_s + e.text,
                             BoxIcon::Critical);
        return false;
    };
    zvc_ = AutomationObject::create(engineClass, host, error, stopped);
    if (!zvc_)
        return failed(error);
    AutomationObject& zvc = *zvc_;
    zvc.on(u"SendSSTXing"_s, [this](const QVariantList&) { SZVC_SendSSTXing(); });
    zvc.on(u"SendSSRXing"_s, [this](const QVariantList&) { SZVC_SendSSRXing(); });
    zvc.on(u"SuccessfulLoad"_s, [this](const QVariantList&) { SZVC_SuccessfulLoad(); });
    zvc.on(u"ZVCUnloaded"_s, [this](const QVariantList&) { SZVC_ZVCUnloaded(); });
    zvc.on(u"PortChange"_s, [this](const QVariantList& args) { SZVC_PortChange(args.value(0).toInt()); });
    // An engine that ends with no report of its own ends the chat all the same.
    zvc.onEnded([this] { SZVC_ZVCUnloaded(); });

    if (!zvc.setProperty(u"UseIP"_s, UseIP))
        return failed(zvc.lastError());
    doEvents();
    const AutomationObject::Error gone{AutomationObject::kCallFailed, u"The engine closed"_s};
    // The engine may have gone meanwhile (its closing report released it),
    // or the client ended, or the peer closed.
    if (stopped() || !zvc_ || !zvc_->call(u"StartQEVtoQEV"_s, {UseIP, uName}))
        return failed(zvc_ ? zvc_->lastError() : gone);
    doEvents();
    if (stopped())
        return stopStart();
    if (Funct == u"CON"_s || Funct == u"LIS"_s) {
        const QString member = Funct == u"CON"_s ? u"StartConnect"_s : u"StartListen"_s;
        if (!zvc_ || !zvc_->call(member))
            return failed(zvc_ ? zvc_->lastError() : gone);
    }
    // The peer's acceptance came during the start: it listens, this one connects.
    if (listening_ && connectInstead_) {
        if (!zvc_ || !zvc_->call(u"StartConnect"_s))
            return failed(zvc_ ? zvc_->lastError() : gone);
        listening_ = false;
    }
    wOPEN = true;
    ListenWatchTIM.setEnabled(false);
    if (listening_)
        ListenWatchTIM.setEnabled(true);
    return true;
}

void StationVoiceChat::SZVC_SendSSTXing()
{
    sendRelay(5);
}

void StationVoiceChat::SZVC_SendSSRXing()
{
    sendRelay(6);
}

void StationVoiceChat::SZVC_SuccessfulLoad()
{
    wOPEN = true;
}

void StationVoiceChat::SZVC_PortChange(int NewPort)
{
    if (DebugWindowOpen()) {
        const QString port = QString::number(NewPort);
        debug_->DebugDATA(u"PORT Change Event fired. New port = "_s + port, false, false);
        debug_->DebugDATA(u"Sending : qevqevcom|8|"_s + ChatPeerIP + u"|"_s + port + u" to "_s + ChatPeerIP, false, false);
    }
    sendRelay(8, NewPort);
}

void StationVoiceChat::SZVC_ZVCUnloaded()
{
    // During a start, the start finds its engine gone and ends the chat: the
    // user is told it failed, the peer once what it needs to hear.
    if (starting_) {
        releaseEngine();
        return;
    }
    // Until the chat is down, a request that arrives meanwhile is answered
    // busy: a chat it started would be ended by what follows.
    closing_ = true;
    ListenWatchTIM.setEnabled(false);
    releaseEngine();
    doEvents();
    killEngines();
    sendRelay(7);
    wOPEN = false;
    closing_ = false;
}

// ---- the debug window -------------------------------------------------------

void StationVoiceChat::showDebugWindow()
{
    if (!liveWindow(debug_)) {
        debug_ = new DEBUG_Frm(&client_.Main());
        debug_->setAttribute(Qt::WA_DeleteOnClose);
    }
    debug_->show();
    debug_->raise();
}

void StationVoiceChat::debugNote(const QString& text, bool bold)
{
    if (DebugWindowOpen())
        debug_->DebugDATA(text, false, bold);
}

} // namespace qev

#include "moc_StationVoiceChat.cpp"
