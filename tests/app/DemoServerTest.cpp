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
#include "views/RichTextBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;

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

} // namespace
} // namespace qev
