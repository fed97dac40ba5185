#pragma once

#include "audio/AutomationObject.h"
#include "audio/WaitingFORM.h"
#include "platform/VbTimer.h"
#include "views/FeatureMessages.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QCheckBox;

namespace qev {

class Client;
class ProcessControl;
class ServerLink;

// The outside server voice chat program's class as the client creates it.
AutomationClass serverVoiceChatClass();

// A push-to-talk chat with the server operator. The station asks and waits
// in a small window for the answer; the server may also open a chat on its
// own. The voice is carried by the outside server voice chat program, which
// the client starts with the server's and its own address and whose talk
// reports it passes to the server, and the server's to it.
class ServerVoiceChat : public QObject {
    Q_OBJECT
public:
    // VC and WaitingForVC are the server's messages' view of this chat;
    // Check4 is "Listen to Live Stream".
    ServerVoiceChat(Client& client, ServerLink& sender, FeatureState& state, QCheckBox& Check4,
                    QObject* parent = nullptr);
    ~ServerVoiceChat() override;

    // Sends "VCRCancled" a moment after "Cancel".
    VbTimer SendVCCancleTIM{50};

    AutomationClass engineClass = serverVoiceChatClass();
    AutomationHost host;
    void setProcessControl(ProcessControl* processes) { processes_ = processes; }

    // The request button's click on the NOC view, after its access checks.
    void askServerOperator();
    // Starts the program; ignored while a start is under way or a chat is
    // up (a second start would end the program already there) or once the
    // client has ended.
    void StartVC();
    // The operator accepted this station's request: the waiting window
    // goes, the events that came meanwhile run, then the program starts. A
    // close or a recording among those events acts as during a start.
    void StartAcceptedVC();
    bool starting() const { return state_.VC.starting; }
    // The way out: the program of a start under way is ended; the start,
    // finding the client ended, stops.
    void endStart();
    // Closes the chat; asked during a start, stops the start instead, and
    // the server is told the chat closed, as the program's report would.
    void CloseVC();
    void SetRemoteTx();
    void SetRemoteRx();

    WaitingFORM* waitingForm() const { return waiting_; }
    void WaitingFORM_Denied();
    void unloadWaitingFORM();
    AutomationObject* MZVC() const { return engine_.get(); }

private:
    // A call the server's message asks for; a dead engine ends the chat.
    void engineCall(const QString& member);
    void releaseEngine();
    void killEngines();
    void failedStart(const AutomationObject::Error& error);
    // A start from here on, unless one runs or a chat is up.
    bool beginStart();
    void runStart();
    void MZVC_ZVCUnloaded();
    ProcessControl& processes();

    Client& client_;
    ServerLink& sender_;
    FeatureState& state_;
    QCheckBox& Check4_;
    std::unique_ptr<AutomationObject> engine_;
    QPointer<WaitingFORM> waiting_;
    // The server closed the chat while its start was under way.
    bool closeAsked_ = false;
    ProcessControl* processes_ = nullptr;
    std::unique_ptr<ProcessControl> systemProcesses_;
};

} // namespace qev
