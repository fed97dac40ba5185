// What the user asks of a log box while a large log or report still goes
// into it, through the station main() builds: each request either answers at
// once from what is shown or waits for the box to settle, and never puts the
// whole queue in at once.
#include "app/DemoJoinedStation.h"
#include "app/JoiningStation.h"
#include "app/LargeLogs.h"

#include "fakeserver/BulkTransfer.h"
#include "platform/Printers.h"
#include "platform/Wait.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "support/AnsweredMeanwhile.h"
#include "views/LogSearch.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/RichTextPrint.h"
#include "views/RtfWriter.h"

#include <QAction>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <iostream>

namespace qev::test {
namespace {

using namespace Qt::StringLiterals;

class AskedDuringALoad : public DemoJoinedStation {};
class AskedDuringAReport : public JoiningStation {};

QColor backgroundAt(const RichTextBox& box, int position)
{
    QTextCursor at(box.document());
    at.setPosition(box.toDocPosition(position) + 1);
    return at.charFormat().background().color();
}

// What the user asks of the Main Log while a 5 MB log still goes in. What
// acts on what they see (a find step, the popup, a copy or a highlight of
// the selection) answers at once from the log as shown, and the caret it
// leaves stays.
// What acts on the whole log (a save, marking every hit) waits, the station
// answering meanwhile, and then acts on the whole log exactly as once it is
// in. Before, each of them put the whole log in at once: seconds of work in
// one turn of the event loop.
TEST_F(AskedDuringALoad, WhatTheUserAsksDuringALargeLoadAnswersAtOnceOrActsOnTheWholeLog)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    RichTextBox& box = *s().views.centre.RTB1;
    RightColumn& panel = s().views.right;
    LogSearch& search = s().search;
    QAction& save = *s().client.Main().menus.mnuSave;
    QAction& copy = *search.mnuMLPop->findChild<QAction*>(u"mnuMLCopyText"_s);
    ASSERT_TRUE(save.isEnabled());
    const QString savedPath = QDir::homePath() + u"/MainLogCopy.rtf"_s;
    QFile::remove(savedPath);
    outside().fileDialogs.answers.push_back(savedPath);
    const QString shownHit = u"window, entry 500"_s; // among the first 100,000 characters
    const QString laterHit = u"entry 4242"_s;        // far past them

    server.sendTo(link, bulkTransfer(fiveMegabyteLog(), "LOG"));
    // Looked at without reading the box, which would put all in first.
    ASSERT_TRUE(waitUntil([&] { return box.settling() && box.document()->characterCount() > 100'000; }, 60000));
    // From the first request on, until the log is in.
    StallMeter stalls;
    QByteArray afterLoad;
    AnsweredMeanwhile answered(box, stalls);

    const auto rightClick = [&] {
        QTest::mousePress(box.viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(box.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    };
    struct Step {
        const char* what;
        std::function<void()> ask;
        // What holds at once, while the log still goes in.
        std::function<void()> meanwhile;
    };
    const Step steps[] = {
        {"File > Save > Copy of Main Log",
         [&] {
             save.trigger();
             // The log as the save takes it: once the load is in, before
             // what is asked after the save. Written in steps too, so the
             // test's own copy holds no turn.
             auto writer = std::make_shared<std::unique_ptr<rtf::SteppedWriter>>();
             box.queueWork([&afterLoad, writer](RichTextBox& log, const QDeadlineTimer& deadline) {
                 if (!*writer)
                     *writer = std::make_unique<rtf::SteppedWriter>(*log.document());
                 if (!(*writer)->step(deadline))
                     return false;
                 afterLoad = (*writer)->finish();
                 return true;
             });
         },
         [&] { EXPECT_FALSE(QFile::exists(savedPath)) << "the save waits for the whole log"; }},
        {"Find",
         [&] {
             panel.Text1->setText(u"Window, Entry 500"_s);
             QTest::mouseClick(panel.Command4, Qt::LeftButton);
         },
         [&] {
             EXPECT_EQ(panel.Command4->text(), u"Next"_s);
             EXPECT_EQ(box.textCursor().selectedText(), shownHit);
             // Once the box has painted what it shows.
             QTest::qWait(300);
             EXPECT_TRUE(box.viewport()->rect().contains(box.cursorRect())) << "the hit is in view";
         }},
        {"the popup's Find Selected Text and Highlight, Green",
         [&] {
             rightClick();
             search.mnuFHLGreen->trigger();
             search.mnuMLPop->close();
         },
         [&] { EXPECT_EQ(search.FHLText, shownHit); }},
        {"the popup's Copy Selected Text",
         [&] {
             rightClick();
             copy.trigger();
             search.mnuMLPop->close();
         },
         [&] { EXPECT_EQ(QGuiApplication::clipboard()->text(), shownHit); }},
        {"Highlight Selected Text", [&] { QTest::mouseClick(panel.Command6, Qt::LeftButton); },
         [&] {
             // Read where the caret stands, which puts nothing in.
             const QTextCursor caret = box.textCursor();
             EXPECT_FALSE(caret.hasSelection());
             EXPECT_EQ(caret.charFormat().background().color(), LogSearch::yellow()) << "the hit's last letter";
         }},
        {"Find and Highlight", [&] {
             panel.Text1->setText(laterHit);
             QTest::mouseClick(panel.Command8, Qt::LeftButton);
         },
         [&] { EXPECT_NE(panel.Command8->text(), u"1 Located"_s) << "marking every hit waits for the whole log"; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.ask();
        step.meanwhile();
    }
    EXPECT_TRUE(box.settling()) << "all was asked while the log went in";

    // The save and the marking go in the box's turn after the log, in steps
    // of their own; the box is settled once they are done.
    ASSERT_TRUE(waitUntil([&] { return panel.Command8->text() == u"1 Located"_s && answered.settled; }, 300000));
    EXPECT_TRUE(answered.bounded) << answered.figures;
    std::cout << "[ figures  ] asked during a 5 MB load, until it is in: " << answered.figures
              << "; with what waited for it: " << stalls.figures() << "\n";

    ASSERT_TRUE(waitUntil([&] { return !s().copies.saving(); }, 60000));
    QFile saved(savedPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == afterLoad) << "the save holds the whole log, as the load left it";
    const QString text = box.text();
    EXPECT_EQ(search.FindPos, text.indexOf(shownHit, 0, Qt::CaseInsensitive));
    EXPECT_EQ(search.FHLCount, 1);
    EXPECT_EQ(backgroundAt(box, search.FindPos), LogSearch::green());
    const qsizetype later = text.indexOf(laterHit);
    EXPECT_GT(later, 100'000);
    EXPECT_EQ(backgroundAt(box, int(later)), LogSearch::yellow());
    EXPECT_EQ(s().views.centre.SearchResultText->text(), u"1 Located"_s);
    EXPECT_EQ(box.selStart(), search.FindPos + shownHit.size()) << "the caret stays where the highlight left it";
}

// The NPP report the server sends after "NPPUP" is followed by "NPPDone"
// while it still goes in, and the user prints it meanwhile: the station
// answers all along, the caret goes to the report's end once it is in, and
// the whole report is printed.
TEST_F(AskedDuringAReport, NppDoneAndAPrintDuringAReportThatGoesInWaitForIt)
{
    ASSERT_TRUE(start(*station));
    joined("FULL");
    connectAsDana();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    const int link = server.connectionCount() - 1;
    RichTextBox& report = *s().views.centre.RTB2;
    QAction& print = *s().client.Main().menus.mnuPrintNPP;
    ASSERT_TRUE(print.isEnabled());
    ASSERT_NE(s().client.shell.CurrentTab, 2);
    const QString printed = QDir::temp().filePath(u"station-print.pdf"_s);
    QFile::remove(printed);

    QByteArray npp = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 NPP Report\\par\r\n";
    for (int i = 0; npp.size() < 300'000; ++i)
        npp += "12:00:0" + QByteArray::number(i % 10) + " - the subject named his brother's demands, item "
               + QByteArray::number(i) + "\\par\r\n";
    npp += "}\r\n";

    server.sendNow(link, "NPPUP");
    ASSERT_TRUE(waitUntil([&] { return s().protocol.state.NPPDoneWait; }, 10000));
    StallMeter stalls;
    server.sendNow(link, bulkTransfer(npp, "NPP"));
    server.sendNow(link, "NPPDone");
    ASSERT_TRUE(waitUntil([&] { return !s().protocol.state.NPPDoneWait; }, 60000));
    ASSERT_TRUE(report.settling()) << "\"NPPDone\" came while the report went in";
    int pagesOnceIn = 0;
    AnsweredMeanwhile answered(report, stalls, [&] {
        PdfPrinters reference(QDir::temp().filePath(u"reference.pdf"_s));
        pagesOnceIn = int(PrintRTF(report, reference.printer(), 1000, 1000, 1000, 1000).pageStarts.size());
    });
    print.trigger();
    EXPECT_FALSE(QFile::exists(printed)) << "the print waits for the whole report";

    ASSERT_TRUE(waitUntil([&] { return answered.settled && QFile::exists(printed); }, 300000));
    EXPECT_TRUE(answered.bounded) << answered.figures;
    std::cout << "[ figures  ] \"NPPDone\" and a print during a report: " << answered.figures << "\n";
    EXPECT_EQ(report.textCursor().position(), report.document()->characterCount() - 1);
    QFile pdf(printed);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_GT(pagesOnceIn, 1);
    EXPECT_EQ(pdfPageCount(pdf.readAll()), pagesOnceIn);
}

} // namespace
} // namespace qev::test
