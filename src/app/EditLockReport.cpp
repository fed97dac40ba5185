/*
 * Answers the server's edit-lock check once its timer fires, asking the given callback whether the
 * lock is held.
 */
#include "app/EditLockReport.h"

#include "shell/ServerLink.h"

namespace qev {

EditLockReport::EditLockReport(ServerLink& link, std::function<bool()> holdsLock)
    : link_(link), holdsLock_(std::move(holdsLock))
{
    QObject::connect(&RefreshPOLtim, &VbTimer::fired, &RefreshPOLtim, [this] { tick(); });
}

void EditLockReport::tick()
{
    RefreshPOLtim.setEnabled(false);
    // An empty callback answers NOTEDIT.
    link_.SocSNDLogged(holdsLock_ && holdsLock_() ? QByteArrayLiteral("YESEDIT") : QByteArrayLiteral("NOTEDIT"));
}

} // namespace qev
