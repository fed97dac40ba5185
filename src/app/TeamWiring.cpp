/*
 * Joins the station's team roster and intel uploads to the stored-content hooks, the way out's
 * closer and upload hook, and four main menu items. It creates nothing and keeps no state of its
 * own.
 */
#include "app/TeamWiring.h"

#include "app/Station.h"
#include "shell/Client.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace qev {

void wireTeam(Station& station)
{
    // The lambdas capture these station members by reference, so every call through these hooks
    // relies on the station still being alive.
    TeamRoster& roster = station.roster;
    IntelUploads& intel = station.intelUploads;
    BulkContentsHooks& stored = station.bulkContents.hooks;
    stored.ReloadMemberData = [&roster] { roster.ReloadMemberData(); };
    stored.reloadRoleAssignments = [&roster] { roster.reloadRoleAssignments(); };
    stored.newIntelUploadNotice = [&intel](const QByteArray& name) { intel.newIntelUploadNotice(name); };
    stored.intelUploadLogStored = [&intel](const QString& path) { intel.intelUploadLogStored(path); };
    station.client.closing.windowClosers[u"MembersAssignments"_s] = [&roster] { roster.unloadWindow(); };
    station.client.closing.hooks.finishUploads = [&roster] { roster.finishUpload(); };

    const MainMenus& menus = station.client.Main().menus;
    // The roster and the intel uploads are the receivers, so Qt drops each menu connection if its
    // receiver is destroyed.
    QObject::connect(menus.mnuTeamAtt, &QAction::triggered, &roster, &TeamRoster::mnuTeamAtt_Click);
    QObject::connect(menus.mnuStamp, &QAction::triggered, &roster, &TeamRoster::mnuStamp_Click);
    QObject::connect(menus.mnuIUF, &QAction::triggered, &intel, &IntelUploads::mnuIUF_Click);
    QObject::connect(menus.mnuVIUL, &QAction::triggered, &intel, &IntelUploads::mnuVIUL_Click);
}

} // namespace qev
