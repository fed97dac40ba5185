#include "app/ShellViewsWiring.h"

#include "app/Station.h"
#include "platform/Wait.h"
#include "views/FileListBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

void run(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

} // namespace

void wireShellAndViews(Station& s)
{
    CentrePanel& centre = s.views.centre;
    PlayerStrip& player = s.views.player;
    RightColumn& right = s.views.right;

    s.join.hooks.setDebugButtonVisible = [&centre](bool visible) { centre.Command15->setVisible(visible); };
    QObject::connect(centre.Command15, &QPushButton::clicked, centre.Command15, [&s] { run(s.hooks.showDebugWindow); });

    s.join.hooks.resetEarlierConnection = [&s, &right] {
        run(s.hooks.clearEarlierRecords);
        right.LV->clear();
        run(s.hooks.clearEarlierRecordings);
    };

    // The box's own click handling does nothing without access, so the
    // stream player is ended here: a refused station, or one whose link was
    // lost or cut by the server, must not keep hearing the live audio while
    // the box says it is off and, greyed out, could not stop it.
    const auto untickLiveStream = [&s, &player] {
        if (!player.Check4->isChecked())
            return;
        player.Check4->setChecked(false);
        player.Check4->setStyleSheet(QString());
        run(s.hooks.endStreamPlayer);
        doEvents();
    };
    s.join.hooks.untickLiveStream = untickLiveStream;
    s.client.hooks.dropLiveStream = [&player, untickLiveStream] {
        untickLiveStream();
        player.Check4->setEnabled(false);
    };

    s.protocol.dispatcher.handlers.disableFile1 = [&right] { right.File1->setEnabled(false); };
    s.protocol.dispatcher.handlers.enablePlayerStrip = [&s, &player, &right](bool noAccess) {
        player.Frame3->setEnabled(true);
        if (noAccess) {
            run(s.protocol.dispatcher.handlers.disableFile1);
            right.LV->setEnabled(false);
        }
    };

    s.logs.RefreshPOLtim = [&s] { s.editLockReport.RefreshPOLtim.setEnabled(true); };

    s.client.closing.windowClosers[u"UDPloc"_s] = [&s] {
        if (UDPloc* w = s.locatorTool.window()) {
            w->close();
            // Its unload hands the search back to the main window's locator;
            // on the way out there is no search to go back to.
            s.client.UPDTIM1.setEnabled(false);
        }
    };
}

} // namespace qev
