/*
 * Owns the station chat and the server chat. On construction it wires them into the station's
 * feature hooks, debug window, request button and shutdown path, and on destruction it unwires the
 * same station seams. The constructor and the destructor must stay in step: each station hook the
 * constructor gives a this-capturing lambda is reset to nullptr in the destructor.
 */
#include "app/VoiceChatWiring.h"

#include "app/Station.h"
#include "shell/Client.h"
#include "views/FeatureMessages.h"

#include <QPushButton>

namespace qev {

VoiceChats::VoiceChats(Station& station)
    : stationChat(station.client, station.protocol.sender, station.bulkContents.flags.StationListIn,
                  *station.views.centre.VoiceChatREQ_Button)
    , serverChat(station.client, station.protocol.sender, station.features.state, *station.views.player.Check4)
    , station_(station)
{
    // The station chat reaches the server chat through this callable. Both are members of this
    // object, so the callable cannot outlive its target.
    stationChat.askServerOperator = [this] { serverChat.askServerOperator(); };
    QObject::connect(station.views.centre.VoiceChatREQ_Button, &QPushButton::clicked, &stationChat,
                     [this] { stationChat.VoiceChatREQ_Button_Click(); });

    FeatureHooks& h = station.features.hooks;
    h.QevQevDataArrival = [this](const QByteArray& m) { stationChat.QevQevDataArrival(m); };
    h.CloseVC = [this] { serverChat.CloseVC(); };
    h.SetRemoteTx = [this] { serverChat.SetRemoteTx(); };
    h.SetRemoteRx = [this] { serverChat.SetRemoteRx(); };
    h.StartVC = [this] { serverChat.StartVC(); };
    h.StartAcceptedVC = [this] { serverChat.StartAcceptedVC(); };
    h.WaitingFORM_Denied = [this] { serverChat.WaitingFORM_Denied(); };
    h.unloadWaitingFORM = [this] { serverChat.unloadWaitingFORM(); };

    station.hooks.showDebugWindow = [this] { stationChat.showDebugWindow(); };
    Shutdown& closing = station.client.closing;
    closing.stationChat = &stationChat.forShutdown();
    // At the way out, CloseVC() runs only when features.state.VC.wOPEN is set, but endStart() runs
    // either way.
    closing.hooks.closeServerVoiceChat = [this, &station] {
        if (station.features.state.VC.wOPEN)
            serverChat.CloseVC();
        serverChat.endStart();
    };
}

// station_ is kept for this destructor, because the hooks live in the station and would otherwise
// still point at this object after it is gone.
VoiceChats::~VoiceChats()
{
    FeatureHooks& h = station_.features.hooks;
    h.QevQevDataArrival = nullptr;
    h.CloseVC = nullptr;
    h.SetRemoteTx = nullptr;
    h.SetRemoteRx = nullptr;
    h.StartVC = nullptr;
    h.StartAcceptedVC = nullptr;
    h.WaitingFORM_Denied = nullptr;
    h.unloadWaitingFORM = nullptr;
    station_.hooks.showDebugWindow = nullptr;
    station_.client.closing.stationChat = nullptr;
    station_.client.closing.hooks.closeServerVoiceChat = nullptr;
}

} // namespace qev
