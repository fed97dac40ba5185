// The demo server scripts/run-client starts beside the client: the station
// main() builds, with the settings file the script writes, locates it, joins
// when the user presses Connect, loads the demo event and shows it live.
#include "app/StartedStation.h"

#include "demoserver/DemoEvent.h"
#include "fakeserver/FakeServer.h"
#include "support/TestAlsaConfig.h"
#include "protocol/DataLoad.h"
#include "shell/ConnectFormNEW.h"
#include "notations/AddNote.h"
#include "shell/MainMenus.h"
#include "team/AttachDESC.h"
#include "team/AttachFORM.h"
#include "team/AttachmentFeature.h"
#include "notations/Notations.h"
#include "records/AddPersonTypeForm.h"
#include "records/DataEntryForm.h"
#include "records/FixedRecordFile.h"
#include "records/IncidentRecordFile.h"
#include "records/MasterRecordFile.h"
#include "views/RichTextBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTreeWidget>

#include <optional>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;

// A second station at the same demo server, as bare as the protocol allows:
// it joins as a station does and asks for the event's files.
class BareStation {
public:
    ~BareStation() { socket_.abort(); }

    // The greeting, the redirect, the permission request and the version
    // check, as the station's join sends them.
    bool join(const QByteArray& user)
    {
        socket_.connectToHost(FakeServer::address(), FakeServer::defaultPort);
        if (!socket_.waitForConnected(10000))
            return false;
        const QByteArray address = socket_.localAddress().toString().toLatin1();
        socket_.write("RD" + address + ' ' + user + " 100");
        const std::optional<QByteArray> redirect = awaitPrefix("REDIRECT", 20000);
        if (!redirect || redirect->size() < 12)
            return false;
        const quint16 port = quint16(redirect->mid(8, 4).toUInt());
        socket_.abort();
        received_.clear();
        socket_.connectToHost(FakeServer::address(), port);
        if (!socket_.waitForConnected(10000))
            return false;
        socket_.write("QW" + address + ' ' + user + " 100");
        if (!awaitPrefix("FULL", 20000))
            return false;
        socket_.write("QEVARINVERSION?1A2");
        return awaitPrefix("QEVVEROK", 20000).has_value();
    }

    // Whether the server has sent `message` since the join.
    bool waitFor(const QByteArray& message, int ms)
    {
        return QTest::qWaitFor([&] {
            pump();
            return received_.contains(message);
        }, ms);
    }

    // Asks for a file ("REQREC", "REQMRF") and returns the payload of the
    // transfer that answers it; messages sent meanwhile are passed over.
    std::optional<QByteArray> fetch(const QByteArray& request, const QByteArray& endCode)
    {
        received_.clear();
        socket_.write(request + "3C4");
        std::optional<QByteArray> payload;
        (void)QTest::qWaitFor([&] {
            pump();
            const qsizetype start = received_.indexOf("STARTDAT");
            if (start < 0 || received_.size() < start + 10)
                return false;
            const int width = received_.mid(start + 8, 2).toInt();
            bool ok = false;
            const qsizetype length = received_.mid(start + 10, width).toLongLong(&ok);
            const qsizetype at = start + 10 + width;
            if (!ok || received_.size() < at + length + 6)
                return false;
            if (received_.mid(at + length, 6) == "END" + endCode)
                payload = received_.mid(at, length);
            return true;
        }, 30000);
        return payload;
    }

private:
    void pump()
    {
        if (socket_.bytesAvailable() > 0)
            received_ += socket_.readAll();
    }

    // Reads until the server's message starting with `prefix` has come;
    // returns it to the end of what has arrived.
    std::optional<QByteArray> awaitPrefix(const QByteArray& prefix, int ms)
    {
        qsizetype at = -1;
        (void)QTest::qWaitFor([&] {
            pump();
            at = received_.indexOf(prefix);
            return at >= 0 && received_.size() >= at + prefix.size() + (prefix == "REDIRECT" ? 4 : 0);
        }, ms);
        if (at < 0)
            return std::nullopt;
        return received_.mid(at);
    }

    QTcpSocket socket_;
    QByteArray received_;
};

class DemoStation : public test::StartedStation {
protected:
    QProcess demo;

    // The player's sound goes to a file: no sound card is needed.
    static void SetUpTestSuite() { ASSERT_TRUE(test::writeTestAlsaConfig(QDir::home().filePath(u"demo-played.raw"_s))); }

    void SetUp() override
    {
        StartedStation::SetUp();
        // What scripts/run-client writes when the station has no settings yet.
        const QString stickies = dataRoot() + u"/CorvelTechnologies/Stickies"_s;
        ASSERT_TRUE(QDir().mkpath(stickies));
        QFile settings(stickies + u"/QevaSet.ini"_s);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("Demo User\r\n10.213.13.1\r\n");
        settings.close();

        demo.setProgram(QStringLiteral(QEV_DEMO_SERVER));
        demo.setProcessChannelMode(QProcess::ForwardedChannels);
        demo.start();
        ASSERT_TRUE(demo.waitForStarted(5000)) << demo.errorString().toStdString();
    }

    void TearDown() override
    {
        StartedStation::TearDown();
        // Ended by its own handle, the process this test started.
        demo.terminate();
        if (!demo.waitForFinished(5000))
            demo.kill();
        demo.waitForFinished(5000);
    }

    // Starts the station, lets the connect dialog locate the demo server and
    // presses Connect as the user does, and waits for the event's Main Log.
    void joinDemo()
    {
        ASSERT_TRUE(start(*station));
        whenShown([this] { return s().join.connectFormIfMade(); }, [&] {
            ConnectFormNEW& form = s().join.connectForm();
            // The locator's answer arrives within its first listening window.
            (void)QTest::qWaitFor([&] { return form.Option1->isEnabled(); }, 8000);
            prefilled = form.Text2->text() == u"Demo User"_s && form.Text1->text() == u"10.213.13.1"_s;
            located = form.Option1->isChecked();
            form.Command1->click();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return mainLog().toPlainText().contains(QLatin1String(demo::kOpeningLine)); },
                                    40000));
        // The load is over once the stand-by window has gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s().load.running(); }, 40000));
    }

    RichTextBox& mainLog() { return *s().views.centre.RTB1; }

    bool prefilled = false;
    bool located = false;
};

TEST_F(DemoStation, LocatesJoinsLoadsAndShowsTheEventLive)
{
    ASSERT_NO_FATAL_FAILURE(joinDemo());
    RichTextBox& mainLog = this->mainLog();
    EXPECT_TRUE(prefilled);
    EXPECT_TRUE(located);
    EXPECT_EQ(s().client.shell.ServerIP, u"10.213.13.1"_s);
    EXPECT_TRUE(s().client.Main().windowTitle().contains(u"DEMO-0001"_s)) << s().client.Main().windowTitle().toStdString();

    // Then live: a new entry, the deadline counting, a new proof of life.
    const QString firstLive = QString::fromLatin1(demo::liveEntryText(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainLog.toPlainText().contains(firstLive); }, 30000))
        << "access " << s().client.shell.AccessLevel << " auto " << s().views.centre.Check3->isChecked() << " stat "
        << s().client.StatCheck() << "\n" << mainLog.toPlainText().toStdString();
    // A notation of its own: header, text, rule.
    const QRegularExpression ownLine(u"\\n\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - Notation By Demo Scribe: \\r?\\n"_s
                                     + QRegularExpression::escape(firstLive) + u"\\r?\\n-{11}"_s);
    EXPECT_TRUE(ownLine.match(mainLog.toPlainText()).hasMatch()) << mainLog.toPlainText().toStdString();
    EXPECT_TRUE(s().views.buttons.CDown->isVisibleTo(&s().client.Main()));
    EXPECT_TRUE(s().views.right.Label8->text().contains(u"demo proof of life"_s));
    // The event's recordings list reached its box.
    QTreeWidget& recordings = *s().views.right.LV;
    ASSERT_EQ(recordings.topLevelItemCount(), 1);
    EXPECT_EQ(recordings.topLevelItem(0)->text(0), u"DEMO-0001-call-01"_s);
}

TEST_F(DemoStation, ANotationTypedShowsInTheMainLogAndARecordingPlays)
{
    ASSERT_NO_FATAL_FAILURE(joinDemo());

    // "Add Notation", F3 heads the note with the third hot key, a line of
    // text, "Done".
    QTest::mouseClick(s().views.centre.Command2, Qt::LeftButton);
    AddNote* editor = s().notations.addNote();
    ASSERT_TRUE(editor && editor->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->RTB2->hasFocus() || !editor->isActiveWindow(); }, 10000));
    QTest::keyClick(editor->RTB2, Qt::Key_F3);
    for (QChar ch : u"Demo: he says the rifle is not loaded"_s) {
        QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(editor->RTB2, &press);
        QCoreApplication::sendEvent(editor->RTB2, &release);
    }
    editor->Command1->click();

    // The server writes it into the log and every station shows it: header
    // with the user's name, the hot key's name in bold, the text, the rule.
    const QRegularExpression echoed(
        u"\\d\\d:\\d\\d:\\d\\d - Notation By Demo User: \\r?\\nWeapons\\r?\\nDemo: he says the rifle is not loaded\\r?\\n-{11}"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return echoed.match(mainLog().toPlainText()).hasMatch(); }, 15000))
        << mainLog().toPlainText().toStdString();
    const int label = int(mainLog().text().lastIndexOf(u"Weapons\r\nDemo: he says"_s));
    ASSERT_GT(label, 0);
    EXPECT_TRUE(mainLog().boldAt(label)) << "the hot key's name is its label";
    EXPECT_FALSE(mainLog().boldAt(label + 9)) << "the text is plain";

    // The recording: a click on its row fetches it, the player decodes it.
    QTreeWidget& recordings = *s().views.right.LV;
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordings.topLevelItemCount() == 1; }, 10000));
    QTreeWidgetItem* row = recordings.topLevelItem(0);
    recordings.setCurrentItem(row);
    QTest::mouseClick(recordings.viewport(), Qt::LeftButton, {}, recordings.visualItemRect(row).center());
    const QString fetched = s().client.shell.AppDataPath + u"/DEMO-0001-call-01.mp3"_s;
    EXPECT_TRUE(QTest::qWaitFor([&] { return s().views.player.NPLabel->text().startsWith(u"Playing"_s); }, 20000))
        << s().views.player.NPLabel->text().toStdString();
    QFile mp3(fetched);
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    EXPECT_GT(mp3.size(), 1000);
    const QByteArray head = mp3.read(2);
    EXPECT_TRUE(head == "ID" || (uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0)) << "an MP3 the encoder made";
}

TEST_F(DemoStation, AnAttachmentAddedGoesUpBlockByBlockAndIsListed)
{
    ASSERT_NO_FATAL_FAILURE(joinDemo());
    // Two full blocks and a short one.
    QByteArray data(9000, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 % 251);
    const QString source = QDir::home().filePath(u"demo-site-photo.jpg"_s);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    file.close();
    outside().fileDialogs.answers = {source};
    whenShown([this] { return static_cast<QWidget*>(s().attachments.descriptionDialog()); }, [this] {
        AttachDESC& dialog = *s().attachments.descriptionDialog();
        dialog.Text1->setText(u"Demo: photo of the front door"_s);
        dialog.Done->click();
    });

    s().client.Main().menus.mnuAttach->trigger();
    AttachFORM* form = s().attachments.attachForm();
    ASSERT_TRUE(form && form->isVisible());
    ASSERT_EQ(form->LV1->topLevelItemCount(), 1);
    form->AddAttach->click();

    // Uploaded, confirmed, the station's new list sent up and shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->LV1->topLevelItemCount() == 2; }, 20000));
    ASSERT_EQ(form->LV1->topLevelItemCount(), 2);
    EXPECT_EQ(form->LV1->topLevelItem(1)->text(0), u"ATCH-2-DEMO-0001.jpg"_s);
    EXPECT_EQ(form->LV1->topLevelItem(1)->text(1), u"Demo: photo of the front door"_s);
    EXPECT_TRUE(outside().boxes.shown.empty()) << outside().boxes.shown.front().text.toStdString();
    // The demo kept it: a list asked for again holds it.
    form->EndItAll->click();
    s().client.Main().menus.mnuAttach->trigger();
    form = s().attachments.attachForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->LV1->topLevelItemCount(), 2);
}

// A user adds a new person through the Records view and saves it; the demo
// keeps the record file and the master file the station uploaded, and a
// second station at the same demo sees the change and gets the same files.
TEST_F(DemoStation, ANewPersonSavedReachesTheDemoAndAnotherStation)
{
    ASSERT_NO_FATAL_FAILURE(joinDemo());
    BareStation second;
    ASSERT_TRUE(second.join("Second Desk"));

    // The Records view lists the demo's subject.
    QTest::mouseClick(s().views.buttons.Command14, Qt::LeftButton);
    QTreeWidget& list = *s().views.centre.LV1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.topLevelItemCount() == 1; }, 20000));
    EXPECT_EQ(list.topLevelItem(0)->text(1), u"Alex Demo"_s);

    // "Add New": the add window, a type chosen with the keyboard, the names
    // typed, "Create New Record".
    bool added = false;
    whenShown([this] { return static_cast<QWidget*>(s().records.road.addWindow()); }, [&] {
        AddPersonTypeForm& w = *s().records.road.addWindow();
        w.Combo1->setFocus();
        for (int presses = 0; presses < 4 && w.Combo1->currentIndex() < 1; ++presses)
            QTest::keyClick(w.Combo1, Qt::Key_Down);
        EXPECT_EQ(w.Combo1->currentText(), u"Hostage"_s);
        QTest::keyClicks(w.Text1, u"Quinn"_s);
        QTest::keyClicks(w.Text2, u"Robin"_s);
        added = w.Command1->isEnabled();
        QTest::mouseClick(w.Command1, Qt::LeftButton);
    });
    QTest::mouseClick(s().views.centre.Command16, Qt::LeftButton);

    // The other station learns who edits the records.
    EXPECT_TRUE(second.waitFor("IsEditingDemo User", 30000));

    // The editor opens on the new person, loaded.
    DataEntryForm* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = s().client.Main().findChild<DataEntryForm*>();
        return editor && editor->isVisible() && !editor->FinishLoadTim.enabled() && !editor->PauseTIM.enabled()
            && editor->windowTitle() != u"Edit Record Data"_s;
    }, 30000)) << "add window used " << added;
    EXPECT_TRUE(added);
    EXPECT_EQ(editor->Text1[0]->text(), u"Robin"_s);
    EXPECT_EQ(editor->Text1[2]->text(), u"Quinn"_s);
    EXPECT_EQ(editor->Label5->text(), u"Creating Master Record #3"_s);

    // The city typed on its tab, then that tab's "SAVE RECORD".
    QTabWidget& tabs = *editor->SSTab1;
    int tab = 0;
    while (tab < tabs.count() && !tabs.widget(tab)->isAncestorOf(editor->Text11))
        ++tab;
    ASSERT_LT(tab, tabs.count());
    QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(tab).center());
    ASSERT_EQ(tabs.currentIndex(), tab);
    QTest::mouseClick(editor->Text11, Qt::LeftButton);
    QTest::keyClicks(editor->Text11, u"Demo Harbour"_s);
    QPushButton* save = nullptr;
    for (QPushButton* button : editor->Command1)
        if (button->text() == u"SAVE RECORD"_s && button->isVisible())
            save = button;
    ASSERT_TRUE(save);
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);

    // The save ends: the window grey again, nothing left to save.
    const auto grey = [&] { return editor->palette().color(QPalette::Window) == QColor(0xAB, 0xAB, 0xAB); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->saving() && !editor->changed() && grey(); }, 60000))
        << editor->Label8->text().toStdString();
    for (QPushButton* button : editor->Command1)
        if (button->text() == u"SAVE RECORD"_s)
            EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(outside().boxes.shown.empty()) << outside().boxes.shown.front().text.toStdString();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(1)->text(0), u"Hostage"_s);
    EXPECT_EQ(list.topLevelItem(1)->text(1), u"Robin Quinn"_s);

    // The other station is told, and the demo's files hold the person as
    // this station saved it.
    EXPECT_TRUE(second.waitFor("RHBU", 20000));
    const std::optional<QByteArray> recordFile = second.fetch("REQREC", "REC");
    ASSERT_TRUE(recordFile);
    QFile local(s().records.IncidentRecs.RecordPath);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(*recordFile, local.readAll());

    const QString received = QDir::home().filePath(u"second-station"_s);
    ASSERT_TRUE(QDir().mkpath(received));
    clsRecord records;
    records.RecordPath = received + u"/DEMO-0001_Records.rmq"_s;
    QFile copy(records.RecordPath);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(*recordFile) == recordFile->size());
    copy.close();
    ASSERT_EQ(records.RECORDLOAD(), recordfile::Success);
    const RecordTable& t = records.RecordDATA;
    EXPECT_EQ(t.quantity(0), 1) << "the subject is kept";
    ASSERT_EQ(t.quantity(1), 1);
    EXPECT_EQ(t.value(1, 1, 1, 1), "Robin");
    EXPECT_EQ(t.value(1, 1, 3, 9), "Quinn");
    EXPECT_EQ(t.value(1, 1, 2, 3), "Demo Harbour");

    const std::optional<QByteArray> masterFile = second.fetch("REQMRF", "MRF");
    ASSERT_TRUE(masterFile);
    MasterRecord_CLS master;
    master.RecordPath = received + u'/';
    QFile masterCopy(master.RecordPath + u"MasterREC.rmq"_s);
    ASSERT_TRUE(masterCopy.open(QIODevice::WriteOnly) && masterCopy.write(*masterFile) == masterFile->size());
    masterCopy.close();
    ASSERT_EQ(master.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(master.RecordCount(), 3);
    const MasterTable& m = master.MasterREC;
    EXPECT_EQ(m.value(1, 1), "Alex");
    EXPECT_EQ(m.value(2, 1), "Sam");
    EXPECT_EQ(m.value(3, 0), "1");
    EXPECT_EQ(m.value(3, 1), "Robin");
    EXPECT_EQ(m.value(3, 3), "Quinn");
    EXPECT_EQ(m.value(3, 14), "Demo Harbour");
    QFile localMaster(s().records.MR.RecordPath + u"MasterREC.rmq"_s);
    ASSERT_TRUE(localMaster.open(QIODevice::ReadOnly));
    EXPECT_EQ(*masterFile, localMaster.readAll());

    // "Exit" closes the editor and gives the lock back.
    QPushButton* exit = nullptr;
    for (QPushButton* button : editor->Command1)
        if (button->text() == u"Exit"_s && button->isVisible())
            exit = button;
    ASSERT_TRUE(exit);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s().client.Main().findChild<DataEntryForm*>(); }, 20000));
    EXPECT_TRUE(second.waitFor("OKEALL", 20000));
}

} // namespace
} // namespace qev
