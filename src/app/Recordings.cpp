#include "app/Recordings.h"

#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/TimerHost.h"
#include "views/BulkContents.h"
#include "views/FeatureMessages.h"
#include "views/MainViews.h"

#include <QTreeWidget>

namespace qev {

Recordings::Recordings(Client& client, ServerProtocol& protocol, MainViews& views, BulkContents& bulkContents,
                       FeatureMessages& features)
    : player(client, protocol.sender, views.player)
    , list(client, protocol, views, player)
    , stream(client, *views.player.Check4)
    , client_(client)
    , bulkContents_(bulkContents)
    , features_(features)
{
    player.selectedRecordingName = [&views] {
        const QTreeWidgetItem* row = views.right.LV->currentItem();
        return row ? row->text(0) : QString();
    };

    BulkContentsHooks& h = bulkContents.hooks;
    h.LoadRecordingsList = [this] { list.LVmp3TIM_Timer(); };
    h.requestedRecordingName = [this] { return list.MP3List(list.MP3ReqIndex); };
    h.ConvertMP3 = [this](const QString& path) { player.ConvertMP3(path); };
    h.WaveLoaded = [this] { return player.clsPlayer.WaveLoaded(); };
    h.setPlayerPosition = [this](qint64 ms) { player.clsPlayer.setPosition(ms); };
    features.hooks.playerStatus = [this] { return player.clsPlayer.status(); };
    client.closing.hooks.releasePlayer = [this] { player.release(); };

    // The waveform is drawn again for the window's new size.
    VbTimer& refresh = client.TF().PlayerRefreshTIM;
    QObject::connect(&refresh, &VbTimer::fired, &player, [this, &refresh] {
        refresh.setEnabled(false);
        player.PopulateGFX();
    });
}

Recordings::~Recordings()
{
    BulkContentsHooks& h = bulkContents_.hooks;
    h.LoadRecordingsList = nullptr;
    h.requestedRecordingName = nullptr;
    h.ConvertMP3 = nullptr;
    h.WaveLoaded = nullptr;
    h.setPlayerPosition = nullptr;
    features_.hooks.playerStatus = nullptr;
    client_.closing.hooks.releasePlayer = nullptr;
}

} // namespace qev
