#include "records/RecordsStationFixture.h"

#include "app/Station.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeServer.h"
#include "records/AddPersonTypeForm.h"
#include "records/DataEntryForm.h"
#include "records/FixedRecordFile.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "support/RecordingStation.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

class RecordsViewTest : public RecordsStationFixture {
protected:
    int answeredDamaged = 0;
};

TEST_F(RecordsViewTest, ListShowsOneRowPerPersonInTypeOrder)
{
    start();
    loadRecords(recordFile({{0, "Ann", "", "Lee", "Jr", "A7_01.jpg"},
                            {5, "", "", "Lee", "", ""},
                            {0, "Bob", "Q", "Ray", "", ""},
                            {0, "Cy", "", "", "", ""},
                            {5, "Dee", "", "", "", ""}}));
    ASSERT_EQ(list()->topLevelItemCount(), 5);
    const QStringList names{u"Ann Lee Jr"_s, u"Bob Q Ray"_s, u"Cy"_s, u" Lee"_s, u"Dee"_s};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list()->topLevelItem(row)->text(1), names[row]) << row;
    EXPECT_EQ(list()->topLevelItem(0)->text(0), u"Subject"_s);
    EXPECT_EQ(list()->topLevelItem(0)->text(2), u"01/02/1970"_s);
    EXPECT_EQ(list()->topLevelItem(0)->text(9), u"Yes"_s);
    EXPECT_EQ(list()->topLevelItem(1)->text(9), u"No"_s);
    EXPECT_EQ(records().list.RecListMap[4], std::make_pair(5, 1));
    EXPECT_EQ(records().list.RecListMap[3], std::make_pair(0, 3));
    EXPECT_EQ(list()->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_TRUE(boxes.shown.empty());

    // A quantity of 101 stops the rebuild after the hundredth row.
    RecordTable& t = records().IncidentRecs.RecordDATA;
    t.clear();
    t.reg(1) = "101";
    records().list.UpdateListCTL();
    EXPECT_EQ(list()->topLevelItemCount(), 100);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Data Error"_s, u"Failed to read Data File!"_s, BoxIcon::Exclamation}));
}

// "Refresh List" asks once while its answer is pending, then checks the lock.
TEST_F(RecordsViewTest, RefreshAsksOnceAndThenChecksTheLock)
{
    start();
    records().list.Command20_Click();
    records().list.Command20_Click();
    EXPECT_TRUE(records().lock.QCTIM.enabled());
    QByteArray out = sentOnce("REQREC", 0);
    EXPECT_EQ(out.count("REQREC"), 1) << out.toStdString();
    loadRecords(recordFile({{1, "Eve", "", "", "", ""}}));
    out = sentOnce("QuickCheck", 0);
    EXPECT_EQ(out.count("QuickCheck"), 1) << out.toStdString();
    EXPECT_FALSE(records().lock.QCTIM.enabled());
    EXPECT_EQ(list()->topLevelItemCount(), 1);

    // Another station's change: refreshed after a short random delay, unless
    // this station has no access.
    const qsizetype before = sent().size();
    fromServer("RHBU");
    EXPECT_GE(records().list.GetUpdatedRecordsTIM.interval(), 50);
    EXPECT_LE(records().list.GetUpdatedRecordsTIM.interval(), 99);
    EXPECT_TRUE(sentOnce("REQREC", before).contains("REQREC"));
    loadRecords(recordFile({}));
    EXPECT_TRUE(sentOnce("QuickCheck", before).contains("QuickCheck"));
    const qsizetype later = sent().size();
    client->Main().StBar1->setPanelText(3, u"Access Denied"_s);
    fromServer("RHBU");
    EXPECT_EQ(sentWithin(300, later), QByteArray());
}

// A damaged list transfer: pink, the add and edit road refused, asked again
// two seconds later.
TEST_F(RecordsViewTest, DamagedTransferIsShownAndAskedAgain)
{
    start();
    QByteArray transfer = bulkTransfer(recordFile({{0, "Ann", "", "", "", ""}}), "REC");
    transfer.insert(20, "xx"); // two bytes more than announced
    fromServer(transfer);
    EXPECT_TRUE(flags().RecDataCorrupt);
    EXPECT_EQ(list()->palette().color(QPalette::Base), QColor(0xFF, 0xC0, 0xC0));
    EXPECT_TRUE(records().list.LV1TIM.enabled());

    const qsizetype before = sent().size();
    records().road.Command16_Click();
    EXPECT_FALSE(sentWithin(300, before).contains("NOEDIT"));
    EXPECT_EQ(records().road.banner(), nullptr);
    EXPECT_TRUE(sentOnce("REQREC", before).contains("REQREC"));
}

// What the server has on file is not always what a retry can mend: a file
// that arrives whole but cannot be read gives one box and is not asked for
// again; one that keeps arriving short is asked for again a few times only.
TEST_F(RecordsViewTest, RetriesOnlyWhatCameDamagedAndOnlyAFewTimes)
{
    start();
    QList<QByteArray> texts{"150", "101", "", "", "", "", "", "", "", "", "Subject"};
    texts.append("END OF FILE");
    const qsizetype before = sent().size();
    server.sendNow(0, bulkTransfer(fixedRecords(150, texts), "REC"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 5000));
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Data Error"_s, u"Failed to read Data File!"_s, BoxIcon::Exclamation}));
    // Shown as damaged, so the part that was read is never edited and saved.
    EXPECT_TRUE(flags().RecDataCorrupt);
    EXPECT_EQ(list()->palette().color(QPalette::Base), QColor(0xFF, 0xC0, 0xC0));
    EXPECT_FALSE(records().list.LV1TIM.enabled());
    QTest::qWait(4500);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(sent().mid(before).count("REQREC"), 0) << sent().mid(before).toStdString();

    // Every answer two bytes longer than announced.
    QByteArray damaged = bulkTransfer(recordFile({{0, "Ann", "", "", "", ""}}), "REC");
    damaged.insert(20, "xx");
    server.received = [&](int) {
        const qsizetype asked = sent().mid(before).count("REQREC");
        for (; answeredDamaged < asked; ++answeredDamaged)
            server.sendNow(0, damaged);
    };
    fromServer("RHBU");
    // The retries follow each other on the list's timer, however late a busy
    // machine runs it; then two more of its steps pass with no further one.
    const int retryMs = records().list.LV1TIM.interval();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(before).count("REQREC") >= 1 + RecordsList::MaxDamagedRetries; },
                                4 * retryMs * (RecordsList::MaxDamagedRetries + 2)));
    QTest::qWait(2 * retryMs);
    server.received = nullptr;
    EXPECT_EQ(sent().mid(before).count("REQREC"), 1 + RecordsList::MaxDamagedRetries)
        << sent().mid(before).toStdString();
    EXPECT_TRUE(flags().RecDataCorrupt);
    EXPECT_FALSE(records().list.LV1TIM.enabled());
    // The user may still ask.
    const qsizetype later = sent().size();
    centre().Command20->click();
    EXPECT_TRUE(sentOnce("REQREC", later).contains("REQREC"));
}

// The banner cannot be closed by the user. A server that never answers ends
// its wait as a failure after its limit, a dropped link at once; the lock
// is given back either way, and an answer that comes late opens nothing.
TEST_F(RecordsViewTest, BannerWaitEndsOnSilenceAndOnADroppedLink)
{
    start();
    loadRecords(recordFile({{0, "Ann", "", "", "", ""}}));
    const QByteArray master = masterFile({{"Smith", "Jo"}});
    int editorShown = 0;
    records().windows.showEditor = [&] { ++editorShown; };
    const auto failed = [&] {
        GetREC* banner = records().road.banner();
        return banner && banner->Label1->text() == u"Failed to Aqcuire Master Record"_s;
    };

    // "Add New" and a server that keeps silent.
    qsizetype before = sent().size();
    records().road.Command16_Click();
    ASSERT_NE(records().road.banner(), nullptr);
    ASSERT_TRUE(sentOnce("REQMRF", before).contains("REQMRF"));
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(QTest::qWaitFor(failed, 25000));
    EXPECT_GE(waited.elapsed(), 14000);
    EXPECT_FALSE(station->protocol.state.ReqPending);
    EXPECT_TRUE(sentOnce("OKEDIT", before).contains("OKEDIT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return records().road.banner() == nullptr; }, 10000));
    fromServer(bulkTransfer(master, "MRF"));
    QTest::qWait(500);
    EXPECT_EQ(records().road.addWindow(), nullptr);
    EXPECT_EQ(editorShown, 0);
    QTest::qWait(1200); // the release run ends

    // "Edit Selected", and the link drops while the banner waits.
    list()->setCurrentItem(list()->topLevelItem(0));
    before = sent().size();
    records().road.Command17_Click();
    ASSERT_NE(records().road.banner(), nullptr);
    ASSERT_TRUE(sentOnce("REQMRF", before).contains("REQMRF"));
    waited.restart();
    server.drop(0);
    // Far sooner than the banner's own 15 s limit.
    ASSERT_TRUE(QTest::qWaitFor(failed, 10000));
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_FALSE(station->protocol.state.ReqPending);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !records().handOver.EditLockHeld
                                             && !records().lock.UnLockEditTIM.enabled(); }, 10000));
    // The master records that were asked for come after all (a link made
    // again): no editor opens unasked.
    fromServer(bulkTransfer(master, "MRF"));
    QTest::qWait(500);
    EXPECT_EQ(editorShown, 0);
    EXPECT_FALSE(records().handOver.EditorOpen);
}

// Another station holds the lock: who it is shows, and this station cannot
// start; the server's release enables the buttons again.
TEST_F(RecordsViewTest, AnotherStationsLockBlocksThisOne)
{
    start();
    fromServer("IsEditingBob");
    EXPECT_EQ(centre().Label6->text(), u"Record File being edited by Bob"_s);
    EXPECT_FALSE(centre().Command16->isEnabled());
    EXPECT_FALSE(centre().Command17->isEnabled());

    records().road.Command16_Click();
    loadRecords(recordFile({{0, "Ann", "", "", "", ""}}));
    list()->setCurrentItem(list()->topLevelItem(0));
    records().road.Command17_Click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Too Slow"_s, u"Can't Edit at the moment."_s, BoxIcon::Information}));
    EXPECT_EQ(boxes.shown[1],
              (BoxRequest{u"Busy"_s, u"Records are being edited by another Qevarin user."_s, BoxIcon::Information}));
    EXPECT_FALSE(sentWithin(100, 0).contains("NOEDIT"));

    // The name is the server's text, shown as it came.
    fromServer("IsEditing<b>Eve</b>");
    EXPECT_EQ(centre().Label6->textFormat(), Qt::PlainText);
    EXPECT_EQ(centre().Label6->text(), u"Record File being edited by <b>Eve</b>"_s);
    EXPECT_EQ(centre().Label6->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(centre().Label6->font().bold());

    fromServer("OKEALL");
    EXPECT_EQ(centre().Label6->text(), QString());
    EXPECT_TRUE(centre().Command16->isEnabled());
    EXPECT_TRUE(centre().Command17->isEnabled());
}

// The server's check: the station it names gives the lock back once; another
// asks for the proof of life when the event uses it; an open form answers
// nothing.
TEST_F(RecordsViewTest, ServersLockCheck)
{
    start();
    fromServer("IsEditingALICE");
    qsizetype before = sent().size();
    fromServer("AREEDITING");
    QByteArray out = sentOnce("OKEDIT", before);
    EXPECT_EQ(out, "OKEDIT") << out.toStdString();

    fromServer("IsEditingBob");
    station->globals.GlobalP.UsePOL = u"1"_s;
    before = sent().size();
    fromServer("AREEDITING");
    EXPECT_EQ(sentOnce("UPDATEREQLPOL", before), "UPDATEREQLPOL");
    station->globals.GlobalP.UsePOL = u"0"_s;
    before = sent().size();
    fromServer("AREEDITING");
    EXPECT_EQ(sentWithin(200, before), QByteArray());

    station->features.state.DataEnterFormOpen = true;
    fromServer("IsEditingAlice");
    before = sent().size();
    fromServer("AREEDITING");
    EXPECT_EQ(sentWithin(700, before), QByteArray());
    station->features.state.DataEnterFormOpen = false;

    // After a Main Log download the station reports whether it edits.
    for (const bool held : {true, false}) {
        records().handOver.EditLockHeld = held;
        before = sent().size();
        station->logs.RefreshPOLtim();
        const QByteArray answer = held ? "YESEDIT" : "NOTEDIT";
        EXPECT_EQ(sentOnce(answer, before), answer);
    }
}

// The whole road of adding a person found in the master records: the lock
// asked for, the master records fetched, the add window, the search, the
// reservation and the hand-over to the editor; the lock is kept meanwhile.
TEST_F(RecordsViewTest, AddingAPersonFromTheMasterRecords)
{
    loadRecords(recordFile({{2, "Old", "", "", "", ""}}));
    const QByteArray master = masterFile({{"Smith", "Jo"}, {"SMALL", "Al"}, {"Desmond", "Di"}});
    answerMasterRequests(master);
    start();

    int editorShown = 0;
    records().windows.showEditor = [&] { ++editorShown; };
    bool checked = false;
    const qsizetype before = sent().size();
    // The add window is modal: the user's part runs inside it.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (!w || !w->isVisible() || checked)
            return;
        checked = true;
        EXPECT_EQ(w->windowTitle(), u"Add Person to the  Incident Record"_s);
        EXPECT_FALSE(w->Command1->isEnabled());
        EXPECT_FALSE(w->Command3->isEnabled());
        EXPECT_FALSE(w->LV1->isEnabled());
        EXPECT_EQ(w->Label2->text(), u"3 Records"_s);
        EXPECT_TRUE(station->features.state.DataEnterFormOpen);
        EXPECT_EQ(w->Combo1->count(), 8);

        w->Combo1->setCurrentIndex(2);
        w->chooseType(2);
        EXPECT_TRUE(w->typeChosen());
        w->Text1->setText(u"sm"_s);
        ASSERT_EQ(w->LV1->topLevelItemCount(), 2);
        EXPECT_EQ(w->LV1->topLevelItem(0)->text(0), u"SMALL"_s);
        EXPECT_EQ(w->LV1->topLevelItem(1)->text(0), u"Smith"_s);
        EXPECT_EQ(w->LV1->topLevelItem(1)->text(4), u"Springfield"_s);
        // A picture of the window as the user sees it, when asked for.
        if (const QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !artefacts.isEmpty())
            w->grab().save(artefacts + u"/AddPersonTypeForm.png"_s);
        // The keep-alive runs while the window is open: asked for at the
        // button, again by the window, and kept alive at least once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(before).count("NOEDIT") >= 3; }, 15000));
        w->LV1->setCurrentItem(w->LV1->topLevelItem(1));
        w->rowSelected();
        EXPECT_TRUE(w->Command3->isEnabled());
        w->Command3->click();
    });
    poll.start();

    records().road.Command16_Click();
    ASSERT_NE(records().road.banner(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editorShown == 1; }, 15000))
        << sent().mid(before).toStdString();
    poll.stop();
    ASSERT_TRUE(checked);

    const RecordHandOver& h = records().handOver;
    EXPECT_TRUE(h.NewRecord);
    EXPECT_TRUE(h.UseExistingMR);
    EXPECT_EQ(h.MRI, 1);
    EXPECT_EQ(h.SelectedRecTyp, 2);
    EXPECT_EQ(h.SelectedRecNum, 2);
    EXPECT_TRUE(h.EditorOpen);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(3), "2");
    EXPECT_EQ(records().IncidentRecs.RecordDATA.cell(2, 0, 1, 2), "2");
    const QByteArray out = sent().mid(before);
    // Asked for at the button, again by the window, and kept alive.
    EXPECT_GE(out.count("NOEDIT"), 3) << out.toStdString();
    EXPECT_EQ(out.count("OKEDIT"), 0) << out.toStdString();
}

// A new person, and a reservation no editor takes: the number goes back and
// the lock is released.
TEST_F(RecordsViewTest, NewPersonAndAnAbandonedReservation)
{
    loadRecords(recordFile({}));
    records().IncidentRecs.RecordDATA.reg(2) = "99";
    answerMasterRequests(masterFile({{"Smith", "Jo"}}));
    start();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (!w || !w->isVisible())
            return;
        poll.stop();
        w->Combo1->setCurrentIndex(1);
        w->chooseType(1);
        w->Text1->setText(u"  Lee "_s);
        w->Text2->setText(u"Kim"_s);
        w->Command1->click();
    });
    poll.start();
    records().road.Command16_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return records().handOver.EditorOpen; }, 5000))
        << sent().toStdString() << " boxes " << boxes.shown.size();
    RecordHandOver& h = records().handOver;
    EXPECT_EQ(h.SelectedRecNum, 100);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(2), "100");
    EXPECT_EQ(h.NewLastName, "Lee");
    EXPECT_EQ(h.NewFirstName, "Kim");
    EXPECT_FALSE(h.UseExistingMR);
    EXPECT_EQ(h.MRI, 2);

    // The editor opens on the new person; left without saving, it gives the
    // number back and the lock with it.
    DataEntryForm* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = client->Main().findChild<DataEntryForm*>();
        return editor && editor->Label5->text() == u"Creating Master Record #2"_s;
    }, 5000));
    EXPECT_EQ(editor->Text1[2]->text(), u"Lee"_s);
    EXPECT_TRUE(editor->changed());
    const qsizetype before = sent().size();
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"SaveWarning"_s && w->isVisible())
                w->findChild<QPushButton*>(u"ExitWithoutSaving"_s)->click();
    });
    editor->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.EditorOpen && !client->Main().findChild<DataEntryForm*>(); }, 6000));
    EXPECT_FALSE(h.NewRecord);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(2), "99");
    EXPECT_TRUE(sentOnce("OKEDIT", before).contains("OKEDIT"));
}

TEST_F(RecordsViewTest, CancelAndAFullTypeGiveTheLockBack)
{
    loadRecords(recordFile({}));
    records().IncidentRecs.RecordDATA.reg(1) = "100";
    answerMasterRequests(masterFile({{"Smith", "Jo"}}));
    start();
    int step = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (!w || !w->isVisible())
            return;
        if (step == 0) {
            step = 1;
            w->Command2->click(); // Cancel
        } else if (step == 2) {
            step = 3;
            w->Combo1->setCurrentIndex(0);
            w->chooseType(0);
            w->Command1->click(); // the type holds 100 already
        }
    });
    poll.start();

    qsizetype before = sent().size();
    records().road.Command16_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step == 1 && !records().road.addWindow(); }, 5000));
    // "OKEDIT" at once, then on each of the three release ticks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent().mid(before).count("OKEDIT") == 4; }, 10000))
        << sent().mid(before).toStdString();
    EXPECT_FALSE(station->features.state.DataEnterFormOpen);
    EXPECT_FALSE(records().handOver.EditLockHeld);

    step = 2;
    before = sent().size();
    records().road.Command16_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step == 3 && !records().road.addWindow(); }, 5000));
    poll.stop();
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().title, u"Array is full"_s);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(1), "100");
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(before).count("OKEDIT") >= 3; }, 10000));
    EXPECT_FALSE(records().handOver.EditorOpen);
}

// The link drops while the add window is open: the window still closes,
// the flags are released, and the words the closed socket cannot carry are
// dropped without harm.
TEST_F(RecordsViewTest, LostLinkStillReleasesTheLock)
{
    answerMasterRequests(masterFile({{"Smith", "Jo"}}));
    start();
    loadRecords(recordFile({}));
    qsizetype atLoss = -1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (!w || !w->isVisible())
            return;
        poll.stop();
        QTest::qWait(200);
        atLoss = sent().size();
        client->WS1.abort();
        // The keep-alive tries its word on the closed socket.
        QTest::qWait(3200);
        w->Command2->click();
    });
    poll.start();
    records().road.Command16_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return atLoss >= 0 && !records().road.addWindow(); }, 20000));
    EXPECT_FALSE(station->features.state.DataEnterFormOpen);
    EXPECT_FALSE(records().handOver.EditLockHeld);
    QTest::qWait(1700);
    EXPECT_FALSE(records().lock.UnLockEditTIM.enabled());
    EXPECT_FALSE(records().handOver.EditorOpen);
    EXPECT_EQ(sent().size(), atLoss);
}

} // namespace

namespace {

// The add window asks for the lock when it has shown ("NOEDIT") and then
// lets events run; closed by the user right then, it gives the lock back
// and is not touched again, and the next "Add" takes the lock anew.
TEST_F(RecordsViewTest, AddWindowClosedWhileAskingForTheLockGivesItBack)
{
    loadRecords(recordFile({}));
    answerMasterRequests(masterFile({{"Smith", "Jo"}}));
    start();
    QPointer<AddPersonTypeForm> closed;
    bool closedInWait = false;
    // The window's own "NOEDIT" leaves at once, before its handler lets
    // events run: a close posted then lands inside that wait.
    const QMetaObject::Connection hook = QObject::connect(&client->WS1, &QAbstractSocket::bytesWritten, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (closed || !w || !w->isVisible() || w->PauseTIM.enabled())
            return;
        closed = w;
        QTimer::singleShot(0, w, [w, &closedInWait] {
            closedInWait = true;
            w->close();
        });
    });
    qsizetype before = sent().size();
    records().road.Command16_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedInWait && closed.isNull(); }, 10000));
    QObject::disconnect(hook);
    EXPECT_EQ(records().road.addWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(before).count("OKEDIT") >= 3; }, 10000))
        << sent().mid(before).toStdString();
    EXPECT_FALSE(records().lock.UnLockEditTIM.enabled());
    EXPECT_FALSE(station->features.state.DataEnterFormOpen);
    EXPECT_FALSE(records().handOver.EditLockHeld);
    EXPECT_FALSE(records().handOver.EditorOpen);
    EXPECT_TRUE(boxes.shown.empty());

    // "Add" again: the window opens, holds the lock, and Cancel gives it back.
    bool heldAgain = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (!w || !w->isVisible() || w->PauseTIM.enabled())
            return;
        poll.stop();
        heldAgain = records().handOver.EditLockHeld && station->features.state.DataEnterFormOpen;
        w->Command2->click();
    });
    poll.start();
    before = sent().size();
    records().road.Command16_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !poll.isActive() && !records().road.addWindow(); }, 10000));
    EXPECT_TRUE(heldAgain);
    EXPECT_TRUE(sent().mid(before).contains("NOEDIT"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !records().handOver.EditLockHeld; }, 5000));
}


// From the add window to the editor the records stay held: a release tick
// between the window's close and the editor's load neither gives the lock
// up nor the reserved number back.
TEST_F(RecordsViewTest, HandOverToTheEditorHoldsTheRecords)
{
    loadRecords(recordFile({}));
    answerMasterRequests(masterFile({{"Smith", "Jo"}}));
    start();
    qsizetype atHandOver = -1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (!w || !w->isVisible())
            return;
        poll.stop();
        w->Combo1->setCurrentIndex(0);
        w->chooseType(0);
        w->Text1->setText(u"Lee"_s);
        w->Command1->click();
        // A release run of an editor closed a moment ago ticks now.
        atHandOver = sent().size();
        QTimer::singleShot(0, [this] { records().lock.releaseTick(); });
    });
    poll.start();
    records().road.Command16_Click();
    DataEntryForm* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = client->Main().findChild<DataEntryForm*>();
        return editor && !editor->FinishLoadTim.enabled() && !editor->PauseTIM.enabled();
    }, 10000));
    const RecordHandOver& h = records().handOver;
    EXPECT_TRUE(h.NewRecord);
    EXPECT_EQ(h.SelectedRecNum, 1);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(1), "1");
    EXPECT_EQ(editor->Label5->text(), u"Creating Master Record #2"_s);
    EXPECT_EQ(editor->Text1[2]->text(), u"Lee"_s);
    EXPECT_TRUE(h.EditLockHeld);
    ASSERT_GE(atHandOver, 0);
    EXPECT_FALSE(sent().mid(atHandOver).contains("OKEDIT")) << sent().mid(atHandOver).toStdString();
    editor->unload();
}

// The banner waits for the master file it asked for: another transfer that
// ends first is not its answer, and the add window opens when the master
// file comes.
TEST_F(RecordsViewTest, BannerWaitsForItsOwnMasterFile)
{
    start();
    loadRecords(recordFile({{0, "Ann", "", "", "", ""}}));
    int closed = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AddPersonTypeForm* w = records().road.addWindow();
        if (!w || !w->isVisible())
            return;
        ++closed;
        w->Command2->click();
    });
    poll.start();
    const qsizetype before = sent().size();
    records().road.Command16_Click();
    ASSERT_TRUE(sentOnce("REQMRF", before).contains("REQMRF"));
    loadRecords(recordFile({{0, "Ann", "", "", "", ""}, {1, "Bo", "", "", "", ""}}));
    EXPECT_FALSE(station->protocol.state.ReqPending);
    QTest::qWait(500);
    GetREC* banner = records().road.banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->Label1->text(), u"Acquiring Records Data from VORN Tessivane"_s);
    EXPECT_FALSE(sent().mid(before).contains("OKEDIT"));
    fromServer(bulkTransfer(masterFile({{"Smith", "Jo"}}), "MRF"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 5000));
    EXPECT_EQ(records().road.banner(), nullptr);
}

// A master file that comes short shows the records damaged and is followed
// by the same bounded retry as a short record file; a whole answer clears it.
TEST_F(RecordsViewTest, ShortMasterFileIsAskedForAgain)
{
    start();
    loadRecords(recordFile({{0, "Ann", "", "", "", ""}}));
    QByteArray transfer = bulkTransfer(masterFile({{"Smith", "Jo"}}), "MRF");
    transfer.insert(20, "xx");
    const qsizetype before = sent().size();
    fromServer(transfer);
    EXPECT_TRUE(flags().RecDataCorrupt);
    EXPECT_FALSE(flags().MRLoaded);
    EXPECT_EQ(list()->palette().color(QPalette::Base), QColor(0xFF, 0xC0, 0xC0));
    EXPECT_TRUE(records().list.LV1TIM.enabled());
    ASSERT_TRUE(sentOnce("REQREC", before).contains("REQREC"));
    loadRecords(recordFile({{0, "Ann", "", "", "", ""}}));
    EXPECT_FALSE(flags().RecDataCorrupt);
    EXPECT_EQ(list()->palette().color(QPalette::Base), QColor(Qt::white));
}

} // namespace
