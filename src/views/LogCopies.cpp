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
#include <QSaveFile>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <system_error>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kReportFilter = u"RTF REPORT Files (*.rtf)"_s;

// Writes a file in place of the old one, whole or not at all (into a
// temporary file beside it, renamed at the end), a stretch at a time, so a
// long log goes out over several turns rather than in one. On failure gives
// the system's error number (EIO when the system named none).
class SteppedFileWrite {
public:
    SteppedFileWrite(const QString& path, rtf::Pieces pieces) : file_(path), pieces_(std::move(pieces)) {}

    // Writes on until the deadline; true once the file is in place or the
    // write has failed (errorNumber() then says why).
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
            errno = 0;
            if (file_.write(body.constData() + written_, n) != n || !file_.flush())
                return fail();
            written_ += n;
            // Each stretch goes to the disk in its own turn: the rename at
            // the end waits for the file on the disk, and would wait for all
            // of it in one turn.
            ::fdatasync(file_.handle());
            if (written_ < body.size() && deadline.hasExpired())
                return false;
        }
        errno = 0;
        if (!put(pieces_.tail) || !file_.commit())
            return fail();
        return true;
    }

    int errorNumber() const { return errorNumber_; }

private:
    QSaveFile file_;
    rtf::Pieces pieces_;
    qsizetype written_ = 0;
    bool opened_ = false;
    int errorNumber_ = 0;

    bool put(const QByteArray& bytes) { return file_.write(bytes) == bytes.size(); }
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

} // namespace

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
}

LogCopies::~LogCopies() = default;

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
    // steps too; what arrives meanwhile goes in after it.
    struct Saving {
        std::unique_ptr<rtf::SteppedWriter> writer;
        std::unique_ptr<SteppedFileWrite> file;
        BusyPointer busy;
    };
    auto saving = std::make_shared<Saving>();
    box.queueWholeWork(
        [this, saving, path = *path](RichTextBox& log, const QDeadlineTimer& deadline) {
            if (!saving->file) {
                if (!saving->writer)
                    saving->writer = std::make_unique<rtf::SteppedWriter>(*log.document());
                if (!saving->writer->step(deadline))
                    return false;
                saving->file = std::make_unique<SteppedFileWrite>(path, saving->writer->finishInPieces());
                saving->writer.reset();
                if (deadline.hasExpired())
                    return false;
            }
            if (!saving->file->step(deadline))
                return false;
            if (const int errorNumber = saving->file->errorNumber())
                QTimer::singleShot(0, this, [this, errorNumber] {
                    client_.boxes().show(u"Error"_s,
                                         u"Save Error: #"_s + QString::number(errorNumber) + u' '
                                             + QString::fromStdString(std::generic_category().message(errorNumber)),
                                         BoxIcon::Critical);
                });
            saving->file.reset();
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
