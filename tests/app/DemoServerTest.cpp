// The demo server scripts/run-client starts beside the client: the station
// main() builds, with the settings file the script writes, locates it, joins
// when the user presses Connect, loads the demo event and shows it live.
#include "app/StartedStation.h"

#include "demoserver/DemoEvent.h"
#include "fakeserver/FakeServer.h"
#include "protocol/DataLoad.h"
#include "shell/ConnectFormNEW.h"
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
};

TEST_F(DemoStation, LocatesJoinsLoadsAndShowsTheEventLive)
{
    ASSERT_TRUE(start(*station));
    bool prefilled = false;
    bool located = false;
    whenShown([this] { return s().join.connectFormIfMade(); }, [&] {
        ConnectFormNEW& form = s().join.connectForm();
        // The locator's answer arrives within its first listening window.
        (void)QTest::qWaitFor([&] { return form.Option1->isEnabled(); }, 8000);
        prefilled = form.Text2->text() == u"Demo User"_s && form.Text1->text() == u"10.213.13.1"_s;
        located = form.Option1->isChecked();
        form.Command1->click();
    });

    RichTextBox& mainLog = *s().views.centre.RTB1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainLog.toPlainText().contains(QLatin1String(demo::kOpeningLine)); },
                                40000));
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

} // namespace
} // namespace qev
