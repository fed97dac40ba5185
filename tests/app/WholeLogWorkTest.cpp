// What acts on a whole Main Log (a print, a save) through the station main()
// builds: a log of any length prints and saves whole, in steps that let the
// station answer meanwhile, and a live entry that arrives meanwhile is shown
// after it.
#include "app/DemoJoinedStation.h"

#include "fakeserver/BulkTransfer.h"
#include "platform/Printers.h"
#include "platform/Wait.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "support/AnsweredMeanwhile.h"
#include "support/PdfText.h"
#include "support/Sanitized.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/RichTextPrint.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace qev::test {
namespace {

using namespace Qt::StringLiterals;

class WholeLogWork : public DemoJoinedStation {};

// A Main Log of `lines` lines in large print: many pages from few bytes and
// lines; `words` makes each line longer (and wrap).
QByteArray largePrintLog(int lines, const QByteArray& words = {})
{
    QByteArray log = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs72 ";
    for (int i = 0; i < lines; ++i)
        log += "entry " + QByteArray::number(i) + words + "\\par\r\n";
    return log + "the last entry}\r\n";
}

QByteArray liveEntry(const QByteArray& text)
{
    return "LGUP{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + text + "\\par}\r\n";
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of the log's print that one page takes.
int linesPerPage()
{
    RichTextBox box;
    box.setTextRtf(largePrintLog(200));
    PdfPrinters reference(QDir::temp().filePath(u"lines-per-page.pdf"_s));
    const PrintedJob job = PrintRTF(box, reference.printer(), 1000, 1000, 1000, 1000);
    return job.pageStarts.size() > 1 ? box.document()->findBlock(job.pageStarts[1]).blockNumber() : 0;
}

} // namespace

// A log whose print runs past the text layout's coordinate range (some
// 2,900 Letter pages at 1200 dpi) printed blank: it prints whole now, every
// page, with the last entry on the last page. The print runs in steps while
// a live entry arrives; the entry is shown once the print is done, and is
// not in it.
TEST_F(WholeLogWork, ALogPastTheLayoutsRangePrintsWholeWhileTheStationAnswers)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    RichTextBox& box = *s().views.centre.RTB1;
    QAction& print = *s().client.Main().menus.mnuPrint;
    ASSERT_TRUE(print.isEnabled());
    const int perPage = linesPerPage();
    ASSERT_GT(perPage, 5);
    const int lines = 3100 * perPage;

    server.sendTo(link, bulkTransfer(largePrintLog(lines), "LOG"));
    ASSERT_TRUE(waitUntil([&] { return !box.settling() && box.text().endsWith(u"the last entry"_s); }, 300000));
    const int blocks = box.document()->blockCount();
    const int expectedPages = (blocks + perPage - 1) / perPage;
    ASSERT_GT(expectedPages, 3000);

    // A file of this run's own, which no other run writes meanwhile.
    const QString printed = QDir::homePath() + u"/whole-log-print.pdf"_s;
    outside().printers.printer().setOutputFileName(printed);
    StallMeter stalls;
    print.trigger();
    ASSERT_TRUE(box.settling()) << "the print goes on in steps";
    // How the station answered while the print ran, noted as it ends.
    bool printed_ = false;
    bool bounded = false;
    std::string figures;
    box.queueWork([&](RichTextBox&, const QDeadlineTimer&) {
        printed_ = true;
        bounded = stalls.withinBounds();
        figures = stalls.figures();
        return true;
    });
    AnsweredMeanwhile answered(box, stalls);
    server.sendTo(link, liveEntry("live while printing"));
    ASSERT_TRUE(waitUntil([&] { return printed_ && answered.settled; }, 1200000));
    std::cout << "[ figures  ] print of " << expectedPages << " pages: " << figures
              << "; with the live entry after it: " << answered.figures << "\n";
    EXPECT_TRUE(bounded) << figures;
    EXPECT_TRUE(box.text().contains(u"live while printing"_s));
    EXPECT_EQ(pdfPageCount(readAll(printed)), expectedPages);
    // The text is there, past the layout's range too, and ends with the log.
    EXPECT_TRUE(pdfPageText(printed, 1).contains(u"entry 0"_s));
    const QString beforeLast = pdfPageText(printed, expectedPages - 1);
    EXPECT_TRUE(beforeLast.contains(u"entry "_s)) << beforeLast.left(200).toStdString();
    const QString last = pdfPageText(printed, expectedPages);
    EXPECT_TRUE(last.contains(u"the last entry"_s)) << last.left(200).toStdString();
    EXPECT_FALSE(last.contains(u"live while printing"_s)) << "the print is of the log as asked";
    EXPECT_FALSE(boxShown(u"Error"_s));
}

// A save of a long log is written in steps, byte for byte what the one-piece
// writer gives for the log as it stood when asked. Its file then goes to a
// disk slow to take each stretch without holding the station: a live entry
// that arrives meanwhile is shown before the file is in place, no turn holds
// more than a stretch, and the save waits for the disk once, at the end.
TEST_F(WholeLogWork, ASaveOfALongLogIsWrittenInStepsAsTheOnePieceWriterWritesIt)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    RichTextBox& box = *s().views.centre.RTB1;
    QAction& save = *s().client.Main().menus.mnuSave;
    ASSERT_TRUE(save.isEnabled());
    // 10 MB.
    server.sendTo(link, bulkTransfer(largePrintLog(100000, " - (02:05) Notation By Alice: he has a rifle and stands by "
                                                           "the \\b window\\b0 , \\'e9"),
                                     "LOG"));
    ASSERT_TRUE(waitUntil([&] { return !box.settling() && box.text().endsWith(u"the last entry"_s); }, 300000));
    box.addHighlight(7, 5, QColor(255, 255, 0));
    const QByteArray onePiece = box.textRtf();

    // Each stretch handed to the disk holds the station a while; the turn
    // that hands one over is timed on the wall.
    constexpr int kHandOverMs = 100;
    int handedOver = 0;
    int syncs = 0;
    qint64 longestHandingTurn = 0;
    QElapsedTimer sinceLastTurn;
    s().copies.startWriteBack = [&](int fd, qint64 offset, qint64 length) {
        ++handedOver;
        ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
        QThread::msleep(kHandOverMs);
        return 0;
    };
    s().copies.syncToDisk = [&](int fd) {
        ++syncs;
        return ::fdatasync(fd);
    };
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (sinceLastTurn.isValid())
            longestHandingTurn = std::max(longestHandingTurn, sinceLastTurn.elapsed());
        sinceLastTurn.start();
    });

    const QString savedPath = QDir::homePath() + u"/MainLogCopy.rtf"_s;
    QFile::remove(savedPath);
    outside().fileDialogs.answers.push_back(savedPath);
    StallMeter stalls;
    save.trigger();
    ASSERT_TRUE(box.settling()) << "the save goes on in steps";
    AnsweredMeanwhile answered(box, stalls, [&] { turns.start(0); });
    server.sendTo(link, liveEntry("live while saving"));
    ASSERT_TRUE(waitUntil([&] { return answered.settled && box.text().contains(u"live while saving"_s); }, 300000));
    EXPECT_TRUE(s().copies.saving()) << "the entry is shown while the file still goes to the disk";
    EXPECT_FALSE(QFile::exists(savedPath)) << "the file is in place only once on the disk";
    ASSERT_TRUE(waitUntil([&] { return !s().copies.saving(); }, 300000));
    turns.stop();
    std::cout << "[ figures  ] save of " << onePiece.size() << " bytes: " << answered.figures
              << "; until in place: " << stalls.figures() << ", " << handedOver
              << " stretches handed to the disk, longest turn " << longestHandingTurn << " ms\n";
    EXPECT_TRUE(answered.bounded) << answered.figures;
    EXPECT_TRUE(stalls.withinBounds(kSanitized ? 500 : 250)) << stalls.figures();
    EXPECT_GE(handedOver, 10);
    // One stretch's hand-over a turn, however slow the disk; all of them in
    // one turn would take a second.
    EXPECT_LT(longestHandingTurn, kSanitized ? 900 : 600);
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(readAll(savedPath) == onePiece);
    EXPECT_FALSE(boxShown(u"Error"_s));
}

} // namespace qev::test
