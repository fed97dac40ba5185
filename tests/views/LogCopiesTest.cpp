#include "views/LogCopies.h"

#include "ViewsFixture.h"

#include "platform/Printers.h"
#include "platform/Wait.h"
#include "support/PrintSystemLeakCheck.h"
#include "support/ScriptedFileDialogs.h"
#include "views/LogSearch.h"
#include "views/RichTextPrint.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrinter>
#include <QTemporaryDir>

#include <QThread>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qev::test {
namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString lines(int count, const QString& stem)
{
    QStringList l;
    for (int i = 0; i < count; ++i)
        l.append(u"%1 line %2 of the log"_s.arg(stem).arg(i));
    return l.join(u"\r\n"_s);
}

class LogCopiesTest : public ViewsFixture {
protected:
    QTemporaryDir dir;
    ScriptedFileDialogs dialogs;
    std::unique_ptr<PdfPrinters> printers;
    std::unique_ptr<LogCopies> copies;

    void SetUp() override
    {
        ViewsFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        usePdf(dir.filePath(u"job.pdf"_s));
        MainMenus& m = menus();
        for (QAction* a : {m.mnuPrint, m.mnuPrintNPP, m.mnuPrintADMIN, m.mnuPrintNOC, m.mnuSave, m.mnuSaveNPP,
                           m.mnuSaveADMIN, m.mnuSaveNOCcopy})
            a->setEnabled(true);
    }

    void TearDown() override
    {
        copies.reset();
        ViewsFixture::TearDown();
    }

    void usePdf(const QString& path)
    {
        copies.reset();
        printers = std::make_unique<PdfPrinters>(path);
        copies = std::make_unique<LogCopies>(*client, *views, *printers, dialogs);
    }

    // Once the box has given the save its text and the file is written.
    bool saved(const RichTextBox& box)
    {
        return waitUntil([&] { return !box.settling() && !copies->saving(); }, 60000);
    }

    // The pages the box takes when printed with the margins given.
    int pagesAt(const RichTextBox& box, int margin)
    {
        const QString path = dir.filePath(u"reference.pdf"_s);
        PdfPrinters reference(path);
        PrintRTF(box, reference.printer(), margin, margin, margin, margin);
        return pdfPageCount(readAll(path));
    }

    struct Log {
        QAction* print;
        QAction* save;
        RichTextBox* box;
        QString fileName;
        QString title;
        QString filter;
    };

    std::vector<Log> logs()
    {
        MainMenus& m = menus();
        CentrePanel& c = centre();
        const QString report = u"RTF REPORT Files (*.rtf)"_s;
        return {
            {m.mnuPrint, m.mnuSave, c.RTB1, u"MainLogCopy"_s, u"Save Remote LOG File"_s, report},
            {m.mnuPrintNPP, m.mnuSaveNPP, c.RTB2, u"NPPCopy"_s, u"Save Copy of NPP Report"_s, report},
            {m.mnuPrintADMIN, m.mnuSaveADMIN, c.RTBC1, u"ADMIN_COMM_Log"_s, u"Save Admin Comm Log File"_s,
             u"RTF Files (*.rtf)"_s},
            {m.mnuPrintNOC, m.mnuSaveNOCcopy, c.RTBNOC, u"NOCLogCopy"_s, u"Save NOC LOG File"_s, report},
        };
    }
};

TEST_F(LogCopiesTest, EachPrintItemPrintsItsOwnBoxWithinThousandTwipMargins)
{
    // Logs of clearly different lengths, so the page count tells which box
    // went out; the longest is long enough that margins change its count.
    int length = 150;
    for (const Log& log : logs()) {
        log.box->setText(lines(length, log.fileName));
        length += 150;
    }
    QList<int> counts;
    for (const Log& log : logs()) {
        SCOPED_TRACE(log.fileName.toStdString());
        const QString path = dir.filePath(log.fileName + u".pdf"_s);
        usePdf(path);
        log.print->trigger();
        EXPECT_EQ(printers->dialogs, 1);
        ASSERT_TRUE(waitUntil([&] { return !log.box->settling(); }, 120000));
        const int pages = pdfPageCount(readAll(path));
        EXPECT_EQ(pages, pagesAt(*log.box, LogCopies::kPrintMarginTwips));
        EXPECT_FALSE(counts.contains(pages));
        counts.append(pages);
    }
    EXPECT_NE(counts.last(), pagesAt(*centre().RTBNOC, 0));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LogCopiesTest, CancelledPrintDialogPrintsNothingAndSaysNothing)
{
    centre().RTB1->setText(u"entry"_s);
    printers->accept = false;
    menus().mnuPrint->trigger();
    EXPECT_EQ(printers->dialogs, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"job.pdf"_s)));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LogCopiesTest, PrinterThatCannotStartTheJobIsReported)
{
    usePdf(dir.filePath(u"missing-folder/job.pdf"_s));
    centre().RTB1->setText(u"entry"_s);
    menus().mnuPrint->trigger();
    ASSERT_TRUE(waitUntil([&] { return !boxes.shown.empty(); }, 10000));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (BoxRequest{u"Error"_s, u"Print Error: The printer could not start the job."_s, BoxIcon::Critical,
                          BoxButtons::Ok}));
}

TEST_F(LogCopiesTest, EachSaveItemOffersItsNameAndWritesItsBoxByteForByte)
{
    for (const Log& log : logs()) {
        // Text with the characters the rich text format escapes and bytes
        // above 127 of the code page.
        log.box->setText(log.fileName + u" {brace} back\\slash \u00e9\u20ac\r\nsecond"_s);
        log.box->addHighlight(0, 4, QColor(255, 255, 0));
    }
    for (const Log& log : logs()) {
        SCOPED_TRACE(log.fileName.toStdString());
        const QString path = dir.filePath(log.fileName + u".rtf"_s);
        dialogs.answers.push_back(path);
        log.save->trigger();
        ASSERT_FALSE(dialogs.requests.empty());
        const SaveFileRequest& r = dialogs.requests.back();
        EXPECT_EQ(r.title, log.title);
        EXPECT_EQ(r.fileName, log.fileName);
        EXPECT_EQ(r.filter, log.filter);
        EXPECT_EQ(r.defaultSuffix, u"rtf"_s);
        EXPECT_EQ(r.directory, QCoreApplication::applicationDirPath());

        ASSERT_TRUE(this->saved(*log.box));
        const QByteArray saved = readAll(path);
        EXPECT_EQ(saved, log.box->textRtf());
        EXPECT_TRUE(saved.contains("\\highlight"));
        RichTextBox back;
        back.setTextRtf(saved);
        EXPECT_EQ(back.text(), log.box->text());
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LogCopiesTest, RichTextExtensionInAnyCaseIsSavedAndAnyOtherIsRefusedAloud)
{
    centre().RTB1->setText(u"entry"_s);
    struct Case {
        QString name;
        bool saved;
    };
    const Case cases[] = {
        {u"lower.rtf"_s, true}, {u"UPPER.RTF"_s, true}, {u"Mixed.Rtf"_s, true},
        {u"plain.txt"_s, false}, {u"noext"_s, false},   {u"endsinrtf"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        boxes.shown.clear();
        const QString path = dir.filePath(c.name);
        dialogs.answers.push_back(path);
        views->centre.RTB1->setFocus();
        menus().mnuSave->trigger();
        ASSERT_TRUE(saved(*centre().RTB1));
        EXPECT_EQ(QFile::exists(path), c.saved);
        if (c.saved) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Save"_s, u"Copies are saved as .rtf files only."_s,
                                                  BoxIcon::Information, BoxButtons::Ok}));
        }
    }
}

TEST_F(LogCopiesTest, SavingReplacesALongerFileWhole)
{
    const QString path = dir.filePath(u"MainLogCopy.rtf"_s);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    centre().RTB1->setText(u"short"_s);
    dialogs.answers.push_back(path);
    menus().mnuSave->trigger();
    ASSERT_TRUE(saved(*centre().RTB1));
    EXPECT_EQ(readAll(path), centre().RTB1->textRtf());
}

TEST_F(LogCopiesTest, CancelledSaveDialogWritesNothingAndSaysNothing)
{
    centre().RTB1->setText(u"entry"_s);
    menus().mnuSave->trigger();
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(boxes.shown.empty());
}

// A save that fails, whether the file cannot be made or the disk does not
// take it, is told with the system's error; an old file stays as it was and
// nothing half-written is left beside it.
TEST_F(LogCopiesTest, FailedSaveShowsTheSystemErrorAndKeepsTheOldFileWhole)
{
    centre().RTB1->setText(lines(50000, u"saved"_s));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"old"_s));
    const QString oldPath = dir.filePath(u"old/MainLogCopy.rtf"_s);
    struct Case {
        const char* what;
        QString path;
        // What the disk's sync answers: 0 the real sync; otherwise it fails
        // with this error number, none for -1.
        int syncError;
        int told;
    };
    const Case cases[] = {
        {"no such folder", dir.filePath(u"no-such-folder/MainLogCopy.rtf"_s), 0, ENOENT},
        {"the disk fails", oldPath, EIO, EIO},
        {"the disk is full", oldPath, ENOSPC, ENOSPC},
        {"the disk names no error", oldPath, -1, EIO},
    };
    const auto realSync = copies->syncToDisk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        {
            QFile old(oldPath);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("the old copy");
        }
        copies->syncToDisk = realSync;
        if (c.syncError != 0)
            copies->syncToDisk = [error = c.syncError](int) {
                errno = error > 0 ? error : 0;
                return -1;
            };
        dialogs.answers.push_back(c.path);
        menus().mnuSave->trigger();
        ASSERT_TRUE(saved(*centre().RTB1));
        ASSERT_EQ(boxes.shown.size(), 1u);
        const QString expected = u"Save Error: #"_s + QString::number(c.told) + u' '
                                 + QString::fromStdString(std::generic_category().message(c.told));
        EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Error"_s, expected, BoxIcon::Critical, BoxButtons::Ok}));
        EXPECT_FALSE(QFile::exists(dir.filePath(u"no-such-folder"_s)));
        EXPECT_EQ(readAll(oldPath), "the old copy");
        EXPECT_EQ(QDir(dir.filePath(u"old"_s)).entryList(QDir::Files | QDir::Hidden),
                  QStringList{u"MainLogCopy.rtf"_s});
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// A print and a save take the log as it stands once what came before them
// is in, in steps: an entry queued after them is shown after them and is in
// neither, and a whole new log asked meanwhile replaces the box only after
// them. The saved file is what the one-piece writer gives for that log.
TEST_F(LogCopiesTest, PrintAndSaveTakeTheLogAsItStoodWhenAskedAndWhatComesAfterWaits)
{
    RichTextBox& log = *centre().RTB1;
    const auto logOf = [](int lines) {
        QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red0\\green0\\blue255;}\\f0\\fs20 ";
        for (int i = 0; i < lines; ++i)
            rtf += "12:00:01 - Notation By Alice: \\b entry\\b0  \\cf1 " + QByteArray::number(i) + "\\cf0\\par\r\n";
        return rtf + "}";
    };
    const QByteArray rtf = logOf(3000);
    // The reference: the same log in a box of its own, in one piece.
    QByteArray expectedFile;
    int expectedPages = 0;
    {
        RichTextBox reference;
        reference.setTextRtf(rtf);
        expectedFile = reference.textRtf();
        expectedPages = pagesAt(reference, LogCopies::kPrintMarginTwips);
    }
    ASSERT_GT(expectedPages, 20);

    log.replaceRtf(rtf);
    ASSERT_TRUE(log.settling());
    const QString pdfPath = dir.filePath(u"MainLog.pdf"_s);
    usePdf(pdfPath);
    const QString savedPath = dir.filePath(u"MainLogCopy.rtf"_s);
    dialogs.answers.push_back(savedPath);
    menus().mnuPrint->trigger();
    menus().mnuSave->trigger();
    log.queueSelRtf("{\\rtf1\\ansi late entry\\par}", [](RichTextBox& box) { box.setSelStart(box.textLength()); });
    EXPECT_FALSE(QFile::exists(savedPath)) << "the save waits for the log before it";
    ASSERT_TRUE(waitUntil([&] { return !log.settling(); }, 300000));
    ASSERT_TRUE(saved(log));
    EXPECT_TRUE(readAll(savedPath) == expectedFile) << "the late entry is not in the copy";
    EXPECT_EQ(pdfPageCount(readAll(pdfPath)), expectedPages);
    EXPECT_TRUE(log.text().contains(u"late entry"_s)) << "and is shown after it";

    // A new log asked while a save runs goes in after it.
    log.setTextRtf(logOf(30000));
    const QByteArray longer = log.textRtf();
    QFile::remove(savedPath);
    dialogs.answers.push_back(savedPath);
    menus().mnuSave->trigger();
    ASSERT_TRUE(log.settling()) << "the save of a long log takes more than one step";
    log.replaceRtf("{\\rtf1\\ansi the log anew\\par}");
    ASSERT_TRUE(waitUntil([&] { return !log.settling(); }, 300000));
    ASSERT_TRUE(saved(log));
    EXPECT_TRUE(readAll(savedPath) == longer);
    EXPECT_TRUE(log.text().startsWith(u"the log anew"_s));

    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A disk slow to take what it is handed: each write-back start holds the
// station a while, so a file of several stretches goes out over many turns.
struct SlowDisk {
    std::vector<qint64> starts; // offsets handed over, in order
    int syncs = 0;

    void standIn(LogCopies& copies)
    {
        copies.startWriteBack = [this](int, qint64 offset, qint64) {
            starts.push_back(offset);
            QThread::msleep(30);
            return 0;
        };
        copies.syncToDisk = [this](int fd) {
            ++syncs;
            return ::fdatasync(fd);
        };
    }
};

// While one save's file goes to the disk, the box is free: an entry is shown,
// and a second save asked then takes its text at once. The second file goes
// in after the first, so the file ends as the log stood when last saved; the
// hourglass stays until then.
TEST_F(LogCopiesTest, ASecondSaveAskedWhileAFileGoesInEndsInTheFileLast)
{
    SlowDisk disk;
    disk.standIn(*copies);
    RichTextBox& log = *centre().RTB1;
    log.setText(lines(80000, u"first"_s));
    ASSERT_GT(log.textRtf().size(), 2 << 20) << "the file takes several stretches";
    const QString path = dir.filePath(u"MainLogCopy.rtf"_s);
    dialogs.answers.push_back(path);
    menus().mnuSave->trigger();
    ASSERT_TRUE(waitUntil([&] { return !log.settling() && !disk.starts.empty(); }, 60000));
    ASSERT_TRUE(copies->saving());

    log.queueSelRtf("{\\rtf1\\ansi late entry\\par}", [](RichTextBox& box) { box.setSelStart(box.textLength()); });
    ASSERT_TRUE(waitUntil([&] { return !log.settling(); }, 20000));
    EXPECT_TRUE(log.text().contains(u"late entry"_s));
    EXPECT_TRUE(copies->saving()) << "the entry did not wait for the file";
    // A short log, so the second save's text is taken at once, while the
    // first file is not yet in place.
    log.setText(u"the log anew"_s);
    const QByteArray last = log.textRtf();
    dialogs.answers.push_back(path);
    ASSERT_FALSE(QFile::exists(path));
    menus().mnuSave->trigger();
    EXPECT_FALSE(log.settling()) << "the second save took the log at once";
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);

    ASSERT_TRUE(saved(log));
    EXPECT_EQ(disk.syncs, 2) << "one wait for the disk a file";
    EXPECT_TRUE(readAll(path) == last);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The station closing during a save: a file whose text was taken is finished
// whole in place; a save still waiting for its box's text is dropped without
// touching what closed. Nothing is told, no hourglass is left.
TEST_F(LogCopiesTest, ClosingDuringASaveEndsItWholeOrNotAtAll)
{
    SlowDisk disk;
    disk.standIn(*copies);
    const QString path = dir.filePath(u"MainLogCopy.rtf"_s);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old copy");
    }
    RichTextBox& log = *centre().RTB1;
    log.setText(lines(80000, u"saved"_s));
    const QByteArray expected = log.textRtf();
    dialogs.answers.push_back(path);
    menus().mnuSave->trigger();
    ASSERT_TRUE(waitUntil([&] { return !log.settling() && !disk.starts.empty(); }, 60000));
    ASSERT_TRUE(copies->saving());
    copies.reset();
    EXPECT_TRUE(readAll(path) == expected);
    EXPECT_EQ(disk.syncs, 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"MainLogCopy.rtf"_s});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A save whose box is still busy with a long log when the copies go.
    usePdf(dir.filePath(u"job.pdf"_s));
    const QString waiting = dir.filePath(u"Waiting.rtf"_s);
    QByteArray longLog = "{\\rtf1\\ansi ";
    for (int i = 0; i < 100000; ++i)
        longLog += "waiting entry " + QByteArray::number(i) + "\\par\r\n";
    log.replaceRtf(longLog + "}");
    ASSERT_TRUE(log.settling());
    dialogs.answers.push_back(waiting);
    menus().mnuSave->trigger();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    copies.reset();
    ASSERT_TRUE(waitUntil([&] { return !log.settling(); }, 60000));
    EXPECT_FALSE(QFile::exists(waiting));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(LogCopiesTest, CopySelectedTextPutsPlainTextOnTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    RichTextBox& log = *centre().RTB1;
    log.setText(u"first line\r\nsecond \u00e9 line\r\nthird"_s);
    log.addHighlight(0, 5, QColor(0, 255, 0));
    log.select(6, 12);
    centre().SearchResultText->setText(u"Found"_s);

    copies->mnuMLCopyText_Click(log.selText());

    EXPECT_EQ(clipboard->text(), u"line\r\nsecond"_s);
    const QMimeData* mime = clipboard->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_FALSE(mime->hasHtml());
    EXPECT_FALSE(mime->hasFormat(u"text/rtf"_s));
    EXPECT_TRUE(centre().SearchResultText->text().isEmpty());
}

TEST_F(LogCopiesTest, CopySelectedTextIsTheMainLogPopupsFirstItemAndNeedsASelection)
{
    LogSearch search(*views, *client);
    copies->addCopyItem(search);
    QAction* copy = search.mnuMLPop->actions().value(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), u"Copy Selected Text"_s);
    EXPECT_EQ(copy->objectName(), u"mnuMLCopyText"_s);
    EXPECT_TRUE(search.selectionItems.contains(copy));

    client->shell.AccessLevel = 2;
    RichTextBox& log = *centre().RTB1;
    log.setText(u"alpha beta"_s);
    log.select(6, 4);
    QTest::mousePress(log.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(copy->isEnabled());
    // A live update lands while the menu is open and moves the caret: the
    // item still copies what was selected when the menu opened.
    log.setSelStart(log.textLength() - 2);
    log.setSelText(u" gamma"_s);
    ASSERT_TRUE(log.selText().isEmpty());
    copy->trigger();
    search.mnuMLPop->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"beta"_s);
}

TEST_F(LogCopiesTest, CopySelectedTextWithAnEmptyLogTouchesNothing)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"kept"_s);
    centre().SearchResultText->setText(u"Found"_s);
    copies->mnuMLCopyText_Click(u"stale"_s);
    EXPECT_EQ(clipboard->text(), u"kept"_s);
    EXPECT_EQ(centre().SearchResultText->text(), u"Found"_s);
}

} // namespace
} // namespace qev::test
