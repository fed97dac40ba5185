#include "team/AttachmentFeature.h"

#include "platform/Cp1252.h"
#include "platform/FileDialogs.h"
#include "platform/ShellOpen.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/FileTypes.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "shell/ShellHelpers.h"
#include "team/ATTSaveForm.h"
#include "team/AttCopySave.h"
#include "team/AttachDESC.h"
#include "team/AttachFORM.h"
#include "views/Twips.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTreeWidget>

#include <cerrno>
#include <system_error>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kCrlf = u"\r\n"_s;
const QString kListProblem = u"Problem acquiring Attachment Data List from VORN Tessivane Server!        "_s;
const QString kFileProblem = u"Problem acquiring Attachment File from VORN Tessivane Server!        "_s;

// The error numbers the add reports for its own failures.
constexpr int kFileNotFound = 53;
constexpr int kSubscriptOutOfRange = 9;

BoxRequest listProblemBox()
{
    return BoxRequest{u"Data Error"_s, kListProblem, BoxIcon::Information};
}

// The wait (hourglass) pointer for as long as it is held.
class WaitPointer {
public:
    WaitPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { release(); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
    void release()
    {
        if (std::exchange(held_, false))
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool held_ = true;
};

QString errorText(int number)
{
    return number == 0 ? QString() : QString::fromStdString(std::generic_category().message(number));
}

} // namespace

AttachmentFeature::AttachmentFeature(Client& client, ServerProtocol& protocol, ShellOpener& opener,
                                     FileDialogs& dialogs, AttachmentSeams seams, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , opener_(opener)
    , dialogs_(dialogs)
    , seams_(std::move(seams))
{
    connect(&UpdateTIM, &VbTimer::fired, this, &AttachmentFeature::UpdateTIM_Timer);
    connect(&ATUDTIM, &VbTimer::fired, this, &AttachmentFeature::ATUDTIM_Timer);
}

AttachmentFeature::~AttachmentFeature()
{
    delete uploadBox_.data();
    delete copyBox_.data();
    delete desc_.data();
    delete form_.data();
}

void AttachmentFeature::unloadWindow(const QString& name)
{
    unloading_ = adding_;
    if (name == u"ATTSaveForm"_s && uploadBox_) {
        protocol_.blockUpload.cancel();
        uploadBox_->done(QDialog::Rejected);
    } else if (name == u"AttachDESC"_s && desc_) {
        desc_->reject();
    } else if (name == u"AttCopySave"_s && copyBox_) {
        copyBox_->Timer1.setEnabled(false);
        copyBox_->done(QDialog::Rejected);
    } else if (name == u"AttachFORM"_s && form_) {
        form_->close();
    }
}

int AttachmentFeature::accessLevel() const
{
    return client_.shell.AccessLevel;
}

QString AttachmentFeature::attachmentPath(const QString& name) const
{
    return client_.shell.AppDataPath + u'/' + name;
}

void AttachmentFeature::LoadAttachmentList()
{
    qev::LoadAttachmentList(attachmentPath(u"ATCH.lst"_s), list);
}

void AttachmentFeature::SaveAttachmentList()
{
    qev::SaveAttachmentList(attachmentPath(u"ATCH.lst"_s), list);
}

void AttachmentFeature::FillAttachList()
{
    if (form_)
        form_->FillAttachList(list);
}

bool AttachmentFeature::beginRequest()
{
    if (requesting_)
        return false;
    requesting_ = true;
    return true;
}

bool AttachmentFeature::RequestAttachList(bool timeoutBox)
{
    list.Erase();
    SendLayer& sender = protocol_.sender;
    const AnswerWait result =
        sender.waitForAnswer(protocol_.state.AttachDataReceived, [&sender] { return sender.sendRequest("REQLAT"); },
                             timeoutBox ? std::optional<BoxRequest>(listProblemBox()) : std::nullopt, 3000);
    if (result == AnswerWait::SendFailed && timeoutBox)
        client_.boxes().show(listProblemBox());
    return result == AnswerWait::Answered;
}

void AttachmentFeature::mnuAttach_Click()
{
    if (accessLevel() < 2)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    if (!beginRequest()) {
        client_.boxes().beep();
        return;
    }
    const bool listed = RequestAttachList();
    requesting_ = false;
    if (!listed)
        return;
    if (!form_) {
        form_ = new AttachFORM(*this, client_.shell.CaseNumber, accessLevel() > 2, &client_.Main());
        connect(form_, &QDialog::finished, this, [this] {
            if (seams_.formOpen)
                seams_.formOpen(false);
            if (form_)
                form_->deleteLater();
        });
        if (seams_.formOpen)
            seams_.formOpen(true);
    }
    FillAttachList();
    form_->show();
    form_->raise();
}

bool AttachmentFeature::FetchIfMissing(const QString& name)
{
    if (name.isEmpty())
        return false;
    // The name came from the server's list: it must name a file in the work
    // folder and nothing else.
    if (!IsPlainFileName(name)) {
        client_.boxes().show(u"Data Error"_s, kFileProblem, BoxIcon::Information);
        return false;
    }
    if (QFileInfo(attachmentPath(name)).isFile())
        return true;

    const QByteArray wireName = cp1252::encode(name);
    if (seams_.setRequestedName)
        seams_.setRequestedName(wireName);
    SendLayer& sender = protocol_.sender;
    ProtocolState& state = protocol_.state;
    const AnswerWait result = sender.waitForAnswer(
        state.AttachDataReceived, [&] { return sender.SocSND("REQATT" + sender.GetReqID() + wireName); },
        std::nullopt, 8000);
    state.AttachDataReceived = false;
    // The flag also answers a list request, and a write that failed leaves
    // no file: only an attachment that is really there counts.
    if (result != AnswerWait::Answered || !QFileInfo(attachmentPath(name)).isFile()) {
        client_.boxes().show(u"Data Error"_s, kFileProblem, BoxIcon::Information);
        return false;
    }
    return true;
}

void AttachmentFeature::ExamineAttachment(const QString& path)
{
    const int result = opener_.open(path);
    if (result > 32)
        return;
    client_.boxes().show(u"File Load Error"_s, u"Unable to examine file.    "_s + kCrlf + ShellOpenFailureText(result),
                         BoxIcon::Exclamation);
}

void AttachmentFeature::openAttachment(const QString& name)
{
    if (!beginRequest()) {
        client_.boxes().beep();
        return;
    }
    const bool present = FetchIfMissing(name);
    requesting_ = false;
    if (present)
        ExamineAttachment(attachmentPath(name));
}

void AttachmentFeature::examineRow(const std::optional<QString>& name)
{
    if (!name) {
        client_.boxes().show(u"ERROR"_s, u"ERROR: Nothing Selected to examine.            "_s, BoxIcon::Critical);
        return;
    }
    if (!name->isEmpty())
        openAttachment(*name);
}

void AttachmentFeature::UpdateTIM_Timer()
{
    UpdateTIM.setEnabled(false);
    if (accessLevel() < 2)
        return;
    // Another request of this window is waiting for its answer, which shares
    // the flag this one would wait on, or this station's own add is under
    // way and holds its new entry in the list: try again once it has ended
    // (the add's own notice is then skipped).
    if (adding() || requesting_) {
        UpdateTIM.setEnabled(true);
        return;
    }
    if (std::exchange(SkipAttachUpdate, false))
        return;
    beginRequest();
    const bool listed = RequestAttachList();
    requesting_ = false;
    if (listed)
        FillAttachList();
}

// ---- adding ------------------------------------------------------------------

void AttachmentFeature::AddAttach_Click()
{
    if (accessLevel() < 3)
        return;
    if (adding()) {
        client_.boxes().beep();
        return;
    }
    OpenFileRequest request;
    request.title = u"Open Attachment File"_s;
    request.directory = client_.shell.IntelUploadPath;
    request.filter = u"All (*)"_s;
    const std::optional<QString> path = dialogs_.openFileName(form_, request);
    if (path && path->size() > 5) {
        AddAttachmentFile(*path);
        FillAttachList();
    }
}

void AttachmentFeature::GotADrop(const QString& path)
{
    if (accessLevel() < 3 || path.size() < 4)
        return;
    QString clean;
    for (const QChar c : path)
        if (c.unicode() >= 32)
            clean += c;
    AddAttachmentFile(clean);
}

void AttachmentFeature::processError(int number, const QString& text)
{
    client_.boxes().show(u"Data Error"_s,
                         u"Unable to process request.     "_s + kCrlf + u"Error # "_s + QString::number(number) +
                             u" - "_s + text,
                         BoxIcon::Exclamation);
}

void AttachmentFeature::AddAttachmentFile(const QString& path)
{
    if (adding() || requesting_) {
        // One add at a time (its list upload included), and none while a
        // list or file request waits.
        client_.boxes().beep();
        return;
    }
    if (path.size() < 3) {
        client_.boxes().show(u"File Error"_s, u"Unable to open "_s + path + u".     "_s, BoxIcon::Exclamation);
        return;
    }
    const QFileInfo source(path);
    if (!source.isFile()) {
        processError(kFileNotFound, u"File not found"_s);
        return;
    }
    if (source.size() > kMaxFileSize) {
        client_.boxes().show(u"File Too Large"_s,
                             u"The VORN Tessivane II Attachment System cannot handle files larger than 300MB.   "_s +
                                 kCrlf +
                                 u"Files larger than 300MB will need to be added to the event outside of the VORN "
                                 u"Tessivane System."_s,
                             BoxIcon::Information);
        return;
    }

    adding_ = true;
    unloading_ = false;
    const auto done = qScopeGuard([this] {
        adding_ = false;
        unloading_ = false;
    });
    const QString caseNumber = client_.shell.CaseNumber;
    AttachDescText.clear();
    AttachSrcPath = path;
    AttachExt = ListSafeExtension(FileExtOf(path));
    AttachDescOpen = true;
    // The number the dialog shows; the list fetched after it gives the real one.
    const int shownCount = list.AttachCount;
    AttachNewName = AttachmentName(shownCount + 1, caseNumber, AttachExt);
    AttachOrigName = FileNameOf(path);

    for (;;) {
        desc_ = new AttachDESC(AttachOrigName, AttachNewName,
                               [this](const QString& text) {
                                   if (!text.isEmpty())
                                       AttachDescText = text;
                                   AttachDescOpen = false;
                               },
                               form_ ? static_cast<QWidget*>(form_) : &client_.Main());
        desc_->show();
        waitUntil([this] { return !AttachDescOpen || client_.hasEnded(); });
        doEvents();
        if (client_.hasEnded() || unloading_)
            return;
        if (!AttachDescText.isEmpty())
            break;
        const BoxAnswer answer = client_.boxes().show(
            u"Cancel Attachment"_s,
            u"You did not enter a description for this attachment. Do you want to CANCEL this attachment?   "_s,
            BoxIcon::None, BoxButtons::YesNo);
        if (answer == BoxAnswer::Yes)
            return;
        AttachDescOpen = true;
    }

    WaitPointer pointer;
    requesting_ = true;
    const bool listed = RequestAttachList(false);
    requesting_ = false;
    if (unloading_)
        return;
    if (!listed) {
        pointer.release();
        client_.boxes().show(listProblemBox());
        return;
    }
    const int n = list.AttachCount + 1;
    if (n > AttachmentTable::kMaxEntries) {
        pointer.release();
        processError(kSubscriptOutOfRange, u"Subscript out of range"_s);
        return;
    }
    AttachNewName = AttachmentName(n, caseNumber, AttachExt);
    if (!IsPlainFileName(AttachNewName)) {
        pointer.release();
        processError(kFileNotFound, u"Bad file name"_s);
        return;
    }
    AttachCopyPath = attachmentPath(AttachNewName);

    AttachCopyFailed = true;
    uploadConfirmed_ = false;
    // From here on the work folder may hold the copy (or part of it); it
    // stays only once the server has confirmed the upload.
    const auto dropCopy = qScopeGuard([this] {
        if (!uploadConfirmed_)
            dropLocalCopy();
    });
    copyBox_ = new AttCopySave([this](AttCopySave&) { runCopy(); }, &client_.Main());
    copyBox_->exec();
    delete copyBox_.data();
    if (AttachCopyFailed || unloading_)
        return;

    // The entry goes in once the copy is there; the texts are kept to what
    // the list can hold as single items.
    AttachmentRec& entry = list.Attachments[size_t(n)];
    list.AttachCount = n;
    entry.Description = cp1252::encode(ListItemText(AttachDescText));
    entry.FileName = cp1252::encode(AttachNewName);
    entry.Type = cp1252::encode(ListItemText(FileTypeName(AttachExt)));
    entry.Size = FileSizeTextOf(AttachCopyPath);
    doEvents();
    SaveAttachmentList();

    pointer.release();
    uploadBox_ = new ATTSaveForm([this] { SendATT(); }, [this] { protocol_.blockUpload.cancel(); }, &client_.Main());
    uploadBox_->exec();
    delete uploadBox_.data();
    SkipAttachUpdate = true;
}

void AttachmentFeature::runCopy()
{
    QProgressBar* bar = copyBox_ ? copyBox_->ProgressBar1 : nullptr;
    const bool copied = CopyInBlocks(AttachSrcPath, AttachCopyPath, [bar](qint64 value, qint64 maximum) {
        if (!bar)
            return;
        // The bar counts in ints; large files are shown in proportion.
        const int scale = maximum > 1'000'000'000 ? 1024 : 1;
        bar->setMaximum(int(maximum / scale));
        bar->setValue(int(value / scale));
    });
    if (copied) {
        AttachCopyFailed = false;
        return;
    }
    if (bar)
        bar->setValue(0);
    client_.boxes().show(u"Data Error"_s,
                         u"Unable to Copy "_s + AttachSrcPath + u" to this PC:   "_s + kCrlf + u"Error# "_s +
                             QString::number(CopyErrNumber) + u" - "_s + errorText(CopyErrNumber),
                         BoxIcon::Critical);
    AttachCopyFailed = true;
}

bool AttachmentFeature::CopyInBlocks(const QString& source, const QString& target,
                                     const std::function<void(qint64, qint64)>& progress)
{
    CopyErrNumber = 0;
    if (source.isEmpty() || target.isEmpty())
        return false;
    const qint64 size = QFileInfo(source).isFile() ? QFileInfo(source).size() : 0;
    if (size == 0)
        return false;
    if (size < 4000) {
        progress(1000, 1000);
        return CopyFileSafe(source, target, CopyErrNumber);
    }

    const qint64 maximum = size + 4001;
    progress(0, maximum);
    QFile in(source);
    QFile out(target);
    const auto fail = [&] {
        CopyErrNumber = errno != 0 ? errno : EIO;
        return false;
    };
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        return fail();
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail();
    constexpr qint64 kBlock = 4000;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 remaining = size;
    qint64 value = 0;
    while (remaining > 0) {
        const qint64 want = std::min(kBlock, remaining);
        errno = 0;
        if (in.read(buffer.data(), want) != want || out.write(buffer.constData(), want) != want)
            return fail();
        remaining -= want;
        if (want == kBlock) {
            value += kBlock;
            progress(value, maximum);
            doEvents();
        }
    }
    errno = 0;
    if (!out.flush())
        return fail();
    progress(maximum, maximum);
    doEvents();
    return true;
}

void AttachmentFeature::SendATT()
{
    XferMessage.clear();
    WaitPointer pointer;
    doEvents();
    BlockUploadRequest request;
    request.path = AttachCopyPath;
    request.serverName = cp1252::encode(AttachNewName);
    request.typeWord = "ATT";
    request.endType = "ATT";
    request.awaitConfirmation = true;
    const BlockUploadResult result = protocol_.blockUpload.SendFramedFile(request, uploadBox_);
    if (result.succeeded()) {
        uploadConfirmed_ = true;
        // "AttachmentSaved" has armed the list upload; a confirmation by
        // "GotFILE" alone ends the add the same way.
        ATUDTIM.setEnabled(true);
        return;
    }
    pointer.release();
    // Gone before anything can open it: the list reloaded below no longer
    // holds this number, and another station may add its own file under it.
    dropLocalCopy();
    if (unloading_) {
        CloseUploadBoxes();
        return;
    }
    if (const std::optional<BoxRequest> box = result.sendFailedBox())
        client_.boxes().show(*box);
    XferMessage = result.XferMessage;
    CloseUploadBoxes();
    if (form_)
        form_->move(px(5), px(2));
    client_.boxes().show(u"ERROR"_s,
                         XferMessage.size() >= 2 ? XferMessage
                                                 : u"Failed to send Attachment File to VORN Tessivane II Server!  "_s,
                         BoxIcon::Exclamation);
    WaitPointer again;
    doEvents();
    KillUploadAndRefresh();
}

void AttachmentFeature::CloseUploadBoxes()
{
    if (uploadBox_)
        uploadBox_->done(QDialog::Rejected);
    if (copyBox_)
        copyBox_->done(QDialog::Rejected);
    if (desc_)
        desc_->reject();
}

void AttachmentFeature::KillUploadAndRefresh()
{
    list.Erase();
    SendLayer& sender = protocol_.sender;
    ProtocolState& state = protocol_.state;
    const AnswerWait result = sender.waitForAnswer(
        state.AttachDataReceived,
        [&] {
            // The server drops the partial file, then sends the list as it stands.
            sender.SocSND("ENDKIL");
            doEvents();
            return sender.sendRequest("REQLAT");
        },
        std::nullopt, 3000);
    if (result != AnswerWait::Answered) {
        client_.boxes().show(listProblemBox());
        if (form_)
            form_->LV1->clear();
        return;
    }
    LoadAttachmentList();
    FillAttachList();
}

void AttachmentFeature::ATUDTIM_Timer()
{
    ATUDTIM.setEnabled(false);
    // Only the end of this station's own upload: a stray confirmation
    // uploads nothing.
    if (uploadBox_)
        listUploadDue_ = true;
    if (!listUploadDue_)
        return;
    if (client_.hasEnded()) {
        listUploadDue_ = false;
        return;
    }
    // Another file still holds the link (a roster or record upload, a framed
    // upload): the server already stores the attachment, so the list that
    // names it must not be refused as busy and lost. Try again next tick, with
    // the add still under way.
    if (linkBusy()) {
        ATUDTIM.setEnabled(true);
        return;
    }
    if (uploadBox_)
        uploadBox_->done(QDialog::Accepted);
    const UploadResult sent = protocol_.upload.SendFile(attachmentPath(u"ATCH.lst"_s), "LST");
    if (sent == UploadResult::Busy) {
        ATUDTIM.setEnabled(true);
        return;
    }
    listUploadDue_ = false;
    FillAttachList();
}

bool AttachmentFeature::linkBusy() const
{
    return protocol_.upload.busy() || protocol_.state.BigXfer;
}

void AttachmentFeature::dropLocalCopy()
{
    // A copy whose upload failed must not stand in for the attachment that
    // another station adds under the same number.
    if (!AttachCopyPath.isEmpty())
        QFile::remove(AttachCopyPath);
}

} // namespace qev
