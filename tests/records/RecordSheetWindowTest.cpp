#include "records/RecordsStationFixture.h"

#include "records/RecordSheet.h"
#include "records/RecordSheetWindow.h"
#include "shell/MainWindow.h"
#include "shell/Stuff324.h"
#include "support/PrintSystemLeakCheck.h"
#include "views/RichTextBox.h"
#include "views/RtfReader.h"

#include <QAction>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray jpeg(const QColor& colour)
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

QString oneLine(QString text)
{
    return text.replace(u"\r\n"_s, u"|"_s);
}

// The first picture of a document and how many it holds.
QImage firstPicture(const QTextDocument& doc, int* count)
{
    QImage found;
    *count = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            if ((*count)++ == 0)
                found = doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
        }
    return found;
}

class RecordSheetWindowTest : public RecordsStationFixture {
protected:
    // Ann Lee with a photo, Bo Q Ray without one, Cy with a photo name that
    // is no plain file name.
    void SetUp() override
    {
        RecordsStationFixture::SetUp();
        outside.printers.printer().setOutputFileName(home.filePath(u"print.pdf"_s));
        start();
        loadRecords(recordFile({{0, "Ann", "", "Lee", "", "A7_01.jpg"},
                                {0, "Bo", "Q", "Ray", "", ""},
                                {0, "Cy", "", "", "", "../A7_03.jpg"}}));
        ASSERT_EQ(list()->topLevelItemCount(), 3);
        RecordTable& t = records().IncidentRecs.RecordDATA;
        t.set(0, 1, 1, 3, "Holding the door");
        t.set(0, 1, 1, 2, "1");
        records().MR.MasterREC.set(1, 31, "B2#02/01/2025,A7#12/01/2026");
    }

    RecordSheetWindow* sheet()
    {
        for (RecordSheetWindow* w : client->Main().findChildren<RecordSheetWindow*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // The user views the list's row `row` with "View Selected Record".
    RecordSheetWindow* view(int row)
    {
        list()->setCurrentItem(list()->topLevelItem(row));
        centre().Command18->click();
        return sheet();
    }

    bool builtWithin(int ms)
    {
        return QTest::qWaitFor([this] { return sheet() && sheet()->built(); }, ms);
    }

    // Answers the first "REQPICT" after `from` with the photo, `ms` later.
    QTimer answer;
    void answerPhoto(const QByteArray& transfer, int ms, qsizetype from = 0)
    {
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [=, this] {
            if (!sent().mid(from).contains("REQPICT"))
                return;
            answer.stop();
            QTimer::singleShot(ms, [=, this] { fromServer(transfer); });
        });
        answer.start();
    }
};

TEST_F(RecordSheetWindowTest, ViewedFromTheListWithItsPhotoThenPrintedAndSaved)
{
    ASSERT_TRUE(centre().Command18->isEnabled());
    RecordSheetWindow* w = view(0);
    ASSERT_TRUE(w);
    EXPECT_TRUE(records().handOver.RecViewerOpen);

    // While the photo is on its way: the waiting text with its dots.
    EXPECT_EQ(w->windowTitle(), u" Record Viewer"_s);
    EXPECT_EQ(w->RTB->text(), u"\r\n     Checking Server for Photograph.  Please stand by..."_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->RTB->text().endsWith(u"..."_s + u".."_s); }, 10000));
    if (const QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !artefacts.isEmpty())
        w->grab().save(artefacts + u"/RCEV-waiting.png"_s);
    EXPECT_TRUE(QRegularExpression(u"REQPICT[0-9A-F]{3}A7_01\\.jpg"_s).match(QString::fromLatin1(sent())).hasMatch())
        << sent().toStdString();
    EXPECT_EQ(sent().count("REQPICT"), 1);

    // The photo comes once the dots were seen, well inside the sheet's wait.
    fromServer(bulkTransfer(Stuff324::Encode(jpeg(QColor(200, 30, 30))), "PIC"));
    ASSERT_TRUE(builtWithin(10000));
    // The photo came: the caption names the first name alone.
    EXPECT_EQ(w->windowTitle(), u" Record Viewer:  Viewing Ann"_s);
    EXPECT_EQ(w->statusText(), QString());
    EXPECT_FALSE(flags().RecPicArrived);
    EXPECT_FALSE(w->DotTIM.enabled());
    EXPECT_FALSE(w->GetNewPicTIM.enabled());
    EXPECT_TRUE(oneLine(w->RTB->text())
                    .startsWith(u"Subject Record Sheet for|Ann Lee|\uFFFC|"_s + QString(92, u'_') + u"|DESCRIPTORS:|"_s))
        << oneLine(w->RTB->text()).toStdString();
    EXPECT_TRUE(oneLine(w->RTB->text()).endsWith(
        u"|Prior Involved Cases:|Case: B2 on 02/01/2025||"_s + QString(92, u'_') +
        u"|INVOLVEMENT INFO:|Holding the door|"_s));
    EXPECT_TRUE(w->RTB->isReadOnly());
    EXPECT_EQ(w->RTB->selStart(), 0);
    int pictures = 0;
    const QImage shown = firstPicture(*w->RTB->document(), &pictures);
    ASSERT_EQ(pictures, 1);
    EXPECT_EQ(shown.size(), kSheetPhotoSize);
    const QColor middle = shown.pixelColor(shown.rect().center());
    EXPECT_NEAR(middle.red(), 200, 12);
    EXPECT_NEAR(middle.green(), 30, 12);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white));
    if (const QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !artefacts.isEmpty())
        w->grab().save(artefacts + u"/RCEV.png"_s);

    // Print: the print dialog, then the sheet on paper.
    w->mnuPrint->trigger();
    EXPECT_EQ(outside.printers.dialogs, 1);
    const QByteArray pdf = readFile(home.filePath(u"print.pdf"_s));
    EXPECT_GE(pdfPageCount(pdf), 1);
    EXPECT_TRUE(pdf.contains("/Subtype /Image")); // the photo is on paper too
    outside.printers.accept = false;
    QFile::remove(home.filePath(u"print.pdf"_s));
    w->mnuPrint->trigger();
    EXPECT_FALSE(QFile::exists(home.filePath(u"print.pdf"_s)));

    // Save: an upper-case ".RTF" is an RTF file too; the file holds the
    // picture and reads back as the sheet.
    const QString saved = home.filePath(u"Sheet.RTF"_s);
    outside.fileDialogs.answers = {saved, home.filePath(u"notes.txt"_s), std::nullopt};
    w->mnuSave->trigger();
    ASSERT_EQ(outside.fileDialogs.requests.size(), 1u);
    const SaveFileRequest& asked = outside.fileDialogs.requests[0];
    EXPECT_EQ(asked.title, u"Save Record Sheet"_s);
    EXPECT_EQ(asked.fileName, u"RecordSheet"_s);
    EXPECT_EQ(asked.defaultSuffix, u"rtf"_s);
    EXPECT_EQ(asked.filter, u"RTF Files (*.rtf)"_s);
    const QByteArray file = readFile(saved);
    EXPECT_EQ(file, w->RTB->textRtf());
    EXPECT_TRUE(file.contains("{\\pict\\pngblip\\picw289\\pich273\\picwgoal4335\\pichgoal4095 "));
    QTextDocument back;
    rtf::read(file, back);
    QString backText = back.toRawText();
    backText.replace(QChar::ParagraphSeparator, u"\r\n"_s);
    EXPECT_EQ(backText, w->RTB->text());
    const QImage read = firstPicture(back, &pictures);
    ASSERT_EQ(pictures, 1);
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));

    // Another type is refused with a word; Cancel does nothing.
    w->mnuSave->trigger();
    EXPECT_FALSE(QFile::exists(home.filePath(u"notes.txt"_s)));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Save"_s, u"Copies are saved as .rtf files only."_s, BoxIcon::Information}));
    w->mnuSave->trigger();
    EXPECT_EQ(boxes.shown.size(), 1u);

    // A folder that cannot take the file: the error box.
    outside.fileDialogs.answers = {home.filePath(u"missing/Sheet.rtf"_s)};
    w->mnuSave->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, u"Error"_s);
    EXPECT_EQ(boxes.shown[1].icon, BoxIcon::Critical);
    EXPECT_TRUE(boxes.shown[1].text.startsWith(u"Save Error: #2 "_s)) << boxes.shown[1].text.toStdString();

    // "Exit" closes it.
    w->mnuExit->trigger();
    EXPECT_FALSE(records().handOver.RecViewerOpen);
    EXPECT_EQ(sheet(), nullptr);
}

// No photo, or a photo name that would leave the work folder: nothing is
// asked and the sheet shows at once, with the full name in the caption.
// Viewing another record replaces the open sheet.
TEST_F(RecordSheetWindowTest, WithoutAPhotoTheSheetShowsAtOnce)
{
    const qsizetype before = sent().size();
    RecordSheetWindow* first = view(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->built());
    EXPECT_EQ(first->windowTitle(), u" Record Viewer:  Viewing Bo Q Ray"_s);
    EXPECT_TRUE(first->RTB->text().startsWith(u"Subject Record Sheet for\r\nBo Q Ray\r\n\r\n(Photo Not Available)\r\n"_s));
    const QPointer<RecordSheetWindow> firstOne(first);

    RecordSheetWindow* second = view(2);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !firstOne; }, 10000));
    EXPECT_EQ(second->windowTitle(), u" Record Viewer:  Viewing Cy"_s);
    EXPECT_EQ(second->statusText(), u"Photo Not Available"_s);
    EXPECT_TRUE(records().handOver.RecViewerOpen);
    EXPECT_FALSE(sentWithin(200, before).contains("REQPICT"));
    EXPECT_TRUE(boxes.shown.empty());

    // The way out closes it like its close box.
    station->client.closing.windowClosers.at(u"RCEV"_s)();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(records().handOver.RecViewerOpen);
}

// No answer in time: a copy from an earlier fetch, or the note in its place;
// the caption names the full name either way.
TEST_F(RecordSheetWindowTest, NoAnswerShowsAnEarlierCopyOrTheNote)
{
    // Built when the 3.5 s wait for the photo ends, not before: a loaded
    // machine runs the timer late, never early.
    QElapsedTimer waited;
    waited.start();
    RecordSheetWindow* w = view(0);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->built());
    EXPECT_EQ(w->GetNewPicTIM.interval(), 3500);
    ASSERT_TRUE(builtWithin(10000));
    EXPECT_GE(waited.elapsed(), 3300);
    EXPECT_EQ(w->windowTitle(), u" Record Viewer:  Viewing Ann Lee"_s);
    EXPECT_EQ(w->statusText(), u"Picture Not Available"_s);
    EXPECT_TRUE(w->RTB->text().contains(u"\r\nAnn Lee\r\n\r\n(Picture Not Available)\r\n"_s));

    ASSERT_TRUE(writeFile(work + u"/A7_01.jpg"_s, jpeg(Qt::blue)));
    w = view(0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(builtWithin(6000));
    EXPECT_EQ(w->windowTitle(), u" Record Viewer:  Viewing Ann Lee"_s);
    EXPECT_EQ(w->statusText(), QString());
    int pictures = 0;
    const QImage shown = firstPicture(*w->RTB->document(), &pictures);
    EXPECT_EQ(pictures, 1);
    EXPECT_GT(shown.pixelColor(shown.rect().center()).blue(), 200);
    EXPECT_TRUE(boxes.shown.empty());
}

// A photo that arrives but is no picture is reported in its place; a sheet
// closed while it waits is gone for good when the photo then arrives.
TEST_F(RecordSheetWindowTest, ABrokenPhotoIsReportedAndAClosedSheetStaysClosed)
{
    answerPhoto(bulkTransfer(Stuff324::Encode("not a picture"), "PIC"), 100);
    RecordSheetWindow* w = view(0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(builtWithin(3000));
    EXPECT_EQ(w->windowTitle(), u" Record Viewer:  Viewing Ann"_s);
    EXPECT_EQ(w->statusText(), u"Error Retrieving Photo from Server"_s);
    EXPECT_TRUE(w->RTB->text().contains(u"\r\nAnn Lee\r\n\r\n(Error Retrieving Photo from Server)\r\n"_s));

    const qsizetype before = sent().size();
    answerPhoto(bulkTransfer(Stuff324::Encode(jpeg(Qt::green)), "PIC"), 300, before);
    w = view(0);
    ASSERT_TRUE(w);
    const QPointer<RecordSheetWindow> closed(w);
    w->mnuExit->trigger();
    EXPECT_FALSE(records().handOver.RecViewerOpen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !closed; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return flags().RecPicArrived; }, 10000));
    QTest::qWait(500);
    EXPECT_EQ(sheet(), nullptr);
}

// A photo that comes after its sheet closed is stored as that record's, and
// the next sheet waits for, stores and shows its own; a photo no sheet asked
// for is stored under no name.
TEST_F(RecordSheetWindowTest, EachPhotoIsStoredUnderTheRecordThatAskedForIt)
{
    records().IncidentRecs.RecordDATA.set(0, 2, 3, 0, "A7_02.jpg");
    const QByteArray green = jpeg(Qt::green);
    const QByteArray blue = jpeg(Qt::blue);

    RecordSheetWindow* w = view(0);
    ASSERT_TRUE(w);
    (void)sentOnce("A7_01.jpg", 0);
    const QPointer<RecordSheetWindow> closed(w);
    w->mnuExit->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closed; }, 10000));

    const qsizetype before = sent().size();
    w = view(1);
    ASSERT_TRUE(w);
    EXPECT_TRUE(sentOnce("A7_02.jpg", before).contains("A7_02.jpg"));
    fromServer(bulkTransfer(Stuff324::Encode(green), "PIC"));
    EXPECT_FALSE(flags().RecPicArrived);
    fromServer(bulkTransfer(Stuff324::Encode(blue), "PIC"));
    ASSERT_TRUE(builtWithin(10000));
    EXPECT_EQ(w->statusText(), QString());
    int pictures = 0;
    const QImage shown = firstPicture(*w->RTB->document(), &pictures);
    EXPECT_EQ(pictures, 1);
    EXPECT_GT(shown.pixelColor(shown.rect().center()).blue(), 200);

    fromServer(bulkTransfer(Stuff324::Encode(jpeg(Qt::red)), "PIC"));
    EXPECT_EQ(readFile(work + u"/A7_01.jpg"_s), green);
    EXPECT_EQ(readFile(work + u"/A7_02.jpg"_s), blue);
    QStringList photos = QDir(work).entryList({u"*.jpg"_s}, QDir::Files);
    photos.sort();
    EXPECT_EQ(photos, (QStringList{u"A7_01.jpg"_s, u"A7_02.jpg"_s}));
}

} // namespace
