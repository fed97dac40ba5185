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
    const QByteArray name = FetchedMasterPhotoName(shell.CaseNumber, row);
    if (request.isEmpty() || name.isEmpty())
        return {};
    // The photo is stored under the name its own request gave, and only
    // while this wait lasts: a photo of another row that comes late, while
    // this one is waited for, is no answer to this wait.
    const auto acquired = std::make_shared<std::optional<bool>>();
    RequestedMasterPhoto asked{name, acquired};
    OpenRequests<RequestedMasterPhoto>& requests = flags.masterPhotoRequests;
    const OpenRequests<RequestedMasterPhoto>::Ticket ticket = requests.asked(std::move(asked));
    protocol.state.ReqPending = true;
    if (!protocol.sender.SocSND(request + protocol.sender.GetReqID()))
        requests.withdraw(ticket);
    safety.setEnabled(true);
    waitUntil([&] { return abandoned() || !requests.isAwaited(ticket) || !safety.enabled(); });

    const bool gone = abandoned();
    if (!gone)
        safety.setEnabled(false);
    flags.MasterPhotoAcquired = false;
    if (gone || !acquired->value_or(false))
        return {};
    return PhotoFile(shell.MasterRecFolder, name);
}

} // namespace qev
