#include "records/RecordsStationFixture.h"

#include "records/AddPersonTypeForm.h"
#include "records/MasterPhotoFetch.h"
#include "records/MasterRecordDisplay.h"
#include "records/RecordPhotos.h"
#include "shell/MainWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// A master file whose row 2 is a full person; row 1 a bare one.
QByteArray displayMasterFile()
{
    QList<QByteArray> texts(36);
    texts[0] = "80";
    texts[1] = "2";
    QList<QByteArray> bare(36);
    bare[0] = "1";
    bare[1] = "Bo";
    bare[3] = "Ray";
    texts += bare;
    QList<QByteArray> row(36);
    row[0] = "1";
    row[1] = "Anne";
    row[3] = "<b>ONeil</b>"; // text, not markup
    row[4] = "Jr";
    row[5] = "03/15/1980";
    row[6] = "Female";
    row[11] = "(555) 123-4567";
    row[14] = "Springfield";
    row[18] = "123-45-6789";
    row[19] = "C77";
    row[22] = "0042";
    row[26] = "PICXYZQ01011970.jpg";
    row[30] = "White";
    row[31] = "B2#02/01/2025,A7#01/01/2025,,A1#01/05/2023,B2#03/03/2020";
    row[32] = "B2#Hostage taker\r\non the bridge";
    texts += row;
    return fixedRecords(80, texts);
}

class MasterRecordDisplayTest : public RecordsStationFixture {
protected:
    MasterRecordDisplay* display()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<MasterRecordDisplay*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }

    // Opens the display as the add window does, modal. `user` is called on
    // every tick while the display is on screen, also from inside its photo
    // wait, until it returns true; the call returns when the display closed.
    void openDisplay(int row, const std::function<bool(MasterRecordDisplay&)>& user)
    {
        bool finished = false;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            MasterRecordDisplay* d = display();
            if (!d || finished)
                return;
            finished = user(*d);
            if (!finished && clock.elapsed() > 20000) {
                ADD_FAILURE() << "the display never reached the expected state";
                finished = true;
                d->close();
            }
        });
        poll.start();
        records().handOver.MRI = row;
        records().windows.showMasterRecord(row);
        poll.stop();
        EXPECT_TRUE(finished);
    }

    void answerPhoto(const QByteArray& transfer)
    {
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [=, this] {
            if (!sent().contains("REQMPF"))
                return;
            answer.stop();
            fromServer(transfer);
        });
        answer.start();
    }
    QTimer answer;
};

TEST_F(MasterRecordDisplayTest, ShowsThePersonTheirPhotoAndPriorEvents)
{
    fromServer(bulkTransfer(displayMasterFile(), "MRF"));
    ASSERT_TRUE(flags().MRLoaded);
    GlobalParms& g = station->globals.GlobalP;
    g.SocialText = u"Passport"_s;
    g.CIItext = u"ab"_s;
    start();
    answerPhoto(bulkTransfer(jpegPicture(120, 60, Qt::darkGreen), "MPF"));

    openDisplay(2, [&](MasterRecordDisplay& d) {
        if (d.shownIndex() != 2 || d.waitingForPhoto() || d.LV1->topLevelItemCount() == 0)
            return false;
        EXPECT_EQ(d.windowTitle(), u"Record Data"_s);
        EXPECT_EQ(d.Label3->text(), u"Master Record #2"_s);
        EXPECT_EQ(d.Label2[0]->text(), u"Anne <b>ONeil</b> Jr"_s);
        EXPECT_EQ(d.Label2[0]->textFormat(), Qt::PlainText);
        EXPECT_EQ(d.Label2[1]->text(), u"03/15/1980"_s);
        EXPECT_EQ(d.Label2[2]->text(), u"White"_s);
        EXPECT_EQ(d.Label2[8]->text(), u"(555) 123-4567"_s);
        EXPECT_EQ(d.Label2[15]->text(), u"123-45-6789"_s);
        EXPECT_EQ(d.Label2[19]->text(), u"0042"_s);
        // A label setting of three or more characters replaces the caption as it is.
        EXPECT_EQ(d.Label1[15]->text(), u"Passport"_s);
        EXPECT_EQ(d.Label1[16]->text(), u"CII Number"_s);

        // Asked with the stem's length in two digits; stored under this
        // event's name for the row, then that name is forgotten.
        EXPECT_TRUE(QRegularExpression(u"REQMPF15PICXYZQ01011970[0-9A-F]{3}$"_s)
                        .match(QString::fromLatin1(sent())).hasMatch()) << sent().toStdString();
        EXPECT_TRUE(QFileInfo::exists(work + u"/A7_TMP2.jpg"_s));
        EXPECT_TRUE(d.photoShown());
        EXPECT_TRUE(flags().masterPhotoRequests.empty());

        // Newest first, the current event and empty entries left out; the
        // last involvement on every row of its event.
        EXPECT_EQ(d.LV1->topLevelItemCount(), 3);
        if (d.LV1->topLevelItemCount() != 3) {
            d.close();
            return true;
        }
        const QStringList cases{d.LV1->topLevelItem(0)->text(0), d.LV1->topLevelItem(1)->text(0),
                                d.LV1->topLevelItem(2)->text(0)};
        EXPECT_EQ(cases, (QStringList{u"B2"_s, u"A1"_s, u"B2"_s}));
        EXPECT_EQ(d.LV1->topLevelItem(0)->text(1), u"02/01/2025"_s);
        EXPECT_EQ(d.LV1->topLevelItem(1)->text(2), u""_s);
        EXPECT_EQ(d.LV1->topLevelItem(2)->text(2), u"Hostage taker on the bridge"_s);

        if (const QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !artefacts.isEmpty())
            d.grab().save(artefacts + u"/DataDisplayFORM.png"_s);

        // A row without the text opens nothing; one with it slides the panel
        // up to 1220 with the list disabled, "Done" back to 6720.
        d.LV1->setCurrentItem(d.LV1->topLevelItem(1));
        d.openPanel(d.LV1->topLevelItem(1));
        EXPECT_FALSE(d.UpTIM.enabled());
        d.LV1->setCurrentItem(d.LV1->topLevelItem(2));
        d.openPanel(d.LV1->topLevelItem(2));
        EXPECT_FALSE(d.LV1->isEnabled());
        EXPECT_EQ(d.Label4->text(), u"Last Involvement Text for Anne <b>ONeil</b> Jr"_s);
        EXPECT_EQ(d.RTB->toPlainText(), u"From Case B2\n\nHostage taker\non the bridge"_s);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.UpTIM.enabled(); }, 5000));
        EXPECT_EQ(d.panelTop(), 1220);
        if (const QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !artefacts.isEmpty())
            d.grab().save(artefacts + u"/DataDisplayFORM-panel.png"_s);
        d.Command3->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.DownTIM.enabled(); }, 5000));
        EXPECT_EQ(d.panelTop(), MasterRecordDisplay::PanelDown);
        EXPECT_TRUE(d.LV1->isEnabled());
        d.Command1->click();
        return true;
    });
    EXPECT_EQ(display(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
}

// "Load This Person" hands the person shown to the add window, which takes
// them as "Use Selected Record" does and opens the editor, also when another
// row was selected in the add window meanwhile.
TEST_F(MasterRecordDisplayTest, LoadThisPersonHandsThePersonToTheAddRoad)
{
    loadRecords(recordFile({{3, "Old", "", "", "", ""}}));
    answerMasterRequests(displayMasterFile());
    start();
    int editorShown = 0;
    records().windows.showEditor = [&] { ++editorShown; };

    bool viewed = false;
    QTimer displayPoll;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (!w || !w->isVisible() || viewed)
            return;
        viewed = true;
        w->Combo1->setCurrentIndex(3);
        w->chooseType(3);
        w->showAll();
        ASSERT_EQ(w->LV1->topLevelItemCount(), 2);
        // Sorted by last name: "<b>ONeil</b>" before "Ray".
        w->LV1->setCurrentItem(w->LV1->topLevelItem(0));
        w->rowSelected();
        ASSERT_TRUE(w->Command4->isVisible());
        poll.stop();
        // The display is modal: the user's part in it runs from this timer.
        displayPoll.start();
        QTimer::singleShot(0, [&] { records().road.addWindow()->Command4->click(); }); // "View Selected Record"
    });
    QObject::connect(&displayPoll, &QTimer::timeout, [&] {
        MasterRecordDisplay* d = display();
        AddPersonTypeForm* add = records().road.addWindow();
        if (!d || !add || d->shownIndex() != 2)
            return;
        displayPoll.stop();
        // Another row selected behind the display does not change who is loaded.
        add->LV1->setCurrentItem(add->LV1->topLevelItem(1));
        d->Command2->click();
    });
    displayPoll.setInterval(20);
    poll.start();

    records().road.Command16_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorShown == 1; }, 20000)) << sent().toStdString();
    ASSERT_TRUE(viewed);
    EXPECT_EQ(display(), nullptr);
    const RecordHandOver& h = records().handOver;
    EXPECT_TRUE(h.NewRecord);
    EXPECT_TRUE(h.UseExistingMR);
    EXPECT_EQ(h.MRI, 2);
    EXPECT_EQ(h.SelectedRecTyp, 3);
    EXPECT_EQ(h.SelectedRecNum, 2);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(4), "2");
    EXPECT_EQ(sent().count("OKEDIT"), 0);
}

// On the program's way out the add window closes, and the display over it
// goes with it, also while it waits for the photo.
TEST_F(MasterRecordDisplayTest, WayOutClosesTheDisplayWithItsAddWindow)
{
    loadRecords(recordFile({}));
    answerMasterRequests(displayMasterFile());
    start();
    int editorShown = 0;
    records().windows.showEditor = [&] { ++editorShown; };

    bool viewed = false;
    bool closedInWait = false;
    QPointer<MasterRecordDisplay> shown;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        MasterRecordDisplay* d = display();
        if (d && d->waitingForPhoto() && !closedInWait) {
            closedInWait = true;
            shown = d;
            d->SafetyTimerPIC.setInterval(600000);
            client->closing.windowClosers.at(u"AddPersonTypeForm"_s)();
            return;
        }
        if (!w || !w->isVisible() || viewed)
            return;
        viewed = true;
        w->Combo1->setCurrentIndex(0);
        w->chooseType(0);
        w->showAll();
        w->LV1->setCurrentItem(w->LV1->topLevelItem(0));
        w->rowSelected();
        QTimer::singleShot(0, [&] { records().road.addWindow()->Command4->click(); });
    });
    poll.start();

    records().road.Command16_Click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closedInWait && !records().road.addWindow(); }, 20000));
    poll.stop();
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(display(), nullptr);
    EXPECT_EQ(editorShown, 0);
    EXPECT_FALSE(records().handOver.NewRecord);
}

// The photo wait ends with the window: closed while the server is silent,
// the display goes at once, and an answer that comes later stores nothing.
TEST_F(MasterRecordDisplayTest, PhotoWaitEndsWhenTheWindowCloses)
{
    fromServer(bulkTransfer(displayMasterFile(), "MRF"));
    start();
    QPointer<MasterRecordDisplay> closed;
    openDisplay(2, [&](MasterRecordDisplay& d) {
        // This runs inside the photo wait.
        if (!d.waitingForPhoto())
            return false;
        // Far beyond the test's limits: only the close can end this wait.
        d.SafetyTimerPIC.setInterval(600000);
        closed = &d;
        d.Command1->click();
        return true;
    });
    // showMasterRecord returned: the modal loop and the wait ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5000));
    fromServer(bulkTransfer(jpegPicture(40, 40, Qt::darkGreen), "MPF"));
    EXPECT_FALSE(QFileInfo::exists(work + u"/A7_TMP2.jpg"_s));
    EXPECT_FALSE(flags().MasterPhotoAcquired);

    // No answer at all: after the safety time the box stays empty, silently.
    bool waited = false;
    openDisplay(2, [&](MasterRecordDisplay& d) {
        waited = waited || d.waitingForPhoto();
        if (!waited || d.waitingForPhoto() || d.LV1->topLevelItemCount() == 0)
            return false;
        EXPECT_FALSE(d.photoShown());
        EXPECT_TRUE(d.Pic1->pixmap().isNull());
        EXPECT_EQ(d.LV1->topLevelItemCount(), 3);
        d.close();
        return true;
    });
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(MasterPhotoTest, RequestAndFittingRule)
{
    struct Request {
        QByteArray photo;
        StemLength form;
        QByteArray expected;
    };
    const QByteArray long104 = QByteArray(100, 'P') + ".jpg";
    const Request requests[] = {
        {"PICXYZQ01011970.jpg", StemLength::TwoDigits, "REQMPF15PICXYZQ01011970"},
        {"PICABCDEF.jpg", StemLength::TwoDigits, "REQMPF09PICABCDEF"},
        {"PICABCDEF.jpg", StemLength::Plain, "REQMPF9PICABCDEF"},
        {long104, StemLength::TwoDigits, "REQMPF100" + QByteArray(100, 'P')},
        // Too short to have a name before its extension: nothing to ask for.
        {"abc", StemLength::TwoDigits, ""},
        {".jpg", StemLength::Plain, ""},
    };
    for (const Request& r : requests)
        EXPECT_EQ(MasterPhotoRequest(r.photo, r.form), r.expected) << r.photo.toStdString();

    // The display's rule: the picture spans the box's width or height, up or
    // down, centred, and never reaches beyond the box.
    const QSizeF box(4335, 4095);
    struct Fit {
        QSizeF picture;
        QRectF expected;
    };
    const Fit fits[] = {
        {{4000, 3000}, {0, 421.875, 4335, 3251.25}},          // landscape 4:3 spans the width
        {{3000, 4000}, {631.875, 0, 3071.25, 4095}},          // portrait 3:4 spans the height
        {{1000, 990}, {99.318, 0, 4136.364, 4095}},           // near square landscape: the height binds
        {{100, 50}, {0, 963.75, 4335, 2167.5}},               // small pictures grow
        {{2646, 2117}, {0, 313.336, 4335, 3468.328}},        // one that would fit as it is still spans
        {{500, 500}, {120, 0, 4095, 4095}},
    };
    for (const Fit& f : fits) {
        const QRectF got = FillPhoto(box, f.picture);
        EXPECT_NEAR(got.x(), f.expected.x(), 0.5) << f.picture.width() << "x" << f.picture.height();
        EXPECT_NEAR(got.y(), f.expected.y(), 0.5) << f.picture.width() << "x" << f.picture.height();
        EXPECT_NEAR(got.width(), f.expected.width(), 0.5) << f.picture.width() << "x" << f.picture.height();
        EXPECT_NEAR(got.height(), f.expected.height(), 0.5) << f.picture.width() << "x" << f.picture.height();
        EXPECT_TRUE(QRectF(QPointF(0, 0), box).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(got));
    }
    EXPECT_TRUE(FillPhoto(box, {0, 10}).isEmpty());
}

} // namespace
