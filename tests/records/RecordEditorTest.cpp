/*
 * Tests the DataEntryForm record editor on a RecordsStationFixture. The fixture feeds server
 * messages with fromServer, collects what the client sends in sent(), and records message boxes in
 * boxes.shown. The editor opens on the record that handOver selects, fills its tabs from the
 * incident record and the master file, and marks itself changed on edits. It asks the server for a
 * record photo (REQPICT) or a master photo (REQMPF) and waits for the answer. On close it warns,
 * gives back a reserved record number and sends OKEDIT. The date-of-birth check and prior-event
 * parsing are tested as plain functions.
 */
#include "records/RecordsStationFixture.h"

#include "records/DataEntryForm.h"
#include "records/RecordFormFill.h"
#include "shell/MainWindow.h"
#include "shell/Stuff324.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray jpeg(Qt::GlobalColor colour)
{
    return jpegPicture(60, 40, colour);
}

// A master file with one full person in row 1 and a bare one in row 2.
QByteArray personMasterFile()
{
    // The header gives a record length of 80 and a count of 2.
    QList<QByteArray> texts(36);
    texts[0] = "80";
    texts[1] = "2";
    QList<QByteArray> row(36);
    row[0] = "1";
    row[1] = "Anne";
    row[3] = "ONeil";
    row[5] = "03/15/1980";
    row[6] = "Female";
    row[11] = "(555) 123-4567";
    row[14] = "Springfield";
    row[15] = "Ontario -ON";
    row[22] = "0042";
    // The master photo name includes a "PIC" prefix, unlike the name GetPhotoName builds. The
    // REQMPF request below sends it without ".jpg".
    row[26] = "PICAnneONeil03151980.jpg";
    row[30] = "Martian: M"; // not an entry of the list
    // The history includes the A7 case that the station uses, so the editor must leave it out of
    // the prior events and must not add it a second time.
    row[31] = "B2#02/01/2025,A7#01/01/2025,A1#01/05/2023";
    row[32] = "B2#seen on the bridge";
    texts += row;
    QList<QByteArray> bare(36);
    bare[0] = "1";
    bare[1] = "Bo";
    texts += bare;
    return fixedRecords(80, texts);
}

class RecordEditorTest : public RecordsStationFixture {
protected:
    void loadMaster()
    {
        fromServer(bulkTransfer(personMasterFile(), "MRF"));
        ASSERT_TRUE(flags().MRLoaded);
    }

    // Answers a "REQMPF" or "REQPICT" when `ms` have passed after it.
    QTimer answer;
    void answerPhotoAfter(const QByteArray& request, const QByteArray& transfer, int ms)
    {
        // The timer polls every 10 ms until the request shows up in sent(). It then stops and
        // answers once after `ms`, so the delay is measured from the request and not from the
        // call.
        answer.setSingleShot(false);
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [=, this] {
            if (!sent().contains(request))
                return;
            answer.stop();
            QTimer::singleShot(ms, [=, this] { fromServer(transfer); });
        });
        answer.start();
    }

    // The warning that the editor shows on a changed close, answered with
    // the button named.
    void answerWarning(const char* button, bool* seen)
    {
        // Scheduled before the close that shows the warning. Since the tests check `seen` as soon
        // as the click or close returns, the timer fires while the modal warning is up.
        QTimer::singleShot(50, [=] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != u"SaveWarning"_s || !w->isVisible())
                    continue;
                *seen = w->windowTitle() == u" Exit without saving?"_s
                        && w->findChild<QLabel*>()->font().pointSizeF() == 15.75
                        && w->findChild<QPushButton*>(QString::fromLatin1(button))->font().pointSizeF() == 9.75;
                w->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            }
        });
    }
};

TEST_F(RecordEditorTest, ExistingRecordOpensUnchangedAndFilled)
{
    loadRecords(recordFile({{1, "Kim", "J", "Lee", "", ""}}));
    RecordTable& data = records().IncidentRecs.RecordDATA;
    // Type 1, record 1: field set 1, field 2 is the type counter, field 6 the date of birth, field
    // 4 the sex, field 3 the involvement text, and field set 2, field 4 the province.
    data.set(1, 1, 1, 2, "1");
    data.set(1, 1, 1, 6, "12/25/1960");
    data.set(1, 1, 1, 4, "Male");
    data.set(1, 1, 1, 3, "On the roof");
    data.set(1, 1, 2, 4, "Nova Scotia -NS");
    loadMaster();
    records().types.RecTypeNames[1] = "Hostage";
    station->globals.GlobalP.SocialText = u"Passport No"_s;
    station->globals.GlobalP.CIItext = u"ab"_s;
    // Date format 1 takes the date of birth as MM/DD/YYYY. The age line checked below depends on
    // it.
    station->globals.GlobalP.DateFormat = 1;
    records().handOver.SelectedRecTyp = 1;
    records().handOver.SelectedRecNum = 1;
    start();

    DataEntryForm* w = openEditor();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), u"Edit Record Data for: Hostage"_s);
    // The sizes the window was laid out in, fraction and all.
    EXPECT_EQ(w->font().pointSizeF(), 8.25);
    EXPECT_EQ(w->Label5->font().pointSizeF(), 8.25);
    EXPECT_FALSE(w->changed());
    for (int i : {0, 1, 3, 4, 6, 7, 10, 11})
        EXPECT_FALSE(w->Command1[i]->isEnabled()) << i;
    for (int i : {2, 5, 8, 9})
        EXPECT_TRUE(w->Command1[i]->isEnabled()) << i;
    EXPECT_EQ(w->Text1[0]->text(), u"Kim"_s);
    EXPECT_EQ(w->Text1[2]->text(), u"Lee"_s);
    EXPECT_EQ(w->Combo2->currentText(), u"Male"_s);
    EXPECT_EQ(w->Combo6->currentText(), u"Nova Scotia -NS"_s);
    EXPECT_EQ(w->Text22->toPlainText(), u"On the roof"_s);
    EXPECT_EQ(w->Text5->text(), u"12/25/1960"_s);
    EXPECT_TRUE(w->Label4->text().startsWith(u"12/25/1960  -  "_s)) << w->Label4->text().toStdString();
    EXPECT_EQ(w->Label5->text(), u"MRI = 1"_s);
    QStringList labels;
    for (QLabel* label : {w->Label14, w->Label15, w->Label16, w->Label17})
        labels << label->text();
    EXPECT_EQ(labels, (QStringList{u"Passport No:"_s, u"CII Number:"_s, u"FBI Number:"_s, u"DOC Number:"_s}));
    if (const QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !artefacts.isEmpty()) {
        w->grab().save(artefacts + u"/DataEntryForm.png"_s);
        w->SSTab1->setCurrentIndex(3);
        w->grab().save(artefacts + u"/DataEntryForm-involvement.png"_s);
        w->SSTab1->setCurrentIndex(0);
    }
    EXPECT_EQ(w->SSTab1->count(), 4);
    EXPECT_EQ(w->SSTab1->tabText(3), u"Involvement Info"_s);

    // Prior events oldest first, the current event left out; the current
    // event joined the master row's list.
    ASSERT_EQ(w->LV1->topLevelItemCount(), 2);
    EXPECT_EQ(w->LV1->topLevelItem(0)->text(0), u"A1"_s);
    EXPECT_EQ(w->LV1->topLevelItem(1)->text(0), u"B2"_s);
    EXPECT_EQ(w->LV1->topLevelItem(1)->text(1), u"02/01/2025"_s);
    // This event is listed already: the row stays as it was.
    EXPECT_EQ(records().MR.MasterREC.value(1, 31), "B2#02/01/2025,A7#01/01/2025,A1#01/05/2023");
    EXPECT_TRUE(sent().contains("NOEDIT"));

    // A change turns it yellow; a letter in the date of birth turns the box
    // red and keeps the age line; CANCEL restores the record.
    const QString age = w->Label4->text();
    w->Text1[0]->setText(u"Kimberly"_s);
    EXPECT_TRUE(w->changed());
    EXPECT_TRUE(w->Command1[11]->isEnabled());
    w->Text5->setText(u"12x5"_s);
    EXPECT_TRUE(w->Text5->property("dobError").toBool());
    // A bad date keeps the last valid age line rather than blanking it.
    EXPECT_EQ(w->Label4->text(), age);
    w->Command1[7]->click();
    w->Command1[1]->click();
    EXPECT_FALSE(w->changed());
    EXPECT_EQ(w->Text1[0]->text(), u"Kim"_s);
    EXPECT_EQ(w->Text5->text(), u"12/25/1960"_s);
    EXPECT_FALSE(w->Text5->property("dobError").toBool());

    // A grey window closes and hands the lock back.
    w->Command1[9]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
    EXPECT_FALSE(records().handOver.EditorOpen);
    EXPECT_FALSE(station->features.state.DataEnterFormOpen);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(RecordEditorTest, RecordPhotoArrivesOrIsReported)
{
    loadRecords(recordFile({{0, "Kim", "", "Lee", "", "A7_01.jpg"}, {0, "Bo", "", "Ray", "", "A7_02.jpg"}}));
    start();
    const QByteArray photo = jpeg(Qt::red);

    // Arriving between the first and the second tick: shown, no message.
    records().handOver.SelectedRecNum = 1;
    // Delivered 1300 ms after REQPICT, as a PIC transfer encoded with Stuff324. The form must
    // decode it, since the file on disk must equal the raw JPEG.
    answerPhotoAfter("REQPICT", bulkTransfer(Stuff324::Encode(photo), "PIC"), 1300);
    DataEntryForm* w = openEditor();
    ASSERT_TRUE(w);
    EXPECT_TRUE(sent().contains("REQPICT"));
    // The request is REQPICT, a three-digit hex id and the file name from the record.
    EXPECT_TRUE(QRegularExpression(u"REQPICT[0-9A-F]{3}A7_01\\.jpg"_s).match(QString::fromLatin1(sent())).hasMatch());
    // The picture timer stops once the photo arrives, and that is the signal to check the results.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->GetThePicTIM.enabled(); }, 10000));
    EXPECT_TRUE(w->photo.pictureShown);
    EXPECT_TRUE(w->OpenPIC->isEnabled());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(readFile(work + u"/A7_01.jpg"_s), photo);
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));

    // Never arriving: the box on the second tick, the window stays usable.
    records().handOver.SelectedRecNum = 2;
    w = openEditor();
    ASSERT_TRUE(w);
    // Record 2's photo is never answered, so only the timer's failure path can produce this box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 10000));
    EXPECT_EQ(boxes.shown[0].text, u"Unable to retrieve Photo from Server."_s);
    EXPECT_EQ(boxes.shown[0].title, u"Communications Error"_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
    EXPECT_FALSE(w->photo.pictureShown);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(RecordEditorTest, NewRecordFromAMasterRecordTakesItsPhoto)
{
    loadRecords(recordFile({}));
    loadMaster();
    RecordHandOver& h = records().handOver;
    RecordTable& data = records().IncidentRecs.RecordDATA;
    data.reg(3) = "1";
    h.SelectedRecTyp = 2;
    h.SelectedRecNum = 1;
    h.NewRecord = true;
    h.UseExistingMR = true;
    h.MRI = 1;
    h.EditLockHeld = true;
    start();
    const QByteArray photo = jpeg(Qt::blue);
    answerPhotoAfter("REQMPF", bulkTransfer(photo, "MPF"), 100);

    DataEntryForm* w = openEditor();
    ASSERT_TRUE(w);
    // The stem without ".jpg", its length unpadded, then the request id.
    EXPECT_TRUE(QRegularExpression(u"REQMPF20PICAnneONeil03151980[0-9A-F]{3}"_s)
                    .match(QString::fromLatin1(sent())).hasMatch()) << sent().toStdString();
    // A new record taken from a master row opens already changed, with the Save button enabled.
    EXPECT_TRUE(w->changed());
    EXPECT_TRUE(w->Command1[0]->isEnabled());
    EXPECT_EQ(w->Label5->text(), u"MRI = 1"_s);
    EXPECT_EQ(w->Text1[0]->text(), u"Anne"_s);
    EXPECT_EQ(w->Text5->text(), u"03/15/1980"_s);
    EXPECT_EQ(w->Combo6->currentText(), u"Ontario -ON"_s);
    // The stored "Martian: M" is not one of the combo's entries, yet it is shown unchanged, so the
    // value is not lost on a later save.
    EXPECT_EQ(w->Combo3->currentText(), u"Martian: M"_s); // kept, not lost
    EXPECT_EQ(w->Text22->toPlainText(), u""_s);
    // Opening clears UseExistingMR, so the master row is copied in only once.
    EXPECT_FALSE(h.UseExistingMR);
    // Nothing reaches the shared record before the save.
    for (const auto& [fs, f] : {std::pair{1, 2}, std::pair{3, 0}, std::pair{3, 8}})
        EXPECT_EQ(data.value(2, 1, fs, f), "") << fs << ',' << f;
    EXPECT_TRUE(w->photo.pictureShown);
    EXPECT_TRUE(w->photo.NewPicLoaded);
    EXPECT_TRUE(w->photo.PicForMaster);
    // The received master photo goes to ChosenPicPath and is marked for the master record, but
    // nothing is written into the table yet.
    EXPECT_EQ(readFile(w->photo.ChosenPicPath), photo);

    // The save's update then places the photo under the record's own name.
    RecordUpdateContext context;
    context.CaseNumber = u"A7"_s;
    context.MasterRecFolder = work + u'/';
    // SaveDataSUB2 applies the form to type 2, record 1 of the table with the photo state and the
    // case and folder context.
    SaveDataSUB2(data, 2, 1, 1, h.MRI, w->form(), w->photo, context);
    EXPECT_EQ(data.value(2, 1, 1, 2), "1");
    // The record's photo name is the case number, an underscore, the type digit and the record
    // digit: "A7", type 2, record 1 -> "A7_21.jpg".
    EXPECT_EQ(data.value(2, 1, 3, 0), "A7_21.jpg");
    EXPECT_EQ(data.value(2, 1, 3, 8), "TRUE");
    EXPECT_EQ(readFile(work + u"/A7_21.jpg"_s), photo);
    // The photo is copied under the record's own name and flagged to be sent to the server.
    EXPECT_TRUE(w->photo.NeedToSendPic);
}

TEST_F(RecordEditorTest, MasterPhotoThatNeverComesLeavesNoPhoto)
{
    loadRecords(recordFile({}));
    loadMaster();
    RecordHandOver& h = records().handOver;
    records().IncidentRecs.RecordDATA.reg(1) = "1";
    h.SelectedRecNum = 1;
    h.NewRecord = true;
    h.UseExistingMR = true;
    h.MRI = 1;
    start();
    QElapsedTimer clock;
    clock.start();
    DataEntryForm* w = openEditor();
    ASSERT_TRUE(w);
    // Without an answer to REQMPF, opening takes at least 2000 ms, gives up quietly and leaves the
    // photo fields empty.
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.value(0, 1, 3, 0), "");
    EXPECT_EQ(records().IncidentRecs.RecordDATA.value(0, 1, 3, 8), "");
    EXPECT_FALSE(w->photo.pictureShown);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(RecordEditorTest, ChangedWindowAsksBeforeItClosesAndGivesTheReservationBack)
{
    loadRecords(recordFile({}));
    RecordHandOver& h = records().handOver;
    RecordTable& data = records().IncidentRecs.RecordDATA;
    // Register 1 says five records exist, so number 5 counts as reserved for this new record.
    data.reg(1) = "5";
    h.SelectedRecNum = 5;
    h.NewRecord = true;
    h.MRI = 2;
    h.NewFirstName = "Kim";
    h.NewLastName = "Lee";
    start();
    DataEntryForm* w = openEditor();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->changed());
    EXPECT_EQ(w->Text1[0]->text(), u"Kim"_s);
    EXPECT_EQ(w->Text1[2]->text(), u"Lee"_s);
    EXPECT_EQ(w->Text4->text(), u""_s);
    // A new record with MRI 2 creates master record 2 rather than showing "MRI = 2".
    EXPECT_EQ(w->Label5->text(), u"Creating Master Record #2"_s);

    // "Cancel Exit": nothing changes.
    bool seen = false;
    answerWarning("CancelExit", &seen);
    w->Command1[2]->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->changed());
    EXPECT_EQ(w->Text1[0]->text(), u"Kim"_s);

    // "Exit without saving": closed, the number given back, the lock released.
    seen = false;
    answerWarning("ExitWithoutSaving", &seen);
    const qsizetype before = sent().size();
    w->close();
    EXPECT_TRUE(seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
    EXPECT_FALSE(h.NewRecord);
    EXPECT_FALSE(h.EditorOpen);
    // Leaving without saving gives back the reserved number, so register 1 drops from 5 to 4.
    EXPECT_EQ(data.reg(1), "4");
    // sentOnce looks only at what was sent after `before`, so an OKEDIT sent earlier cannot
    // satisfy the check.
    EXPECT_TRUE(sentOnce("OKEDIT", before).contains("OKEDIT"));

    // A close refused while the photo upload runs.
    data.reg(1) = "1";
    h.SelectedRecNum = 1;
    w = openEditor();
    ASSERT_TRUE(w);
    // setUnchanged removes the save warning, so RecUploadBusy is the only thing that can refuse
    // the close.
    w->setUnchanged();
    h.RecUploadBusy = true;
    w->close();
    EXPECT_TRUE(w->isVisible());
    h.RecUploadBusy = false;
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
}

TEST_F(RecordEditorTest, StartWithoutCaseNumberOrLink)
{
    loadRecords(recordFile({{0, "Kim", "", "Lee", "", ""}}));
    records().handOver.SelectedRecNum = 1;
    start();
    // The case number is cleared after start, so the editor meets its absence only when it is
    // shown.
    client->shell.CaseNumber.clear();
    records().handOver.EditorOpen = true;
    records().windows.showEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 10000));
    EXPECT_EQ(boxes.shown[0].title, u"Data Error"_s);
    // The editor reports the error, asks for the case number with NeedCaseNumber, then closes
    // itself and clears DataEnterFormOpen.
    EXPECT_EQ(boxes.shown[0].text, u"Error communicating with the VORN Tessivane Program!"_s);
    EXPECT_TRUE(sent().contains("NeedCaseNumber"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
    EXPECT_FALSE(station->features.state.DataEnterFormOpen);

    // Not connected: closed without a message.
    client->shell.CaseNumber = u"A7"_s;
    client->shell.IsConnected = false;
    records().windows.showEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
    // The count stays at the one box from before: a disconnected start closes without a new
    // message.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(RecordFormFillTest, DateOfBirthBoxAndPriorEvents)
{
    // A fixed "today" keeps the ages stable. 12/25/1960 is 65 because the December birthday is
    // still 12 days away, and 12/13/1990 falls on today, turning 36.
    const QDate today(2026, 12, 13);
    struct Case {
        QString typed;
        bool error;
        QString ageLine;
    };
    const Case cases[] = {
        {u"12251960"_s, false, u"12/25/1960  -  65 Years Old"_s},
        {u"12x5"_s, true, QString()},
        {u""_s, false, u""_s},
        {u"12131990"_s, false, u"12/13/1990  -  Happy Birthday!  36"_s},
    };
    for (const Case& c : cases) {
        const DobBoxState state = CheckDobBox(c.typed, 1, today);
        EXPECT_EQ(state.error, c.error) << c.typed.toStdString();
        EXPECT_EQ(state.ageLine, c.ageLine) << c.typed.toStdString();
    }
    EXPECT_TRUE(PriorEvents("", u"A7"_s).isEmpty());
    // The empty entry and the current case A7 are dropped. The rest sorted oldest first are B2
    // (2024) and C3 (2025).
    const QList<PriorEvent> events = PriorEvents("C3#03/03/2025,A7#01/01/2025,,B2#02/02/2024", u"A7"_s);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].caseNumber, u"B2"_s);
    EXPECT_EQ(events[1].caseNumber, u"C3"_s);
    EXPECT_EQ(events[1].date, u"03/03/2025"_s);
}

} // namespace
