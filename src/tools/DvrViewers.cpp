/*
 * Handles the View menu's three DVR items and owns the two DVR windows they open. Each window is
 * made on its first opening and kept afterwards, so later clicks only refresh, show and raise it.
 * The DVR page and logon items need an access level of at least 2 and record data not marked
 * corrupt. The legacy viewer's item instead checks the start-up load and the client's status.
 * DVRMainOpen records whether the legacy viewer holds a loaded session; its close callback and
 * closeLegacyViewer clear it, so the next click loads afresh.
 */
#include "tools/DvrViewers.h"

#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "shell/Client.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/Shutdown.h"
#include "tools/DvrWindows.h"
#include "views/BulkContents.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace qev {

DvrViewers::DvrViewers(Client& client, const BulkContentsFlags& received, ProcessCopies& copies, QObject* parent)
    : QObject(parent)
    , client_(client)
    , received_(received)
    , copies_(copies)
{
}

DvrViewers::~DvrViewers() = default;

DvrLogonInfo* DvrViewers::logonInfo() const
{
    // A hidden window is kept but reported as null, so callers only ever reach a window the user
    // can see.
    return logonInfo_ && logonInfo_->isVisible() ? logonInfo_.get() : nullptr;
}

DvrLegacyViewer* DvrViewers::legacyViewer() const
{
    // Gated on DVRMainOpen rather than visibility, which the viewer's close callback keeps in
    // step.
    return DVRMainOpen ? legacyViewer_.get() : nullptr;
}

bool DvrViewers::mayShowDvr() const
{
    return client_.shell.AccessLevel >= 2 && !received_.RecDataCorrupt;
}

void DvrViewers::mnuDVR_Click()
{
    if (!mayShowDvr())
        return;
    // The browser's own start is not waited for; a desktop without one shows
    // nothing here, as the old shell call did.
    client_.opener().open(u"http://"_s + GetGoodPath(client_.shell.AppDataPath));
}

void DvrViewers::mnuDVRLI_Click()
{
    if (!mayShowDvr())
        return;
    // The constructor already shows the address; a hidden window rereads it, since the address
    // window may have changed it; a visible one is only raised.
    if (!logonInfo_)
        logonInfo_ = std::make_unique<DvrLogonInfo>(client_);
    else if (!logonInfo_->isVisible())
        logonInfo_->showAddress();
    logonInfo_->show();
    logonInfo_->raise();
}

void DvrViewers::mnuLDV_Click()
{
    // An empty function skips this check.
    if (dataLoadRunning && dataLoadRunning())
        return;
    // A failed status check also disables the item until something enables it again.
    if (!client_.StatCheck()) {
        client_.Main().menus.mnuLDV->setEnabled(false);
        client_.boxes().beep();
        return;
    }
    if (!legacyViewer_) {
        legacyViewer_ = std::make_unique<DvrLegacyViewer>(client_, copies_);
        // Clearing the flag on close makes the next click call load again, which restores the
        // splash, the timer and the stored address.
        legacyViewer_->onClosed = [this] { DVRMainOpen = false; };
    }
    // An already loaded viewer keeps its page and is only brought forward.
    if (!DVRMainOpen) {
        DVRMainOpen = true;
        legacyViewer_->load();
    }
    legacyViewer_->show();
    legacyViewer_->raise();
}

void DvrViewers::closeLegacyViewer()
{
    // The flag is cleared here as well, even when no viewer was ever made.
    if (DVRMainOpen && legacyViewer_)
        legacyViewer_->close();
    DVRMainOpen = false;
}

} // namespace qev
