/*
 * Builds the recordings feature from the station's members and fills the station's hooks with
 * calls into its player, list and stream switch. The destructor resets those same hooks, so none
 * is left calling into a destroyed member. The list takes the player, so the player must be built
 * first, which the header's member order gives. The resize timer's handler is tied to the player,
 * so that connection ends with the player.
 */
#include "app/Recordings.h"

#include "app/Station.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/TimerHost.h"
#include "views/BulkContents.h"
#include "views/FeatureMessages.h"
#include "views/MainViews.h"

#include <QTreeWidget>

namespace qev {

Recordings::Recordings(Station& station)
    : player(station.client, station.protocol.sender, station.views.player)
    , list(station.client, station.protocol, station.views, player, station.bulkContents.flags.recordingRequests)
    , stream(station.client, *station.views.player.Check4)
    , station_(station)
{
    Client& client = station.client;
    MainViews& views = station.views;
    // The player's selected name is the first column of the right column's current row, or an
    // empty string when no row is current.
    player.selectedRecordingName = [&views] {
        const QTreeWidgetItem* row = views.right.LV->currentItem();
        return row ? row->text(0) : QString();
    };

    BulkContentsHooks& h = station.bulkContents.hooks;
    h.LoadRecordingsList = [this] { list.LVmp3TIM_Timer(); };
    h.ConvertMP3 = [this](const QString& path) { player.ConvertMP3(path); };
    h.WaveLoaded = [this] { return player.clsPlayer.WaveLoaded(); };
    h.setPlayerPosition = [this](qint64 ms) { player.clsPlayer.setPosition(ms); };
    station.features.hooks.playerStatus = [this] { return player.clsPlayer.status(); };
    client.closing.hooks.releasePlayer = [this] { player.release(); };
    station.hooks.clearEarlierRecordings = [this] { list.clear(); };
    station.hooks.endStreamPlayer = [this] { stream.endPlayer(); };

    // The waveform is drawn again for the window's new size.
    VbTimer& refresh = client.TF().PlayerRefreshTIM;
    // One shot: the timer is disabled before the waveform is redrawn.
    QObject::connect(&refresh, &VbTimer::fired, &player, [this, &refresh] {
        refresh.setEnabled(false);
        player.PopulateGFX();
    });
}

Recordings::~Recordings()
{
    // Every hook filled in the constructor is reset here. The selectedRecordingName callback and
    // the refresh connection belong to members that are destroyed along with this object.
    BulkContentsHooks& h = station_.bulkContents.hooks;
    h.LoadRecordingsList = nullptr;
    h.ConvertMP3 = nullptr;
    h.WaveLoaded = nullptr;
    h.setPlayerPosition = nullptr;
    station_.features.hooks.playerStatus = nullptr;
    station_.client.closing.hooks.releasePlayer = nullptr;
    station_.hooks.clearEarlierRecordings = nullptr;
    station_.hooks.endStreamPlayer = nullptr;
}

} // namespace qev
