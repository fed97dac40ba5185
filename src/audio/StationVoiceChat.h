#pragma once

#include "audio/AutomationObject.h"
#include "audio/StationList.h"
#include "platform/VbTimer.h"
#include "audio/DEBUG_Frm.h"
#include "audio/QevConversation_FRM.h"
#include "shell/Shutdown.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QPushButton;

namespace qev {

class Client;
class DEBUG_Frm;
class ProcessControl;
class QevConversation_FRM;
class ServerLink;
struct RelayMessage;

// The voice chat engine's class as the client creates it.
AutomationClass voiceChatEngineClass();

// A push-to-talk chat with another station of the event. The user picks the
// station from the server's list; the two clients agree through the server
// with relay messages; each then starts its own engine (the accepting station
// listens, the asking one connects) and passes its engine's reports to the
// other station, whose client hands them to its own engine.
class StationVoiceChat : public QObject {
    Q_OBJECT
public:
    // StationListIn is the flag the server's station list sets once stored.
    StationVoiceChat(Client& client, ServerLink& sender, bool& StationListIn, QPushButton& VoiceChatREQ_Button,
                     QObject* parent = nullptr);
    ~StationVoiceChat() override;

    // `QevVC.wOPEN`: an engine has been started and has not closed.
    bool wOPEN = false;
    // The other station of the current or asked-for chat.
    QString ChatPeerIP;
    QString ChatPeerName;
    StationList stations;

    // QevChatReqTIM sends the request a moment after the pick; QevQevTIM is
    // the time limit of the station list waits.
    VbTimer QevChatReqTIM{100};
    VbTimer QevQevTIM{2000};
    // How long a listening chat waits for its peer's engine to connect: the
    // connecting engine gives up after some 35 s of attempts and port
    // changes, and starts a moment after this one listens.
    VbTimer ListenWatchTIM{40000};

    // The engine program and how it is reached; tests point them elsewhere.
    AutomationClass engineClass = voiceChatEngineClass();
    AutomationHost host;
    // Whether the engine's process has its line to the peer's engine up.
    std::function<bool(qint64 enginePid, const QString& peer)> engineLinked;
    void setProcessControl(ProcessControl* processes) { processes_ = processes; }

    // The request button's click on the NOC view asks the server operator.
    std::function<void()> askServerOperator;

    void VoiceChatREQ_Button_Click();
    void QevChatREQ();
    void QevQevDataArrival(const QByteArray& message);
    // Funct "CON" connects, "LIS" listens. The start works on its own copy
    // of the peer, which becomes the chat's peer. False when the start failed
    // (the peer is told this station closed, then the user why) or stopped
    // because the client ended or the peer closed (the peer is then told
    // this station closed). A listening chat whose peer has not connected
    // when ListenWatchTIM fires ends at both stations.
    bool StartVCQEV(QString UseIP, QString uName, const QString& Funct);
    bool ProbeZVC();
    // An engine is being started for a chat.
    bool starting() const { return starting_; }

    // The chooser while it is open, else null.
    QevConversation_FRM* chooser() const { return chooser_; }
    // The debug window of the test mode: shown without blocking.
    void showDebugWindow();
    DEBUG_Frm* debugWindow() const { return debug_; }
    bool DebugWindowOpen() const { return debug_ && debug_->isVisible(); }
    // The engine of the current chat, else null.
    AutomationObject* SZVC() const { return zvc_.get(); }

    // The way out's view of this chat.
    StationChat& forShutdown();

private:
    class ShutdownView;

    void requestArrived(const RelayMessage& relay);
    void acceptanceArrived(const QString& from);
    // A chat is up, being started or being closed: a request is answered
    // busy and nothing starts another engine, which would end this one.
    bool busy() const { return wOPEN || starting_ || closing_; }
    // A chat with `station` is up or starting: whatever it still sends about
    // asking for one (a request, an answer) is settled by that chat.
    bool chatWith(const QString& station) const { return (wOPEN || starting_) && ChatPeerIP == station; }
    // Both stations accepted each other's request and listen: the one with
    // the lower address connects instead.
    void answerCrossedAcceptance(const QString& from);
    // Tells the station this one asked, and that has not answered, that the
    // request is given up.
    void withdrawRequest();
    // The listening chat's peer never connected: the chat ends at both.
    void listenWatchFired();
    // The station asked answers that it closed, with no chat with it: it
    // could not start the chat it accepted, or gave the chat up.
    void askedStationClosed(const QString& from);
    void engineCall(const QString& member, const QVariantList& args = {});
    void sendRelay(int code, std::optional<int> port = std::nullopt);
    bool waitForStationList();
    void showChooser();
    void debugNote(const QString& text, bool bold);
    void releaseEngine();
    void killEngines();
    // The engine is gone: its state is cleared, as its closing report would.
    void engineLost();
    void SZVC_SendSSTXing();
    void SZVC_SendSSRXing();
    void SZVC_SuccessfulLoad();
    void SZVC_ZVCUnloaded();
    void SZVC_PortChange(int NewPort);
    ProcessControl& processes();

    Client& client_;
    ServerLink& sender_;
    bool& StationListIn_;
    QPushButton& button_;
    std::unique_ptr<AutomationObject> zvc_;
    // The station the user picked to ask for a chat, until it answers.
    QString askedPeer_;
    QString askedPeerName_;
    // The request to that station has gone out.
    bool askSent_ = false;
    bool starting_ = false;
    // The chat's engine listens (this station accepted the peer's request).
    bool listening_ = false;
    // The peer listens too: the engine being started to listen connects.
    bool connectInstead_ = false;
    // The peer closed while the engine started.
    bool peerClosed_ = false;
    // The stations whose request the user is being asked about, each with
    // whether it closed (gave its request up) while the question was open.
    std::map<QString, bool> questionsOpen_;
    bool closing_ = false;
    QPointer<QevConversation_FRM> chooser_;
    QPointer<DEBUG_Frm> debug_;
    std::unique_ptr<ShutdownView> shutdownView_;
    ProcessControl* processes_ = nullptr;
    std::unique_ptr<ProcessControl> systemProcesses_;
};

} // namespace qev
