#include "records/RecordsLock.h"

#include "protocol/ServerProtocol.h"
#include "records/RecordHandOver.h"
#include "shell/Client.h"
#include "views/FeatureMessages.h"
#include "views/MainViews.h"

#include <QLabel>

namespace qev {

RecordsLock::RecordsLock(Client& client, ServerProtocol& protocol, MainViews& views, FeatureState& features,
                         RecordHandOver& handOver, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , features_(features)
    , handOver_(handOver)
{
    connect(&UnLockEditTIM, &VbTimer::fired, this, &RecordsLock::releaseTick);
    connect(&LongReleaseTIM, &VbTimer::fired, this, [this] {
        LongReleaseTIM.setEnabled(false);
        UnLockEditTIM.setEnabled(true);
    });
    connect(&UnLockTIM, &VbTimer::fired, this, &RecordsLock::keepAliveTick);
    connect(&CheckEditStatusTIM, &VbTimer::fired, this, [this] {
        CheckEditStatusTIM.setEnabled(false);
        protocol_.sender.SocSND("NEWAREEDITING");
    });
    connect(&QCTIM, &VbTimer::fired, this, &RecordsLock::quickCheckTick);
    connect(&RepYesEditTIM, &VbTimer::fired, this, [this] {
        RepYesEditTIM.setEnabled(false);
        if (usesProofOfLife && usesProofOfLife())
            protocol_.sender.SocSNDLogged("UPDATEREQLPOL");
    });
}

void RecordsLock::sendNoEdit()
{
    holdForEditing();
    protocol_.sender.SocSND("NOEDIT");
}

void RecordsLock::sendNoEditLogged()
{
    holdForEditing();
    protocol_.sender.SocSNDLogged("NOEDIT");
}

void RecordsLock::holdForEditing()
{
    // Without editing access the word is refused; there is nothing to hold.
    if (!protocol_.editing.allowed())
        return;
    protocol_.editing.enter(this, [this] {
        const QString line = stopForms ? stopForms() : QString();
        giveBack();
        return line;
    });
}

void RecordsLock::giveBack()
{
    protocol_.editing.leave(this);
    UnLockTIM.setEnabled(false);
    features_.DataEnterFormOpen = false;
    handOver_.EditLockHeld = false;
    handOver_.EditorOpen = false;
    handOver_.RecOpenMode.clear();
    if (handOver_.NewRecord && abandonReservation)
        abandonReservation();
    handOver_.NewRecord = false;
    if (client_.StatCheck())
        protocol_.sender.SocSND("OKEDIT");
    // Said again on the release ticks, as the add window's Cancel does.
    features_.ClearEditCNT = 0;
    UnLockEditTIM.setEnabled(true);
}

void RecordsLock::startRelease()
{
    UnLockEditTIM.setEnabled(true);
}

void RecordsLock::releaseTick()
{
    if (++features_.ClearEditCNT > 2) {
        UnLockEditTIM.setEnabled(false);
        features_.ClearEditCNT = 0;
    }
    if (features_.DataEnterFormOpen)
        return;
    handOver_.EditLockHeld = false;
    if (handOver_.NewRecord && abandonReservation)
        abandonReservation();
    handOver_.NewRecord = false;
    handOver_.EditorOpen = false;
    // No record form holds the lock any more, nor is one on its way.
    if (handOver_.RecOpenMode.isEmpty())
        protocol_.editing.leave(this);
    if (client_.StatCheck())
        protocol_.sender.SocSND("OKEDIT");
}

void RecordsLock::keepAliveTick()
{
    if (features_.DataEnterFormOpen) {
        // While the label names another station's lock, asking again is
        // pointless; so it is while the last keep-alive still waits for its
        // turn behind an upload (it says the same when it goes, and a long
        // upload would otherwise leave a row of them behind it).
        if (views_.centre.Label6->text().size() <= 4 && !protocol_.sender.writer().waits(keepAliveNumber_)) {
            sendNoEdit();
            keepAliveNumber_ = protocol_.sender.writer().lastNumber();
        }
        return;
    }
    UnLockEditTIM.setEnabled(true);
    UnLockTIM.setEnabled(false);
}

void RecordsLock::quickCheckTick()
{
    if (protocol_.state.ReqPending || protocol_.receiver.view().barShown())
        return;
    QCTIM.setEnabled(false);
    handOver_.EditLockHeld = false;
    protocol_.sender.SocSNDLogged("QuickCheck");
}

} // namespace qev
