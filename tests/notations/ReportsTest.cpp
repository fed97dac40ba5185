#include "notations/MainLogFixture.h"
#include "notations/StationFixture.h"

#include "notations/HKReportFRM.h"
#include "notations/LogReports.h"
#include "notations/LogSnapshot.h"
#include "notations/NoteRepGenFORM.h"
#include "notations/RtfColorIndex.h"
#include "platform/Printers.h"
#include "shell/MainMenus.h"
#include "support/StallMeter.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTime>
#include <QTimer>

#include <iostream>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using namespace test;

const QString kCrlf = u"\r\n"_s;
const QString kRule57 = QString(57, u'-');

// The header of a hot key report's entry stops one short of the label, after
// the CR of the line break before it: in the report that CR is a line break
// of its own, so a blank line parts header and text.

// The title block both reports begin with.
QString titleBlock(const QString& eventLine, const QString& title)
{
    return u" "_s + kCrlf + u"Metro Police - HNT"_s + kCrlf + eventLine + kCrlf + title + kCrlf + QString(82, u'-')
           + kCrlf + u" "_s + kCrlf;
}

QString hotKeyTitle(const QString& title)
{
    return titleBlock(u"Event: C0042 - "_s + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat),
                      title);
}

class ReportsTest : public StationFixture {
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        station->globals.GlobalP.AgencyText = u"Metro Police"_s;
        station->globals.GlobalP.TeamText = u"HNT"_s;
    }

    void joinWithLog(const QByteArray& rtf)
    {
        withHotKeysAndLog(rtf);
        join(2);
        ASSERT_TRUE(QTest::qWaitFor([this] { return received().contains("REQLUD"); }, 20000));
        // The load asks on at its own pace, whether or not the hot keys it
        // asked for before have been read yet.
        ASSERT_TRUE(QTest::qWaitFor([this] { return hotKeys()[3].Name == u"Weapons"_s; }, 20000))
            << hotKeys()[3].Name.toStdString();
    }

    // Opens the hot key report, once its reports are built.
    HKReportFRM* openHotKeyReport()
    {
        client->Main().menus.mnuHKG->trigger();
        HKReportFRM* w = station->reports.hotKeyReport();
        EXPECT_TRUE(w && QTest::qWaitFor([w] { return !w->building(); }, 60000));
        return w;
    }

    // Opens the modal notation report and runs `inside` while it is open.
    void withNotationReport(const std::function<void(NoteRepGenFORM&)>& inside)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            NoteRepGenFORM* w = station->reports.notationReport();
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isModal());
            // Once its names are listed.
            EXPECT_TRUE(QTest::qWaitFor([w] { return !w->listing(); }, 60000));
            inside(*w);
            ran = true;
            w->close();
        });
        client->Main().menus.mnuNe->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(station->reports.notationReport(), nullptr);
    }
};

TEST_F(ReportsTest, TheHotKeyReportListsTheLabelledNotationsOfEachHotKeyPresent)
{
    ASSERT_NO_FATAL_FAILURE(joinWithLog(mainLogRtf()));
    HKReportFRM* w = openHotKeyReport();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"HotKey Report Generator"_s);
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Only the hot keys with a bold label have a button; the first is shown.
    QStringList enabled;
    for (QRadioButton* b : w->HKOP)
        if (b->isEnabled())
            enabled << b->text();
    EXPECT_EQ(enabled, (QStringList{u"Demands"_s, u"Weapons"_s}));
    EXPECT_EQ(w->HKOP[10]->text(), u"Proof Of Life"_s);
    EXPECT_TRUE(w->HKOP[0]->isChecked());
    EXPECT_EQ(w->SelectedHotKey, 1);
    EXPECT_EQ(w->status->text(), u"1 Entry Located"_s);
    EXPECT_EQ(w->RTB->text(), hotKeyTitle(u"\"DEMANDS\" Hot Key Report"_s)
                                  + u"\r\n12:05:00 - (00:07) Remote Notation By Carol: \r\n"_s
                                  + u"\r\nWants a car."_s + kCrlf + kRule57);

    // The plain "weapons" in Alice's text is no label.
    w->HKOP[2]->click();
    EXPECT_EQ(w->SelectedHotKey, 3);
    EXPECT_EQ(w->status->text(), u"1 Entry Located"_s);
    const QString weapons = hotKeyTitle(u"\"WEAPONS\" Hot Key Report"_s)
                            + u"\r\n12:00:01 - (02:05) Notation By Alice: \r\n"_s
                            + u"\r\nHe has a rifle. The caf\u00e9 owner says the weapons are in the back; no hostages seen."_s
                            + kCrlf + kRule57;
    EXPECT_EQ(w->RTB->text(), weapons);
    EXPECT_EQ(w->nRTB, weapons);
    // The header is bold, the body and the label's absence plain.
    const int header = int(weapons.indexOf(u"12:00:01"_s));
    EXPECT_TRUE(w->RTB->boldAt(header));
    EXPECT_FALSE(w->RTB->boldAt(int(weapons.indexOf(u"He has"_s))));
    const QByteArray rtf = w->RTB->textRtf();
    EXPECT_TRUE(rtf.contains("12:00:01 - (02:05) Notation By Alice: ")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("caf\\'e9 owner")) << rtf.constData();

    // Choosing the menu item again brings the same window forward, unbuilt.
    w->RTB->select(header, 8);
    ReportWindow::HighlightSelection(*w->RTB, ReportWindow::highlightColor());
    EXPECT_EQ(openHotKeyReport(), w);
    EXPECT_EQ(w->SelectedHotKey, 3);
    EXPECT_TRUE(w->RTB->textRtf().contains("\\highlight1 12:00:01\\highlight0 "));
    // Choosing a hot key shows its report afresh, without highlights.
    w->HKOP[2]->click();
    EXPECT_FALSE(w->RTB->textRtf().contains("\\highlight"));
}

TEST_F(ReportsTest, FindWalksTheHitsAndHighlightAllCountsWholeWords)
{
    ASSERT_NO_FATAL_FAILURE(joinWithLog(mainLogRtf()));
    HKReportFRM* w = openHotKeyReport();
    ASSERT_NE(w, nullptr);
    w->HKOP[2]->click();
    const QString text = w->RTB->text();

    // Find: anywhere in words, case not significant, hit after hit.
    w->SearchText->setText(u"E"_s);
    QList<int> hits;
    for (int i = 0; i < 200 && w->FindButton->text() != u"END"_s; ++i) {
        w->FindButton->click();
        if (w->FindButton->text() == u"Next"_s)
            hits << w->RTB->selStart();
    }
    QList<int> expected;
    for (qsizetype p = text.indexOf(u'e', 0, Qt::CaseInsensitive); p >= 0;
         p = text.indexOf(u'e', p + 1, Qt::CaseInsensitive))
        expected << int(p);
    EXPECT_EQ(hits, expected);
    EXPECT_EQ(w->FindButton->text(), u"END"_s);
    const int beeps = boxes.beeps;
    EXPECT_GE(beeps, 1);
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->FindButton->text() == u"Find"_s; }, 10000));
    // The next search starts from the top; changing the text carries on
    // from the last hit.
    w->FindButton->click();
    EXPECT_EQ(w->RTB->selStart(), expected.first());
    w->SearchText->setText(u"rifle"_s);
    w->FindButton->click();
    EXPECT_EQ(w->RTB->selStart(), int(text.indexOf(u"rifle"_s)));
    w->FindButton->click();
    EXPECT_EQ(w->FindButton->text(), u"END"_s);
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->FindButton->text() == u"Find"_s; }, 10000));
    w->SearchText->setText(u"zebra"_s);
    w->FindButton->click();
    EXPECT_EQ(w->FindButton->text(), u"UTL"_s);
    EXPECT_EQ(boxes.beeps, beeps + 2);

    // Highlight all: whole words only ("WEAPONS" in the title and the plain
    // "weapons"), the hit count for two seconds, then the entries again.
    const QByteArray before = w->RTB->textRtf();
    w->RTB->setSelStart(5);
    w->SearchText->setText(u"weapons"_s);
    w->FindHighlightButton->click();
    EXPECT_EQ(w->status->text(), u"2 Found"_s);
    EXPECT_EQ(w->RTB->selStart(), 5);
    EXPECT_EQ(w->RTB->selLength(), 0);
    QByteArray table = before;
    const int index = RtfColorIndex(table, 0x80FFFF);
    const QByteArray marked = "\\highlight" + QByteArray::number(index) + " ";
    const QByteArray after = w->RTB->textRtf();
    EXPECT_EQ(after.count(marked), 2) << after.constData();
    EXPECT_EQ(after.count("\\highlight0 "), 2);
    EXPECT_EQ(after.count(RtfColorEntry(0x80FFFF)), 1);
    // Again with the same colour: the table keeps one entry for it.
    w->FindHighlightButton->click();
    EXPECT_EQ(w->RTB->textRtf().count(RtfColorEntry(0x80FFFF)), 1);
    EXPECT_EQ(w->RTB->text(), text);
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->status->text() == u"1 Entry Located"_s; }, 10000));

    w->SearchText->setText(u"eapon"_s);
    w->FindHighlightButton->click();
    EXPECT_EQ(w->status->text(), u"0 Found"_s);
}

TEST_F(ReportsTest, ReportsPrintWithinTheirMarginsAndSaveAsRichText)
{
    QByteArray log = mainLogRtf();
    QByteArray more;
    for (int i = 0; i < 80; ++i)
        more += "12:" + QByteArray::number(10 + i % 50) + ":00 - (01:00) Notation By Dave: \\par\r\n\\b Weapons\\b0\\par\r\n"
                "Entry " + QByteArray::number(i) + "\\par\r\n-----------\\par\r\n";
    log.insert(log.lastIndexOf('}'), more);
    ASSERT_NO_FATAL_FAILURE(joinWithLog(log));
    HKReportFRM* w = openHotKeyReport();
    ASSERT_NE(w, nullptr);
    w->HKOP[2]->click();
    EXPECT_EQ(w->status->text(), u"81 Entries Located"_s);

    auto& printers = built.outside.printers;
    const QString pdf = QDir::temp().filePath(u"station-print.pdf"_s);
    QFile::remove(pdf);
    printers.accept = false;
    w->PrintHKReport->click();
    EXPECT_EQ(printers.lastTitle, u"Print HotKEY Report"_s);
    EXPECT_FALSE(QFile::exists(pdf));
    printers.accept = true;
    w->PrintHKReport->click();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const int pages = pdfPageCount(printed.readAll());
    // 81 entries of four lines at 12 points: several Letter pages.
    EXPECT_GE(pages, 5);
    EXPECT_LE(pages, 12);
    EXPECT_TRUE(boxes.shown.empty());

    auto& dialogs = built.outside.fileDialogs;
    const QString saved = home.filePath(u"Desktop/Weapons.RTF"_s);
    dialogs.answers = {std::nullopt, saved, home.filePath(u"no-such-folder/r.rtf"_s)};
    w->SaveDoc->click();
    EXPECT_FALSE(QFile::exists(saved));
    w->SaveDoc->click();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].filter, u"RichText Files (*.rtf)"_s);
    EXPECT_EQ(dialogs.requests[0].defaultSuffix, u"rtf"_s);
    EXPECT_EQ(dialogs.requests[0].directory, client->shell.DeskTopPath);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), w->RTB->textRtf());
    EXPECT_TRUE(boxes.shown.empty());
    w->SaveDoc->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Save Error"_s);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(
        u"An Error occurred while trying to save this report.\r\nError Number 2 - "_s))
        << boxes.shown[0].text.toStdString();
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
}

TEST_F(ReportsTest, NineCharactersAreNoReportToPrintOrSave)
{
    ASSERT_NO_FATAL_FAILURE(joinWithLog(mainLogRtf()));
    HKReportFRM* w = openHotKeyReport();
    ASSERT_NE(w, nullptr);
    const int dialogsBefore = built.outside.printers.dialogs;
    for (const auto& [text, refused] : {std::pair{u"123456789"_s, true}, std::pair{u"1234567890"_s, false}}) {
        SCOPED_TRACE(text.toStdString());
        boxes.shown.clear();
        built.outside.fileDialogs.answers = {std::nullopt};
        w->RTB->setText(text);
        w->PrintHKReport->click();
        w->SaveDoc->click();
        if (refused) {
            ASSERT_EQ(boxes.shown.size(), 2u);
            EXPECT_EQ(boxes.shown[0].text, u"There is no report to Print.     "_s);
            EXPECT_EQ(boxes.shown[1].text, u"There is no report to Save.     "_s);
            EXPECT_EQ(boxes.shown[0].title, QString());
            EXPECT_EQ(boxes.shown[1].icon, BoxIcon::Information);
            EXPECT_EQ(built.outside.printers.dialogs, dialogsBefore);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(built.outside.printers.dialogs, dialogsBefore + 1);
        }
    }
}

TEST_F(ReportsTest, TheNotationReportListsTheAuthorsAndTheirNotations)
{
    ASSERT_NO_FATAL_FAILURE(joinWithLog(mainLogRtf()));
    withNotationReport([&](NoteRepGenFORM& w) {
        EXPECT_EQ(w.windowTitle(), u"Notation Explorer and Report Generator"_s);
        QStringList items;
        for (int i = 0; i < w.Combo1->count(); ++i)
            items << w.Combo1->itemText(i);
        EXPECT_EQ(items, (QStringList{u"All Notations"_s, u" ----------- "_s, u"Alice"_s, u"Bob Smith"_s, u"Carol"_s}));
        EXPECT_EQ(w.status->text(), u"3 Names Located"_s);

        w.Combo1_Click(u"Alice"_s);
        const QString alice = titleBlock(u"Event: C0042"_s, u"Notation Entries by Alice"_s)
                              + u"\r\n12:00:01 - (02:05) Notation By Alice: \r\nWeapons\r\nHe has a rifle. The caf\u00e9 owner says the weapons are in the back; no hostages seen."_s
                              + kCrlf + kRule57 + u"\r\n12:09:00 - (01:00) Notation By Alice: \r\nSecond call."_s
                              + kCrlf + kRule57;
        EXPECT_EQ(w.RTB->text(), alice);
        EXPECT_EQ(w.status->text(), u"2 Entries Located"_s);
        EXPECT_TRUE(w.RTB->boldAt(int(alice.indexOf(u"12:09"_s))));
        EXPECT_FALSE(w.RTB->boldAt(int(alice.indexOf(u"Notation By Alice: \r\nWeapons"_s))));

        w.Combo1_Click(NoteRepGenFORM::kAll);
        const QString all = w.RTB->text();
        EXPECT_TRUE(all.startsWith(titleBlock(u"Event: C0042"_s, u"List of All Notation Entries"_s)));
        EXPECT_EQ(w.status->text(), u"4 Entries Located"_s);
        EXPECT_TRUE(all.contains(u"\r\n12:05:00 - (00:07) Remote Notation By Carol: \r\nDemands\r\nWants a car.\r\n"_s));
        EXPECT_EQ(all.count(u"Notation By"_s), 4);

        // Enter in the search box is Find.
        w.SearchText->setText(u"car"_s);
        QTest::keyClick(w.SearchText, Qt::Key_Return);
        EXPECT_EQ(w.FindButton->text(), u"Next"_s);
        EXPECT_EQ(w.RTB->selStart(), int(all.indexOf(u"Carol"_s)));
    });
}

// The report windows' buttons show whole in their panel when they open, and
// no smaller size the user drags them to cuts them off.
TEST_F(ReportsTest, TheReportButtonsShowWholeAtEverySize)
{
    ASSERT_NO_FATAL_FAILURE(joinWithLog(mainLogRtf()));
    const auto buttonsWhole = [](ReportWindow& w) {
        for (const QWidget* b : {static_cast<QWidget*>(w.SaveDoc), static_cast<QWidget*>(w.PrintHKReport)})
            EXPECT_TRUE(w.leftPanel->rect().contains(b->geometry())) << b->objectName().toStdString();
    };
    withNotationReport([&](NoteRepGenFORM& w) {
        buttonsWhole(w);
        w.resize(w.width(), 100);
        buttonsWhole(w);
    });
    HKReportFRM* hotKeys = openHotKeyReport();
    ASSERT_NE(hotKeys, nullptr);
    buttonsWhole(*hotKeys);
    hotKeys->resize(hotKeys->width(), 100);
    buttonsWhole(*hotKeys);
    hotKeys->close();
}

TEST_F(ReportsTest, NamesFarIntoALongLogAreListedAndTheLastEntryRunsToTheEnd)
{
    QByteArray log = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
                     "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log C0042 opened\\par\r\n";
    for (int i = 0; i < 400; ++i)
        log += "-----------\\par\r\n12:00:00 - (00:30) Notation By Alice: \\par\r\nA long note to fill the log "
               "with text, number " + QByteArray::number(i) + ".\\par\r\n";
    log += "-----------\\par\r\n13:00:00 - (05:00) Notation By Zed: \\par\r\nLast words.\\par\r\n}\r\n";
    ASSERT_GT(log.size(), 40000);
    ASSERT_NO_FATAL_FAILURE(joinWithLog(log));
    withNotationReport([&](NoteRepGenFORM& w) {
        EXPECT_EQ(w.Combo1->itemText(3), u"Zed"_s);
        EXPECT_EQ(w.status->text(), u"2 Names Located"_s);
        w.Combo1_Click(u"Zed"_s);
        EXPECT_TRUE(w.RTB->text().endsWith(u"Notation By Zed: \r\nLast words.\r\n"_s + kRule57))
            << w.RTB->text().right(120).toStdString();
        w.Combo1_Click(NoteRepGenFORM::kAll);
        // The count shows once the report is in.
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.RTB->settling(); }, 60000));
        EXPECT_EQ(w.status->text(), u"401 Entries Located"_s);
    });
}

TEST_F(ReportsTest, ALogWithoutNotationsListsNoNames)
{
    ASSERT_NO_FATAL_FAILURE(joinWithLog("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\nNothing yet\\par\r\n}"));
    withNotationReport([&](NoteRepGenFORM& w) {
        EXPECT_FALSE(w.Combo1->isEnabled());
        EXPECT_EQ(w.Combo1->currentText(), u"  None Found"_s);
        EXPECT_EQ(w.status->text(), u"0 Names Located"_s);
    });
    HKReportFRM* hk = openHotKeyReport();
    ASSERT_NE(hk, nullptr);
    for (QRadioButton* b : hk->HKOP)
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(hk->RTB->text().isEmpty());
}

// A Main Log of about 10 MB in 2,000 notations, every fourth one labelled
// "Weapons", with the reports it makes as its entries are written.
struct TenMegabyteLog {
    QByteArray rtf;
    QString weaponsEntries; // the "Weapons" report's entries
    QString allEntries;     // the "All Notations" report's entries
    int weapons = 0;

    TenMegabyteLog()
    {
        rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
              "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log C0042 opened by the negotiation team's station\\par\r\n";
        const QByteArray words = QByteArray("The subject paces by the window and asks for coffee again. ").repeated(85);
        const char* const labels[] = {"Weapons", "Demands", "Threats", nullptr};
        for (int i = 0; i < 2000; ++i) {
            const QByteArray time = QTime(8, 0).addSecs(i).toString(u"HH:mm:ss"_s).toLatin1();
            const QByteArray header = time + " - (02:05) Notation By Alice" + QByteArray::number(i % 7) + ": ";
            const QByteArray body = "Entry " + QByteArray::number(i) + ". " + words;
            const char* label = labels[i % 4];
            rtf += "-----------\\par\r\n" + header + "\\par\r\n";
            if (label)
                rtf += "\\b " + QByteArray(label) + "\\b0\\par\r\n";
            rtf += body + "\\par\r\n";
            const QString labelLine = label ? QString::fromLatin1(label) + kCrlf : QString();
            allEntries += kCrlf + QString::fromLatin1(header) + kCrlf + labelLine + QString::fromLatin1(body) + kCrlf
                          + kRule57;
            if (label && QByteArray(label) == "Weapons") {
                ++weapons;
                weaponsEntries += kCrlf + QString::fromLatin1(header) + kCrlf + kCrlf + QString::fromLatin1(body)
                                  + kCrlf + kRule57;
            }
        }
        rtf += "-----------\\par\r\n}\r\n";
    }
};

// A step of the reports' build is some 20 ms of work, the document taking
// in what it put included; a turn at most adds the live entry going into the
// log, or the document's own buffer growing (a copy of megabytes). Built in
// one piece, either report holds the station several times this. The
// sanitizers make memory work several times slower.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QEV_ADDRESS_SANITIZER)
constexpr qint64 kMostWorkInATurnMs = 400;
#else
constexpr qint64 kMostWorkInATurnMs = 100;
#endif

// The last lines of a box, read without putting in what is still queued.
QString lastLines(const RichTextBox& box)
{
    QString lines;
    for (QTextBlock b = box.document()->lastBlock(); b.isValid() && lines.size() < 500; b = b.previous())
        lines.prepend(b.text() + u'\n');
    return lines;
}

// Both reports over a 10 MB Main Log of 2,000 notations are built in steps
// that let the station answer meanwhile, and come out as the one-piece
// build makes them, of the log as it stood when asked: a live entry that
// arrives meanwhile is shown in the log while the report is still being
// built, and is not in the report. A window closed while its report is built
// stops the build, and the next one builds whole.
TEST_F(ReportsTest, ReportsOverATenMegabyteLogAreBuiltInStepsAsInOnePiece)
{
    const TenMegabyteLog made;
    ASSERT_GT(made.rtf.size(), 10'000'000);
    ASSERT_NO_FATAL_FAILURE(joinWithLog(made.rtf));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !mainLog().settling() && mainLog().textLength() > 9'000'000; }, 300000));
    // The entries the one-piece scans cut from the log as it stands now.
    LogSnapshot hotKeyCopy(mainLog());
    hotKeyCopy.remove(1, 50);
    const QList<ReportScans::Entry> weapons = ReportScans::hotKeyEntries(hotKeyCopy, u"Weapons"_s);
    const QString live = u"Live while the report is built"_s;
    const auto figures = [](const char* what, const StallMeter& stalls) {
        std::cout << "[ figures  ] " << what << " over a 10 MB log: " << stalls.figures() << "\n";
        EXPECT_TRUE(stalls.withinBounds(kMostWorkInATurnMs)) << what << ": " << stalls.figures();
    };

    {
        StallMeter stalls;
        client->Main().menus.mnuHKG->trigger();
        HKReportFRM* w = station->reports.hotKeyReport();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(mainLog().settling()) << "the log is copied in steps";
        // A notation the report would list, had it come before.
        server.sendNow(0, "LGUP{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 12:30:00 - (00:30) Notation By Zed: \\par "
                          "\\b Weapons\\b0\\par " + live.toLatin1() + "\\par -----------\\par}");
        bool liveWhileBuilding = false;
        // Nothing here reads the report or the log, which would put in all
        // that is queued at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const bool shown = lastLines(mainLog()).contains(live);
                if (shown && !liveWhileBuilding)
                    liveWhileBuilding = w->building() || w->RTB->settling();
                return shown && !w->building() && !w->RTB->settling();
            },
            300000));
        figures("the hot key report opened", stalls);
        EXPECT_TRUE(liveWhileBuilding) << "the live entry waited for the whole report";
        QStringList enabled;
        for (QRadioButton* b : w->HKOP)
            if (b->isEnabled())
                enabled << b->text();
        EXPECT_EQ(enabled, (QStringList{u"Demands"_s, u"Threats"_s, u"Weapons"_s}));
        EXPECT_EQ(w->SelectedHotKey, 1);
        EXPECT_EQ(w->status->text(), u"500 Entries Located"_s);

        StallMeter chosen;
        w->HKOP[2]->click();
        ASSERT_TRUE(QTest::qWaitFor([w] { return !w->RTB->settling(); }, 300000));
        figures("the \"Weapons\" report chosen", chosen);
        EXPECT_EQ(w->EntryCount[2], made.weapons);
        EXPECT_EQ(w->status->text(), QString::number(made.weapons) + u" Entries Located"_s);
        RichTextBox onePiece(w);
        onePiece.hide();
        w->writeTitle(onePiece,
                      u"Event: C0042 - "_s + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat),
                      u"\"WEAPONS\" Hot Key Report"_s);
        ReportWindow::appendEntries(onePiece, weapons);
        EXPECT_TRUE(w->RTB->textRtf() == onePiece.textRtf());
        const QString text = hotKeyTitle(u"\"WEAPONS\" Hot Key Report"_s) + made.weaponsEntries;
        EXPECT_TRUE(w->RTB->text() == text) << w->RTB->text().left(600).toStdString();
        EXPECT_TRUE(w->nRTB == text);
        w->close();
    }

    {
        // Closed while the log is copied, then while the first report goes in.
        for (const bool copied : {false, true}) {
            SCOPED_TRACE(copied ? "closed while the report goes in" : "closed while the log is copied");
            client->Main().menus.mnuHKG->trigger();
            QPointer<HKReportFRM> closed = station->reports.hotKeyReport();
            ASSERT_FALSE(closed.isNull());
            if (copied)
                ASSERT_TRUE(QTest::qWaitFor([&] { return !closed->building() && closed->RTB->settling(); }, 300000));
            else
                ASSERT_TRUE(mainLog().settling());
            closed->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull() && !mainLog().settling(); }, 60000));
        }
        HKReportFRM* again = openHotKeyReport();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->SelectedHotKey, 1);
        again->HKOP[2]->click();
        EXPECT_EQ(again->EntryCount[2], made.weapons + 1);
        EXPECT_TRUE(again->RTB->text().contains(live)) << "a new copy holds the live entry";
        again->close();
    }

    const QList<ReportScans::Entry> all = ReportScans::notationEntries(mainLog().text(), QString(), true);
    StallMeter opening;
    withNotationReport([&](NoteRepGenFORM& w) {
        figures("the notation report opened", opening);
        EXPECT_EQ(w.status->text(), u"8 Names Located"_s);
        StallMeter stalls;
        w.Combo1_Click(NoteRepGenFORM::kAll);
        ASSERT_TRUE(QTest::qWaitFor([&w] { return !w.RTB->settling(); }, 300000));
        figures("\"All Notations\"", stalls);
        EXPECT_EQ(w.status->text(), u"2001 Entries Located"_s);
        RichTextBox onePiece(&w);
        onePiece.hide();
        w.writeTitle(onePiece, u"Event: C0042"_s, u"List of All Notation Entries"_s);
        ReportWindow::appendEntries(onePiece, all);
        EXPECT_TRUE(w.RTB->textRtf() == onePiece.textRtf());
        const QString text = titleBlock(u"Event: C0042"_s, u"List of All Notation Entries"_s) + made.allEntries;
        EXPECT_TRUE(w.RTB->text().startsWith(text)) << w.RTB->text().left(600).toStdString();
        EXPECT_TRUE(w.RTB->text().mid(text.size()).contains(u"Notation By Zed: "_s + kCrlf + u"Weapons"_s + kCrlf + live));
        // Closed while the report is built again.
        w.Combo1_Click(NoteRepGenFORM::kAll);
        EXPECT_TRUE(w.RTB->settling());
    });
}

// Esc has no action in either report window: the window, its report and its
// highlights stay. Before any report is built the notation report has located
// no entry, whatever number of names it found.
TEST_F(ReportsTest, EscLeavesBothReportsOpenWithTheirReports)
{
    ASSERT_NO_FATAL_FAILURE(joinWithLog(mainLogRtf()));
    // A window that closed on Esc is gone: the hot key report goes with its close.
    const auto pressEsc = [](ReportWindow& w) {
        const QPointer<QWidget> window = &w;
        for (const QPointer<QWidget>& target : {QPointer<QWidget>(w.SearchText), QPointer<QWidget>(w.RTB), window}) {
            if (!target || !window || !window->isVisible())
                return;
            QTest::keyClick(target, Qt::Key_Escape);
        }
    };

    QPointer<HKReportFRM> hotKeys = openHotKeyReport();
    ASSERT_FALSE(hotKeys.isNull());
    hotKeys->SearchText->setText(u"car"_s);
    hotKeys->FindHighlightButton->click();
    const QByteArray highlighted = hotKeys->RTB->textRtf();
    ASSERT_TRUE(highlighted.contains("\\highlight"));
    pressEsc(*hotKeys);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(hotKeys.isNull());
    EXPECT_TRUE(hotKeys->isVisible());
    EXPECT_EQ(station->reports.hotKeyReport(), hotKeys);
    EXPECT_EQ(hotKeys->RTB->textRtf(), highlighted);
    hotKeys->close();

    withNotationReport([&](NoteRepGenFORM& w) {
        ASSERT_EQ(w.status->text(), u"3 Names Located"_s);
        w.SearchText->setText(u"car"_s);
        w.FindHighlightButton->click();
        EXPECT_EQ(w.status->text(), u"0 Found"_s);
        pressEsc(w);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.FNDTim.enabled(); }, 10000));
        EXPECT_EQ(w.status->text(), u"0 Entries Located"_s);

        w.Combo1_Click(u"Alice"_s);
        pressEsc(w);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.RTB->text().contains(u"Notation Entries by Alice"_s));
    });
}

} // namespace
} // namespace qev
