#include "records/MasterPhotoFetch.h"

#include "platform/VbTimer.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "records/RecordPhotos.h"
#include "shell/ShellState.h"
#include "views/BulkContents.h"

namespace qev {

namespace {

// The ".jpg" every master photo name ends in.
constexpr qsizetype ExtensionLength = 4;

} // namespace

QByteArray MasterPhotoRequest(const QByteArray& photoFile, StemLength form)
{
    if (photoFile.size() <= ExtensionLength)
        return {};
    const QByteArray stem = photoFile.chopped(ExtensionLength);
    QByteArray length = QByteArray::number(stem.size());
    if (form == StemLength::TwoDigits && length.size() < 2)
        length.prepend('0');
    return "REQMPF" + length + stem;
}

QString FetchMasterPhoto(const QByteArray& photoFile, int row, StemLength form, ServerProtocol& protocol,
                         BulkContentsFlags& flags, const ShellState& shell, VbTimer& safety,
                         const std::function<bool()>& abandoned)
{
    flags.MasterPhotoAcquired = false;
    const QByteArray request = MasterPhotoRequest(photoFile, form);
    flags.MasterPhotoName = FetchedMasterPhotoName(shell.CaseNumber, row);
    if (request.isEmpty() || flags.MasterPhotoName.isEmpty()) {
        flags.MasterPhotoName.clear();
        return {};
    }
    protocol.state.ReqPending = true;
    protocol.sender.SocSND(request + protocol.sender.GetReqID());
    safety.setEnabled(true);
    waitUntil([&] { return abandoned() || !protocol.state.ReqPending || !safety.enabled(); });

    const bool gone = abandoned();
    if (!gone)
        safety.setEnabled(false);
    const bool acquired = flags.MasterPhotoAcquired;
    const QByteArray stored = flags.MasterPhotoName;
    flags.MasterPhotoName.clear();
    flags.MasterPhotoAcquired = false;
    if (gone || !acquired)
        return {};
    return PhotoFile(shell.MasterRecFolder, stored);
}

} // namespace qev
