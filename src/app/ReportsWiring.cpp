/*
 * Fills the Main Log links' seams with calls into the attachments and into the recordings list and
 * player. It connects the two report menu items to the reports, and registers closers for both
 * report windows with the way out. Each seam is a lambda holding a reference to a station member,
 * so the station must outlive the seams.
 */
#include "app/ReportsWiring.h"

#include "app/Station.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace qev {

void wireLogLinksAndReports(Station& station)
{
    LogLinkSeams& s = station.logLinks.seams;
    AttachmentFeature& attachments = station.attachments;
    s.openAttachment = [&attachments](const QString& name) { attachments.openAttachment(name); };

    RecordingsList& list = station.recordings.list;
    RecordingPlayer& player = station.recordings.player;
    // Rows go to the list unchanged; setRequestIndex only stores the row in MP3ReqIndex.
    s.recordingName = [&list](int row) { return list.MP3List(row); };
    s.setRequestIndex = [&list](int row) { list.MP3ReqIndex = row; };
    s.requestRecording = [&list](int row) { list.requestRecording(row); };
    s.recordingOnItsWay = [&list] { return list.downloading(); };
    s.selMP3 = [&list] { return list.SelMP3; };
    s.setSelMP3 = [&list](const QByteArray& name) { list.SelMP3 = name; };
    // These reach the same player that the recordings' own bulk-content hooks use.
    s.ConvertMP3 = [&player](const QString& path) { player.ConvertMP3(path); };
    s.setPlayOnLoad = [&player](bool on) { player.PlayOnLoad = on; };
    s.WaveLoaded = [&player] { return player.clsPlayer.WaveLoaded(); };
    s.recordingInPlayer = [&player] { return player.recording(); };
    s.setPosition = [&player](qint64 ms) { player.clsPlayer.setPosition(ms); };
    s.PlaceCur = [&player] { player.PlaceCur(); };
    s.PlaybackStart = [&player] { player.clsPlayer.PlaybackStart(); };

    const MainMenus& menus = station.client.Main().menus;
    LogReports& reports = station.reports;
    QObject::connect(menus.mnuHKG, &QAction::triggered, &reports, &LogReports::mnuHKG_Click);
    QObject::connect(menus.mnuNe, &QAction::triggered, &reports, &LogReports::mnuNe_Click);
    Shutdown& closing = station.client.closing;
    closing.windowClosers[u"HKReportFRM"_s] = [&reports] {
        // When a report window is not open, the accessor gives a null pointer and nothing is
        // closed.
        if (HKReportFRM* w = reports.hotKeyReport())
            w->close();
    };
    closing.windowClosers[u"NoteRepGenFORM"_s] = [&reports] {
        if (NoteRepGenFORM* w = reports.notationReport())
            w->close();
    };
}

} // namespace qev
