#include "views/LogCopies.h"

#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Printers.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "views/LogSearch.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/RichTextPrint.h"
#include "views/RtfWriter.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kReportFilter = u"RTF REPORT Files (*.rtf)"_s;

// Writes a file in place of the old one, whole or not at all (into a
// temporary file beside it, renamed at the end), a stretch at a time, so a
// long log goes out over several turns rather than in one. Each stretch is
// handed to the disk as it is written, and the one before it waited for then;
// the sync before the rename, a short while after the last stretch, checks
// that all of it is on the disk. On failure gives the system's error number
// (EIO when the system named none).
class SteppedFileWrite {
public:
    SteppedFileWrite(const QString& path, rtf::Pieces pieces, LogCopies::WriteBackStart startWriteBack,
                     LogCopies::DiskSync syncToDisk)
        : file_(path), pieces_(std::move(pieces)), startWriteBack_(std::move(startWriteBack)),
          syncToDisk_(std::move(syncToDisk))
    {
    }

    // Writes on until the deadline; true once the file is in place or the
    // write has failed (errorNumber() then says why). A deadline that never
    // expires finishes the file without waiting between turns.
    bool step(const QDeadlineTimer& deadline)
    {
        constexpr qsizetype kStretch = 1 << 20;
        if (!opened_) {
            opened_ = true;
            errno = 0;
            if (!file_.open(QIODevice::WriteOnly) || !put(pieces_.head))
                return fail();
        }
        const QByteArray& body = pieces_.body;
        while (written_ < body.size()) {
            const qsizetype n = qMin(kStretch, body.size() - written_);
            if (!put(QByteArrayView(body.constData() + written_, n)))
                return fail();
            written_ += n;
            if (written_ < body.size() && deadline.hasExpired())
                return false;
        }
        if (!settling_.has_value()) {
            if (!put(pieces_.tail))
                return fail();
            // The disk gets a few turns to take what was handed to it.
            settling_ = QDeadlineTimer(kSettleMs);
        }
        if (!deadline.isForever() && !settling_->hasExpired())
            return false;
        // A write the disk did not take is told here, before the old file
        // is replaced.
        errno = 0;
        if ((syncToDisk_ ? syncToDisk_(file_.handle()) : ::fdatasync(file_.handle())) != 0)
            return fail();
        errno = 0;
        if (!file_.commit())
            return fail();
        return true;
    }

    // How long until the next step has work to do.
    int nextTurnMs() const
    {
        return settling_.has_value() ? int(qMax<qint64>(0, settling_->remainingTime())) : 0;
    }

    int errorNumber() const { return errorNumber_; }

private:
    static constexpr int kSettleMs = 30;

    QSaveFile file_;
    rtf::Pieces pieces_;
    LogCopies::WriteBackStart startWriteBack_;
    LogCopies::DiskSync syncToDisk_;
    qsizetype written_ = 0;
    qint64 handedOver_ = 0;
    qint64 waitedFor_ = 0;
    bool opened_ = false;
    std::optional<QDeadlineTimer> settling_;
    int errorNumber_ = 0;

    // Writes the bytes through to the file and starts their way to the
    // disk. The start is only a hint to the system: a stretch it does not
    // take is caught by the sync before the rename.
    bool put(QByteArrayView bytes)
    {
        errno = 0;
        if (file_.write(bytes.data(), bytes.size()) != bytes.size() || !file_.flush())
            return false;
        if (!bytes.isEmpty() && startWriteBack_)
            startWriteBack_(file_.handle(), handedOver_, bytes.size());
        // What was handed over before is waited for now, while this stretch
        // is on its way: what the disk has still to take stays near one
        // stretch, so neither a turn nor the sync before the rename waits for
        // much more, however large the file and slow the disk.
        if (handedOver_ > waitedFor_)
            ::sync_file_range(file_.handle(), waitedFor_, handedOver_ - waitedFor_,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        waitedFor_ = handedOver_;
        handedOver_ += bytes.size();
        return true;
    }
    bool fail()
    {
        errorNumber_ = errno != 0 ? errno : EIO;
        file_.cancelWriting();
        return true;
    }
};

// The hourglass for as long as it lives.
struct BusyPointer {
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// What a save holds from when it is asked until its file is in place or it
// has failed: the hourglass, and its count among the saves going on.
struct SaveHold {
    explicit SaveHold(std::shared_ptr<int> saves) : saves_(std::move(saves)) { ++*saves_; }
    ~SaveHold() { --*saves_; }
    SaveHold(const SaveHold&) = delete;
    SaveHold& operator=(const SaveHold&) = delete;

private:
    BusyPointer busy_;
    std::shared_ptr<int> saves_;
};

} // namespace

struct LogCopies::PendingFile {
    PendingFile(const QString& path, rtf::Pieces pieces, const LogCopies& copies, std::unique_ptr<SaveHold> hold)
        : write(path, std::move(pieces), copies.startWriteBack, copies.syncToDisk), hold(std::move(hold))
    {
    }
    SteppedFileWrite write;
    std::unique_ptr<SaveHold> hold;
};

LogCopies::LogCopies(Client& client, MainViews& views, Printers& printers, FileDialogs& dialogs,
                     QObject* parent)
    : QObject(parent), client_(client), views_(views), printers_(printers), dialogs_(dialogs)
{
    const MainMenus& m = client_.Main().menus;
    connect(m.mnuPrint, &QAction::triggered, this, &LogCopies::mnuPrint_Click);
    connect(m.mnuPrintNPP, &QAction::triggered, this, &LogCopies::mnuPrintNPP_Click);
    connect(m.mnuPrintADMIN, &QAction::triggered, this, &LogCopies::mnuPrintADMIN_Click);
    connect(m.mnuPrintNOC, &QAction::triggered, this, &LogCopies::mnuPrintNOC_Click);
    connect(m.mnuSave, &QAction::triggered, this, &LogCopies::mnuSave_Click);
    connect(m.mnuSaveNPP, &QAction::triggered, this, &LogCopies::mnuSaveNPP_Click);
    connect(m.mnuSaveADMIN, &QAction::triggered, this, &LogCopies::mnuSaveADMIN_Click);
    connect(m.mnuSaveNOCcopy, &QAction::triggered, this, &LogCopies::mnuSaveNOCcopy_Click);

    startWriteBack = [](int fd, qint64 offset, qint64 length) {
        return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    };
    syncToDisk = [](int fd) { return ::fdatasync(fd); };
    fileSteps_.setSingleShot(true);
    connect(&fileSteps_, &QTimer::timeout, this, &LogCopies::stepFiles);
}

LogCopies::~LogCopies()
{
    // Files whose text was taken are finished on the way out, whole, with
    // no one left to tell of a failure.
    for (const std::unique_ptr<PendingFile>& pending : files_)
        pending->write.step(QDeadlineTimer(QDeadlineTimer::Forever));
}

void LogCopies::stepFiles()
{
    if (files_.empty())
        return;
    constexpr int kFileStepMs = 20;
    SteppedFileWrite& write = files_.front()->write;
    if (!write.step(QDeadlineTimer(kFileStepMs))) {
        fileSteps_.start(write.nextTurnMs());
        return;
    }
    const int errorNumber = write.errorNumber();
    files_.pop_front();
    if (!files_.empty())
        fileSteps_.start(0);
    // Told once the hourglass is gone, and last: nothing here is touched
    // after the box, which may keep the event loop turning while it shows.
    if (errorNumber != 0)
        client_.boxes().show(u"Error"_s,
                             u"Save Error: #"_s + QString::number(errorNumber) + u' '
                                 + QString::fromStdString(std::generic_category().message(errorNumber)),
                             BoxIcon::Critical);
}

void LogCopies::printLog(RichTextBox& box)
{
    if (!printers_.choose(&client_.Main(), u"Print"_s))
        return;
    // The log as it stands once what came before the user asked is in, a
    // slice a turn with the hourglass showing, so the station answers
    // meanwhile; what arrives meanwhile goes in after it.
    struct Printing {
        std::unique_ptr<PrintJob> job;
        BusyPointer busy;
    };
    auto printing = std::make_shared<Printing>();
    box.queueWholeWork(
        [this, printing](RichTextBox& log, const QDeadlineTimer& deadline) {
            if (!printing->job)
                printing->job = std::make_unique<PrintJob>(*log.document(), printers_.printer(), kPrintMarginTwips,
                                                           kPrintMarginTwips, kPrintMarginTwips, kPrintMarginTwips);
            if (!printing->job->step(deadline))
                return false;
            // A job the printer refused or did not finish must not pass for a
            // printed log. Told after the step, outside the box's work.
            const PrintedJob result = printing->job->result();
            if (!result.finished) {
                const QString text = result.opened ? u"Print Error: The printer could not finish the job."_s
                                                   : u"Print Error: The printer could not start the job."_s;
                QTimer::singleShot(0, this, [this, text] { client_.boxes().show(u"Error"_s, text, BoxIcon::Critical); });
            }
            printing->job.reset();
            return true;
        });
}

void LogCopies::saveLog(RichTextBox& box, const SaveItem& item)
{
    const SaveFileRequest request{item.title, QCoreApplication::applicationDirPath(), item.fileName,
                                  u"rtf"_s, item.filter};
    const std::optional<QString> path = dialogs_.saveFileName(&client_.Main(), request);
    if (!path || path->isEmpty())
        return;
    // The copies are rich text files; a name the user gave another type is
    // told, not dropped without a word.
    if (QFileInfo(*path).suffix().compare(u"rtf"_s, Qt::CaseInsensitive) != 0) {
        client_.boxes().show(u"Save"_s, u"Copies are saved as .rtf files only."_s, BoxIcon::Information);
        return;
    }
    // The log as it stands once what came before the user asked is in,
    // written in steps with the hourglass showing, then put in the file in
    // steps of its own; what arrives meanwhile goes in after the first.
    struct Saving {
        std::unique_ptr<rtf::SteppedWriter> writer;
        std::unique_ptr<SaveHold> hold;
    };
    auto saving = std::make_shared<Saving>();
    saving->hold = std::make_unique<SaveHold>(saves_);
    box.queueWholeWork(
        [copies = QPointer<LogCopies>(this), saving, path = *path](RichTextBox& log, const QDeadlineTimer& deadline) {
            if (!copies)
                return true;
            if (!saving->writer)
                saving->writer = std::make_unique<rtf::SteppedWriter>(*log.document());
            if (!saving->writer->step(deadline))
                return false;
            copies->files_.push_back(std::make_unique<PendingFile>(path, saving->writer->finishInPieces(), *copies,
                                                                   std::move(saving->hold)));
            saving->writer.reset();
            if (copies->files_.size() == 1)
                copies->fileSteps_.start(0);
            return true;
        });
}

void LogCopies::mnuPrint_Click()
{
    printLog(*views_.centre.RTB1);
}

void LogCopies::mnuPrintNPP_Click()
{
    printLog(*views_.centre.RTB2);
}

void LogCopies::mnuPrintADMIN_Click()
{
    printLog(*views_.centre.RTBC1);
}

void LogCopies::mnuPrintNOC_Click()
{
    printLog(*views_.centre.RTBNOC);
}

void LogCopies::mnuSave_Click()
{
    saveLog(*views_.centre.RTB1, {u"MainLogCopy"_s, u"Save Remote LOG File"_s, kReportFilter});
}

void LogCopies::mnuSaveNPP_Click()
{
    saveLog(*views_.centre.RTB2, {u"NPPCopy"_s, u"Save Copy of NPP Report"_s, kReportFilter});
}

void LogCopies::mnuSaveADMIN_Click()
{
    saveLog(*views_.centre.RTBC1, {u"ADMIN_COMM_Log"_s, u"Save Admin Comm Log File"_s, u"RTF Files (*.rtf)"_s});
}

void LogCopies::mnuSaveNOCcopy_Click()
{
    saveLog(*views_.centre.RTBNOC, {u"NOCLogCopy"_s, u"Save NOC LOG File"_s, kReportFilter});
}

void LogCopies::mnuMLCopyText_Click(const QString& selected)
{
    const RichTextBox& log = *views_.centre.RTB1;
    // What the user selected is copied at once, whatever is still going in.
    const RichTextBox::AsShown asShown(log);
    if (log.textLength() == 0 || selected.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(selected);
    views_.centre.SearchResultText->clear();
}

void LogCopies::addCopyItem(LogSearch& search)
{
    auto* copy = new QAction(u"Copy Selected Text"_s, search.mnuMLPop);
    copy->setObjectName(u"mnuMLCopyText"_s);
    search.mnuMLPop->insertAction(search.mnuMLPop->actions().value(0), copy);
    search.selectionItems.append(copy);
    connect(copy, &QAction::triggered, this, [this, &search] { mnuMLCopyText_Click(search.FHLText); });
}

} // namespace qev
