#include "team/AttachmentFeature.h"

#include "platform/Cp1252.h"
#include "platform/FileDialogs.h"
#include "platform/ShellOpen.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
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
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <system_error>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kCrlf = u"\r\n"_s;
const QString kListProblem = u"Problem acquiring Attachment Data List from VORN Tessivane Server!        "_s;
const QString kFileProblem = u"Problem acquiring Attachment File from VORN Tessivane Server!        "_s;

// How long the add's list waits for another upload to free the link.
constexpr int kLinkWaitMs = 30000;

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
    } else if (name == u"AttachDESC"_s && liveWindow(desc_)) {
        desc_->reject();
    } else if (name == u"AttCopySave"_s && copyBox_) {
        copyBox_->Timer1.setEnabled(false);
        copyBox_->done(QDialog::Rejected);
    } else if (AttachFORM* form = liveWindow(form_); name == u"AttachFORM"_s && form) {
        form->close();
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
    heardAtListAnswer_ = noticesHeard_;
    qev::LoadAttachmentList(attachmentPath(u"ATCH.lst"_s), list);
}

void AttachmentFeature::SaveAttachmentList()
{
    qev::SaveAttachmentList(attachmentPath(u"ATCH.lst"_s), list);
}

void AttachmentFeature::FillAttachList()
{
    if (AttachFORM* form = liveWindow(form_))
        form->FillAttachList(list);
}

void AttachmentFeature::armUpdate()
{
    ++noticesHeard_;
    if (AttachFORM* form = liveWindow(form_)) {
        ++noticesWaiting_;
        form->UpdateTIM.setEnabled(true);
    }
}

void AttachmentFeature::windowClosed(AttachFORM& form)
{
    // The live update is the window's own: it stops with it.
    form.UpdateTIM.setEnabled(false);
    noticesWaiting_ = 0;
    if (seams_.formOpen)
        seams_.formOpen(false);
    // An add still being described ends with its window.
    if (AttachDESC* desc = liveWindow(desc_); desc && desc->parent() == &form)
        desc->reject();
    // Inside a wait (a fetch, a list request, an add) the window is only
    // hidden until the wait ends; the code that waited sees it closing.
    form.deleteLater();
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
    const AnswerWait result = requestList();
    // Not when the station is ending: nobody waits for the list then.
    if (timeoutBox && (result == AnswerWait::TimedOut || result == AnswerWait::SendFailed))
        client_.boxes().show(listProblemBox());
    return result == AnswerWait::Answered;
}

AnswerWait AttachmentFeature::requestList()
{
    list.Erase();
    SendLayer& sender = protocol_.sender;
    return sender.waitForAnswer(protocol_.state.AttachDataReceived,
                                [&sender] { return sender.sendRequest("REQLAT"); }, std::nullopt, 3000);
}

void AttachmentFeature::mnuAttach_Click()
{
    if (accessLevel() < 2)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    if (protocol_.sender.afterUpload(this, [this] { mnuAttach_Click(); }))
        return;
    if (!beginRequest()) {
        client_.boxes().beep();
        return;
    }
    const bool listed = RequestAttachList();
    requesting_ = false;
    if (!listed)
        return;
    // A window that closed during a wait is not shown again: a new one is made.
    AttachFORM* form = liveWindow(form_);
    if (!form) {
        form = new AttachFORM(*this, client_.shell.CaseNumber, accessLevel() > 2, &client_.Main());
        form_ = form;
        connect(form, &QDialog::finished, this, [this, form] { windowClosed(*form); });
        if (seams_.formOpen)
            seams_.formOpen(true);
    }
    FillAttachList();
    form->show();
    form->raise();
}

bool AttachmentFeature::FetchIfMissing(const QString& name, const QObject* owner)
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

    const std::optional<WaitGuard> window = owner ? std::optional<WaitGuard>(owner) : std::nullopt;
    const QByteArray wireName = cp1252::encode(name);
    SendLayer& sender = protocol_.sender;
    ProtocolState& state = protocol_.state;
    // A file that comes after the wait has given up is still stored under
    // this name, never under the name of a later request. The wait ends
    // early when the file's transfer was given up on its way.
    // A plain ticket with its own "asked" mark: g++ takes an optional one
    // for used before set.
    OpenRequests<QByteArray>* const requests = seams_.requestedFiles;
    OpenRequests<QByteArray>::Ticket ticket = 0;
    bool asked = false;
    const auto send = [&] {
        asked = requests != nullptr;
        if (asked)
            ticket = requests->asked(wireName);
        const bool sent = sender.SocSND("REQATT" + sender.GetReqID() + wireName);
        if (!sent && asked)
            requests->withdraw(ticket);
        return sent;
    };
    const auto lost = [&] { return asked && !requests->isAwaited(ticket); };
    const AnswerWait result = sender.waitForAnswer(state.AttachDataReceived, send, std::nullopt, fetchWaitMs, lost);
    state.AttachDataReceived = false;
    // The flag also answers a list request, and a write that failed leaves
    // no file: only an attachment that is really there counts.
    if (result != AnswerWait::Answered || !QFileInfo(attachmentPath(name)).isFile()) {
        // A window closed meanwhile hears nothing more of its fetch.
        if (result != AnswerWait::Ended && !(window && window->closed()))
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

void AttachmentFeature::openAttachment(const QString& name, const QObject* owner)
{
    // A file still to fetch is asked for once the upload that holds the link
    // has ended, for a window that is still there to have asked.
    if (!QFileInfo(attachmentPath(name)).isFile()
        && protocol_.sender.afterUpload(this, [this, name, hadOwner = owner != nullptr,
                                            window = QPointer<QObject>(const_cast<QObject*>(owner))] {
            if (!hadOwner || window)
                openAttachment(name, window);
        }))
        return;
    if (!beginRequest()) {
        client_.boxes().beep();
        return;
    }
    const std::optional<WaitGuard> window = owner ? std::optional<WaitGuard>(owner) : std::nullopt;
    const bool present = FetchIfMissing(name, owner);
    requesting_ = false;
    // Opened only for a window that is still there to have asked for it.
    if (present && !(window && window->closed()))
        ExamineAttachment(attachmentPath(name));
}

void AttachmentFeature::examineRow(const std::optional<QString>& name)
{
    if (!name) {
        client_.boxes().show(u"ERROR"_s, u"ERROR: Nothing Selected to examine.            "_s, BoxIcon::Critical);
        return;
    }
    if (!name->isEmpty())
        openAttachment(*name, liveWindow(form_));
}

void AttachmentFeature::UpdateTIM_Timer()
{
    // The timer is the window's: a window that is closing asks for nothing.
    AttachFORM* form = liveWindow(form_);
    if (!form)
        return;
    form->UpdateTIM.setEnabled(false);
    if (accessLevel() < 2) {
        noticesWaiting_ = 0;
        return;
    }
    // Another request of this window is waiting for its answer, which shares
    // the flag this one would wait on, or this station's own add is under
    // way and holds its new entry in the list: try again once it has ended
    // (the add's own notice is then skipped).
    // An upload that holds the link (a record save's, say) would hold the
    // request up too: the refresh waits for its end, its notices still due.
    if (adding() || requesting_ || protocol_.sender.uploadUnderWay()) {
        form->UpdateTIM.setEnabled(true);
        return;
    }
    // One request answers every notice that came meanwhile. The station's
    // own add's notice is skipped only when it came alone: another station's
    // add announced in the same wait must still be fetched.
    const int notices = std::exchange(noticesWaiting_, 0);
    if (std::exchange(SkipAttachUpdate, false) && notices <= 1)
        return;
    const WaitGuard window(form);
    beginRequest();
    const AnswerWait result = requestList();
    requesting_ = false;
    if (window.closed() || result == AnswerWait::Ended)
        return;
    if (result != AnswerWait::Answered) {
        client_.boxes().show(listProblemBox());
        return;
    }
    FillAttachList();
}

// ---- adding ------------------------------------------------------------------

void AttachmentFeature::AddAttach_Click()
{
    if (accessLevel() < 3)
        return;
    if (adding() || recordSaveRunning()) {
        client_.boxes().beep();
        return;
    }
    OpenFileRequest request;
    request.title = u"Open Attachment File"_s;
    request.directory = client_.shell.IntelUploadPath;
    request.filter = u"All (*)"_s;
    AttachFORM* form = liveWindow(form_);
    const WaitGuard window(form);
    const std::optional<QString> path = dialogs_.openFileName(form, request);
    // The file dialog is a wait: the window may have closed behind it.
    if (window.closed())
        return;
    if (path && path->size() > 5) {
        AddAttachmentFile(*path);
        FillAttachList();
    }
}

void AttachmentFeature::GotADrop(const QString& path)
{
    // A drop reaches the add after the drop has ended: its window may be gone.
    if (accessLevel() < 3 || path.size() < 4 || !liveWindow(form_))
        return;
    QString clean;
    for (const QChar c : path)
        if (c.unicode() >= 32)
            clean += c;
    AddAttachmentFile(clean);
}

QString AttachmentFeature::withdrawEditing()
{
    unloading_ = true;
    if (uploadConfirmed_)
        return storedLine();
    // Its whole file has gone: the server's answer, on its way, tells whether
    // it holds it, and the add tells the user then.
    if (uploadBox_ && uploadBox_->bodyGone) {
        withdrawnAfterBody_ = true;
        return {};
    }
    if (protocol_.blockUpload.busy())
        protocol_.blockUpload.cancel();
    if (AttachDESC* desc = liveWindow(desc_); desc && desc->isVisible()) {
        desc->freeze();
        return u"The attachment was not added. Its description stays in its window so you can copy it."_s;
    }
    return u"The attachment was not added."_s;
}

QString AttachmentFeature::storedLine() const
{
    return u"The attachment "_s + AttachNewName + u" was stored on the server and is listed."_s;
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
    if (adding() || requesting_ || recordSaveRunning()) {
        // One add at a time (its list upload included), and none while a
        // list or file request waits or a record save runs: the editor is
        // not modal, so the add would run inside the save's waits.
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
    described_ = false;
    // Adding a file is editing work from its description on: a drop of the
    // access ends it at its next step, as closing its window does.
    protocol_.editing.enter(this, [this] { return withdrawEditing(); });
    const auto done = qScopeGuard([this] {
        adding_ = false;
        unloading_ = false;
        protocol_.editing.leave(this);
        wayOutMayGoOn();
    });
    // The add belongs to its window: once that closes, the add ends at its
    // next step without asking anything more, until the copy starts; the copy
    // and the upload then run in boxes of their own and finish what they began.
    const QPointer<AttachFORM> owner = liveWindow(form_);
    const std::optional<WaitGuard> window = owner ? std::optional<WaitGuard>(owner.data()) : std::nullopt;
    const auto windowGone = [&window] { return window && window->closed(); };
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
        desc_ = new AttachDESC(client_.boxes(), AttachOrigName, AttachNewName,
                               [this](const QString& text) {
                                   if (!text.isEmpty())
                                       AttachDescText = text;
                                   AttachDescOpen = false;
                               },
                               owner ? static_cast<QWidget*>(owner.data()) : &client_.Main());
        desc_->show();
        // Any close of the dialog, or of its window, ends this wait.
        waitUntil([&] { return !AttachDescOpen || client_.hasEnded() || windowGone(); });
        doEvents();
        if (client_.hasEnded() || unloading_ || windowGone())
            return;
        if (!AttachDescText.isEmpty())
            break;
        const BoxAnswer answer = client_.boxes().show(
            u"Cancel Attachment"_s,
            u"You did not enter a description for this attachment. Do you want to CANCEL this attachment?   "_s,
            BoxIcon::None, BoxButtons::YesNo);
        if (answer == BoxAnswer::Yes || windowGone())
            return;
        AttachDescOpen = true;
    }
    described_ = true;
    uploadConfirmed_ = false;

    WaitPointer pointer;
    const bool listed = readListAgain();
    if (unloading_ || windowGone())
        return;
    if (!listed) {
        pointer.release();
        client_.boxes().show(listProblemBox());
        return;
    }
    // An entry an earlier add reserved and could not take back (its link
    // ended) comes off the server's list before this add numbers its file;
    // while it cannot, no add numbers a file after it.
    const bool owedTakenBack = takeBack(false);
    if (unloading_ || windowGone())
        return;
    if (!owedTakenBack) {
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
    withdrawnAfterBody_ = false;
    reserved_ = false;
    // From here on the work folder may hold the copy (or part of it); it
    // stays only once the server has confirmed the upload.
    const auto dropCopy = qScopeGuard([this] {
        if (!uploadConfirmed_)
            dropLocalCopy();
    });
    copyBox_ = new AttCopySave([this](AttCopySave&) { runCopy(); }, &client_.Main());
    execModal(*copyBox_);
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
    ownEntry_ = entry;
    doEvents();
    SaveAttachmentList();

    pointer.release();
    uploadBox_ = new ATTSaveForm([this] { SendATT(); }, [this] { protocol_.blockUpload.cancel(); }, &client_.Main());
    execModal(*uploadBox_);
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
    // "Cancel" from here on gives the add up, also before the body starts.
    protocol_.state.XferTimeoutFlag = false;
    WaitPointer pointer;
    doEvents();
    const ListPut reserve = reserveNumber();
    if (reserve != ListPut::Put) {
        pointer.release();
        dropLocalCopy();
        CloseUploadBoxes();
        abandonReservation();
        if (reserve != ListPut::Stopped && !unloading_ && !client_.hasEnded())
            client_.boxes().show(listProblemBox());
        return;
    }
    BlockUploadRequest request;
    request.path = AttachCopyPath;
    request.serverName = cp1252::encode(AttachNewName);
    request.typeWord = "ATT";
    request.endType = "ATT";
    request.awaitConfirmation = true;
    const BlockUploadResult result = protocol_.blockUpload.SendFramedFile(request, uploadBox_);
    const bool withdrawnAfterBody = std::exchange(withdrawnAfterBody_, false);
    if (result.succeeded()) {
        uploadConfirmed_ = true;
        reserved_ = false;
        dropOwed();
        // "AttachmentSaved" has armed the list upload; a confirmation by
        // "GotFILE" alone ends the add the same way.
        ATUDTIM.setEnabled(true);
        // The server holds the file, listed under the number its add
        // reserved before the body.
        if (withdrawnAfterBody)
            client_.boxes().show(u"Attachment Added"_s, storedLine() + u" Your editing access was withdrawn since."_s,
                                 BoxIcon::Information);
        return;
    }
    pointer.release();
    // Gone before anything can open it: the list reloaded below no longer
    // holds this number, and another station may add its own file under it.
    dropLocalCopy();
    if (unloading_) {
        CloseUploadBoxes();
        abandonReservation();
        if (withdrawnAfterBody)
            client_.boxes().show(u"Editing Stopped"_s,
                                 u"Your editing access was withdrawn.\r\nThe attachment was not added."_s,
                                 BoxIcon::Information);
        return;
    }
    if (const std::optional<BoxRequest> box = result.sendFailedBox())
        client_.boxes().show(*box);
    XferMessage = result.XferMessage;
    CloseUploadBoxes();
    if (AttachFORM* form = liveWindow(form_))
        form->move(px(5), px(2));
    client_.boxes().show(u"ERROR"_s,
                         XferMessage.size() >= 2 ? XferMessage
                                                 : u"Failed to send Attachment File to VORN Tessivane II Server!  "_s,
                         BoxIcon::Exclamation);
    // The station ended the link on a silent server: the entry reserved
    // before the body stays owed and is taken back once the next join has
    // ended (or by the next add); the lost link's box says why it ended.
    if (!client_.StatCheck())
        return;
    WaitPointer again;
    doEvents();
    KillUploadAndRefresh(result.killSent);
}

void AttachmentFeature::CloseUploadBoxes()
{
    if (uploadBox_)
        uploadBox_->done(QDialog::Rejected);
    if (copyBox_)
        copyBox_->done(QDialog::Rejected);
    if (AttachDESC* desc = liveWindow(desc_))
        desc->reject();
}

void AttachmentFeature::KillUploadAndRefresh(bool killSent)
{
    list.Erase();
    SendLayer& sender = protocol_.sender;
    ProtocolState& state = protocol_.state;
    const AnswerWait result = sender.waitForAnswer(
        state.AttachDataReceived,
        [&] {
            // The server drops the partial file, then sends the list as it
            // stands. An upload stopped at a block's edge told it already.
            if (!killSent) {
                sender.SocSND("ENDKIL");
                doEvents();
            }
            return sender.sendRequest("REQLAT");
        },
        std::nullopt, 3000);
    if (result != AnswerWait::Answered) {
        // Reported only to a window that still shows the list.
        if (AttachFORM* form = liveWindow(form_); form && result != AnswerWait::Ended) {
            client_.boxes().show(listProblemBox());
            if (AttachFORM* still = liveWindow(form_))
                still->LV1->clear();
        }
        return;
    }
    // The list in hand is as new as its answer: a notice heard since (another
    // station's add meanwhile) has it read again before it goes up.
    heardAtList_ = heardAtListAnswer_;
    LoadAttachmentList();
    withdrawReservation();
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
    if (linkBusy() || requesting_) {
        ATUDTIM.setEnabled(true);
        return;
    }
    // A confirmation heard again while the list goes up arms nothing more.
    if (std::exchange(listPutting_, true))
        return;
    const auto putDone = qScopeGuard([this] { listPutting_ = false; });
    // The list this station uploads is the server's latest with this add's
    // entry, so no entry another station listed meanwhile is dropped, also
    // when its notice came during this add's body and was not seen.
    bool nameTaken = false;
    const ListPut put = putList({[this, &nameTaken](bool) {
                                     const Merge merged = mergeOwnEntry();
                                     nameTaken = merged == Merge::NameTaken;
                                     return merged == Merge::Merged ? Change::Made : Change::Failed;
                                 },
                                 [this] { return ownEntryListed(); },
                                 // Editing access withdrawn: the entry held
                                 // before the body stays.
                                 [this] { return client_.hasEnded() || !protocol_.editing.allowed(); }},
                                true);
    if (put == ListPut::LinkBusy) {
        ATUDTIM.setEnabled(true);
        return;
    }
    listUploadDue_ = false;
    const auto afterList = qScopeGuard([this] { wayOutMayGoOn(); });
    if (put == ListPut::Stopped || client_.hasEnded()) {
        if (uploadBox_)
            uploadBox_->done(QDialog::Rejected);
        return;
    }
    if (put != ListPut::Put) {
        // Unlisted, the name is another file's, or will be: this copy
        // must not stand in for it.
        dropLocalCopy();
        if (uploadBox_)
            uploadBox_->done(QDialog::Rejected);
        if (!nameTaken)
            client_.boxes().show(listProblemBox());
        else
            client_.boxes().show(
                u"Attachment Not Listed"_s,
                u"Another station added an attachment as "_s + cp1252::decode(ownEntry_.FileName) +
                    u" at the same moment: the server may hold this file under that name in place of theirs. "
                    u"This file was not added to the list: add it again, and have the other station check "
                    u"its attachment."_s,
                BoxIcon::Exclamation);
        FillAttachList();
        return;
    }
    if (uploadBox_)
        uploadBox_->done(QDialog::Accepted);
    FillAttachList();
}

bool AttachmentFeature::recordSaveRunning() const
{
    return seams_.recordSaveRunning && seams_.recordSaveRunning();
}

bool AttachmentFeature::linkBusy() const
{
    return protocol_.upload.busy() || protocol_.state.BigXfer;
}

bool AttachmentFeature::readListAgain()
{
    requesting_ = true;
    const bool listed = requestList() == AnswerWait::Answered;
    requesting_ = false;
    heardAtList_ = listed ? heardAtListAnswer_ : -1;
    return listed;
}

AttachmentFeature::ListPut AttachmentFeature::putList(const ListChange& change, bool readFirst)
{
    const auto failed = [&] { return change.stopped() ? ListPut::Stopped : ListPut::ListFailed; };
    bool checkFailed = false;
    // The list is the server's, read back after this change went up.
    bool readBack = false;
    for (int round = 0; round < 4; ++round) {
        // The list in hand serves unless another list was announced since it came.
        if ((std::exchange(readFirst, false) || noticesHeard_ != heardAtList_) && !readListAgain())
            return failed();
        if (change.stopped())
            return ListPut::Stopped;
        const int heardAtBasis = heardAtList_;
        const Change made = change.make(std::exchange(checkFailed, false));
        if (made == Change::Failed)
            return ListPut::ListFailed;
        if (made == Change::Nothing)
            return ListPut::Put;
        const AttachmentTable sent = list;
        // A list that went up since the read would be replaced by this one:
        // read again first.
        const ListUpload upload = uploadList([&] { return noticesHeard_ != heardAtBasis; }, change.work);
        if (upload == ListUpload::Stale) {
            readBack = false;
            continue;
        }
        if (upload == ListUpload::LinkBusy)
            return change.stopped() ? ListPut::Stopped : ListPut::LinkBusy;
        if (upload == ListUpload::Failed || !readListAgain())
            return failed();
        readBack = true;
        if (change.stopped())
            return ListPut::Stopped;
        // Besides this station's own notice, the server announced another
        // list before its answer. One built on this list adds its own to it;
        // one stored before this list was replaced by it, and what it added
        // is known only to that station: uploading this list again brings
        // nothing back, so the user is told.
        const bool replacedAnother = heardAtList_ - heardAtBasis > 1 && !addsEntries(sent);
        if (change.holds() && !replacedAnother)
            return ListPut::Put;
        if (change.holds() && !change.placesAgain) {
            client_.boxes().show(
                u"Attachment List Replaced"_s,
                u"Another station changed the attachment list while this station's list was on its way to the "
                u"server, which stored this list after theirs: an attachment that station added may be missing "
                u"from the list. Have it check its attachments and add a missing one again."_s,
                BoxIcon::Exclamation);
            return change.stopped() ? ListPut::Stopped : ListPut::Put;
        }
        checkFailed = true;
    }
    return readBack && change.holds() ? ListPut::Put : ListPut::ListFailed;
}

AttachmentFeature::ListPut AttachmentFeature::reserveNumber()
{
    // A number that another station's add may also have taken, from a list
    // read before this entry was in it.
    int contested = 0;
    int number = 0;
    const ListPut put = putList(
        {[&](bool checkFailed) {
             // Replaced by a list read before this entry went up, or stored
             // before it: that add may hold this number.
             if (checkFailed)
                 contested = number;
             number = placeOwnEntry(contested);
             if (number == 0)
                 return Change::Failed;
             reserved_ = true;
             keepOwed();
             return Change::Made;
         },
         [this] { return ownEntryListedAlone(); },
         [this] { return unloading_ || protocol_.state.XferTimeoutFlag || client_.hasEnded(); },
         SimpleUpload::Work::New, true},
        false);
    return put == ListPut::LinkBusy ? ListPut::ListFailed : put;
}

bool AttachmentFeature::addsEntries(const AttachmentTable& before) const
{
    const int had = std::clamp(before.AttachCount, 0, AttachmentTable::kMaxEntries);
    for (int i = 1; i <= std::clamp(list.AttachCount, 0, AttachmentTable::kMaxEntries); ++i) {
        const AttachmentRec& entry = list.Attachments[size_t(i)];
        const auto first = before.Attachments.begin() + 1;
        if (std::find(first, first + had, entry) == first + had)
            return true;
    }
    return false;
}

bool AttachmentFeature::isOwnEntry(const AttachmentRec& entry) const
{
    return entry.FileName == ownEntry_.FileName && entry.Description == ownEntry_.Description;
}

bool AttachmentFeature::ownEntryListedAlone() const
{
    int named = 0;
    bool own = false;
    for (int i = 1; i <= std::min(list.AttachCount, AttachmentTable::kMaxEntries); ++i) {
        const AttachmentRec& entry = list.Attachments[size_t(i)];
        if (entry.FileName != ownEntry_.FileName)
            continue;
        ++named;
        own = own || isOwnEntry(entry);
    }
    return named == 1 && own;
}

bool AttachmentFeature::ownEntryListed() const
{
    const int count = std::clamp(list.AttachCount, 0, AttachmentTable::kMaxEntries);
    const auto first = list.Attachments.begin() + 1;
    return std::any_of(first, first + count, [this](const AttachmentRec& entry) { return isOwnEntry(entry); });
}

bool AttachmentFeature::dropOwnEntries()
{
    const int count = std::clamp(list.AttachCount, 0, AttachmentTable::kMaxEntries);
    int kept = 0;
    for (int i = 1; i <= count; ++i)
        if (!isOwnEntry(list.Attachments[size_t(i)]))
            list.Attachments[size_t(++kept)] = list.Attachments[size_t(i)];
    for (int i = kept + 1; i <= count; ++i)
        list.Attachments[size_t(i)] = AttachmentRec{};
    list.AttachCount = kept;
    return kept != count;
}

int AttachmentFeature::placeOwnEntry(int avoid)
{
    dropOwnEntries();
    const int count = list.AttachCount;
    if (count + 1 > AttachmentTable::kMaxEntries)
        return 0;

    const QString caseNumber = client_.shell.CaseNumber;
    const auto listed = [this, count](const QByteArray& name) {
        for (int i = 1; i <= count; ++i)
            if (list.Attachments[size_t(i)].FileName == name)
                return true;
        return false;
    };
    int n = count + 1;
    while (n <= AttachmentTable::kMaxEntries &&
           (n == avoid || listed(cp1252::encode(AttachmentName(n, caseNumber, AttachExt)))))
        ++n;
    if (n > AttachmentTable::kMaxEntries)
        return 0;
    const QString name = AttachmentName(n, caseNumber, AttachExt);
    const QString path = attachmentPath(name);
    if (path != AttachCopyPath) {
        // A file of that name here is an older copy the server's list no
        // longer names.
        QFile::remove(path);
        if (!QFile::rename(AttachCopyPath, path))
            return 0;
        AttachCopyPath = path;
        AttachNewName = name;
    }
    ownEntry_.FileName = cp1252::encode(name);
    list.Attachments[size_t(count + 1)] = ownEntry_;
    list.AttachCount = count + 1;
    SaveAttachmentList();
    return n;
}

AttachmentFeature::ListUpload AttachmentFeature::uploadList(const std::function<bool()>& stale,
                                                            SimpleUpload::Work work)
{
    // Another upload may hold the link (a roster or record file): the list
    // waits behind it.
    QDeadlineTimer limit(kLinkWaitMs);
    for (;;) {
        waitUntil([this] { return !linkBusy() || client_.hasEnded(); }, int(limit.remainingTime()));
        if (client_.hasEnded())
            return ListUpload::Failed;
        if (linkBusy())
            return ListUpload::LinkBusy;
        if (stale && stale())
            return ListUpload::Stale;
        const UploadResult sent = protocol_.upload.SendFile(attachmentPath(u"ATCH.lst"_s), "LST", work);
        if (sent != UploadResult::Busy)
            return sent == UploadResult::Sent ? ListUpload::Sent : ListUpload::Failed;
        if (limit.hasExpired())
            return ListUpload::LinkBusy;
    }
}

void AttachmentFeature::withdrawReservation(bool readFirst)
{
    if (!reserved_)
        return;
    // Taken back even when the add was cancelled, its window closed or
    // editing access was withdrawn (which may be why the add ended): only
    // the station's end stops it. Until the server's list is seen without
    // it, the entry stays owed.
    const ListPut put = putList({[this](bool) {
                 if (!dropOwnEntries())
                     return Change::Nothing;
                 SaveAttachmentList();
                 return Change::Made;
             },
             [this] { return !ownEntryListed(); }, [this] { return client_.hasEnded(); },
             SimpleUpload::Work::TakeBack},
            readFirst);
    if (put != ListPut::Put)
        return;
    reserved_ = false;
    dropOwed();
}

bool AttachmentFeature::takeBack(bool readFirst)
{
    if (!reserved_) {
        const std::optional<AttachmentRec> owed = readOwed();
        if (!owed)
            return true;
        ownEntry_ = *owed;
        reserved_ = true;
    }
    withdrawReservation(readFirst);
    return !reserved_;
}

bool AttachmentFeature::takeBackOwedEntry()
{
    if (!reserved_ && !readOwed())
        return true;
    if (client_.hasEnded() || !client_.StatCheck())
        return false;
    // The add under way takes it back before it numbers its file; a list
    // request or another upload holding the link goes first.
    if (adding())
        return false;
    if (requesting_ || linkBusy()) {
        QTimer::singleShot(1000, this, [this] { takeBackOwedEntry(); });
        return false;
    }
    const bool done = takeBack(true);
    if (done)
        FillAttachList();
    return done;
}

QString AttachmentFeature::owedEntryPath() const
{
    const QString folder = client_.shell.StickyPath;
    return folder.isEmpty() ? QString() : folder + u"/ATCHOwed.dat"_s;
}

void AttachmentFeature::keepOwed()
{
    const QString path = owedEntryPath();
    if (path.isEmpty())
        return;
    ReplaceFileWhole(path, cp1252::encode(client_.shell.CaseNumber) + "\r\n" + ownEntry_.FileName + "\r\n"
                               + ownEntry_.Description + "\r\n");
}

void AttachmentFeature::dropOwed()
{
    if (const QString path = owedEntryPath(); !path.isEmpty())
        QFile::remove(path);
}

std::optional<AttachmentRec> AttachmentFeature::readOwed() const
{
    const QString path = owedEntryPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    const auto line = [&lines](qsizetype i) {
        return i < lines.size() ? QByteArray(lines[i]).removeIf([](char c) { return c == '\r'; }) : QByteArray();
    };
    const QString caseNumber = client_.shell.CaseNumber;
    // Not known yet: the entry waits for the event's number.
    if (caseNumber.isEmpty())
        return std::nullopt;
    AttachmentRec entry;
    entry.FileName = line(1);
    entry.Description = line(2);
    // Another event's entry is no longer this station's to take back.
    if (line(0) != cp1252::encode(caseNumber) || entry.FileName.isEmpty()) {
        file.close();
        QFile::remove(path);
        return std::nullopt;
    }
    return entry;
}

bool AttachmentFeature::holdWayOut(std::function<void()> resume)
{
    if (!adding() || wayOutResume_)
        return false;
    wayOutResume_ = std::move(resume);
    // Nothing of the add asks the user anything more.
    unloading_ = adding_;
    if (uploadBox_) {
        // Its whole file has gone: the server's answer and the list that
        // names it end the add. Before that the body stops at its next
        // block's edge, or the upload before its body.
        if (!uploadBox_->bodyGone)
            protocol_.blockUpload.cancel();
    } else if (copyBox_) {
        copyBox_->Timer1.setEnabled(false);
        copyBox_->done(QDialog::Rejected);
    } else if (AttachDESC* desc = liveWindow(desc_)) {
        desc->reject();
    }
    return true;
}

void AttachmentFeature::wayOutMayGoOn()
{
    if (adding() || !wayOutResume_)
        return;
    const std::function<void()> resume = std::exchange(wayOutResume_, {});
    if (std::exchange(described_, false) && !uploadConfirmed_) {
        QString text = u"The program is closing: the attachment "_s + AttachOrigName + u" was not added."_s;
        if (reserved_)
            text += u" Its entry may stay on the server's attachment list until this station connects again."_s;
        client_.boxes().show(u"Attachment Not Added"_s, text, BoxIcon::Information);
    }
    resume();
}

void AttachmentFeature::abandonReservation()
{
    if (!reserved_ || client_.hasEnded())
        return;
    withdrawReservation(true);
    FillAttachList();
}

AttachmentFeature::Merge AttachmentFeature::mergeOwnEntry()
{
    const int count = std::clamp(list.AttachCount, 0, AttachmentTable::kMaxEntries);
    for (int i = 1; i <= count; ++i) {
        const AttachmentRec& entry = list.Attachments[size_t(i)];
        if (entry.FileName != ownEntry_.FileName)
            continue;
        // Listed already (its number was held before the body), or the name
        // is another station's file, whose upload met this one's.
        return isOwnEntry(entry) ? Merge::Merged : Merge::NameTaken;
    }
    if (count + 1 > AttachmentTable::kMaxEntries)
        return Merge::ListFull;
    list.AttachCount = count + 1;
    list.Attachments[size_t(count + 1)] = ownEntry_;
    SaveAttachmentList();
    return Merge::Merged;
}

void AttachmentFeature::dropLocalCopy()
{
    // A copy whose upload failed must not stand in for the attachment that
    // another station adds under the same number.
    if (!AttachCopyPath.isEmpty())
        QFile::remove(AttachCopyPath);
}

} // namespace qev
