// A station joined as a user joins it, through the composed client: it takes
// the live Main Log from the first grant on without the user touching
// anything, and the join's steps reach the views.
#include "app/StartedStation.h"

#include "fakeserver/FakeServer.h"
#include "platform/Wait.h"
#include "shell/ConnectFormNEW.h"
#include "shell/Version.h"
#include "support/RecordingProcesses.h"
#include "views/RichTextBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;
using test::Script;

const QByteArray kEntry = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 12/14/2026 10:42:07 - Subject asked for water\\par}";

class JoinedStation : public test::StartedStation {
protected:
    FakeServer server;

    // CONNECT with a typed user name and the server's address, up to the
    // grant, the version handshake, the records' edit-lock probe that every
    // first access starts, and "DATAREQ".
    Script& joined(const QByteArray& grant)
    {
        const QByteArray hello = "10.213.13.2 Dana " + GetVers().remove(u'.').toLatin1();
        return server.script()
            .expect("RD" + hello)
            .redirect()
            .expect("QW" + hello)
            .send(grant)
            .expectMatch(u"QEVARINVERSION\\?[0-9A-F]{3}"_s)
            .send("QEVVEROK")
            .expect("NEWAREEDITING")
            .expectMatch(u"DATAREQ[0-9A-F]{3}"_s);
    }

    void connectAsDana()
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        whenShown([this] { return s().join.connectFormIfMade(); }, [this] {
            ConnectFormNEW& form = s().join.connectForm();
            form.Text2->setText(u"Dana"_s);
            form.Option2->click();
            form.Text1->setText(FakeServer::address().toString());
            form.Command1->click();
        });
        s().join.showConnectDialog();
    }

    bool serverReceived(const QByteArray& keyword) const
    {
        for (int i = 0; i < server.connectionCount(); ++i)
            if (server.connection(i).received.contains(keyword))
                return true;
        return false;
    }
};

TEST_F(JoinedStation, ShowsLiveMainLogEntriesWithoutTheUserTouchingAnything)
{
    ASSERT_TRUE(start(*station));
    joined("FULL").send("LGUP" + kEntry);
    connectAsDana();

    RichTextBox& mainLog = *s().views.centre.RTB1;
    EXPECT_TRUE(waitUntil([&] { return mainLog.toPlainText().contains(u"Subject asked for water"_s); }, 10000))
        << server.failure().toStdString();
    QCheckBox& autoUpdate = *s().views.centre.Check3;
    EXPECT_TRUE(autoUpdate.isChecked());
    EXPECT_TRUE(autoUpdate.isEnabled());
    // The box was ticked in the design, not by a click: it asked for no log.
    EXPECT_FALSE(serverReceived("REQLOG"));
}

// "QZVORN" enables the player strip; at no access it also takes the
// recordings list away. A refused station's live stream box is unticked.
TEST_F(JoinedStation, ARefusedStationLosesTheLiveStreamAndTheRecordings)
{
    ASSERT_TRUE(start(*station));
    // The stream player is an outside program: its process list records the end.
    test::RecordingProcesses processes;
    s().recordings.stream.setProcessControl(&processes);
    s().views.player.Check4->setChecked(true);
    joined("DENIED").send("QZVORN");
    connectAsDana();

    EXPECT_TRUE(waitUntil([&] { return s().views.player.Frame3->isEnabled(); }, 10000))
        << server.failure().toStdString();
    EXPECT_FALSE(s().views.player.Check4->isChecked());
    const std::vector<std::pair<QString, bool>> ended{{u"Fennlow.exe"_s, true}};
    EXPECT_EQ(processes.kills, ended);
    EXPECT_FALSE(s().views.right.LV->isEnabled());
}

// Test mode shows the hidden debug button, an ordinary CONNECT hides it
// again; CONNECT also empties what an earlier connection left in the
// recordings list.
TEST_F(JoinedStation, ConnectShowsTheDebugButtonOnlyInTestModeAndEmptiesTheRecordingsList)
{
    ASSERT_TRUE(start(*station));
    new QTreeWidgetItem(s().views.right.LV, QStringList{u"Call_0001.mp3"_s, u"00:02:10"_s});
    joined("FULL");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    bool shownInTestMode = false;
    whenShown([this] { return s().join.connectFormIfMade(); }, [&] {
        ConnectFormNEW& form = s().join.connectForm();
        form.Text2->setText(TestModeCode());
        form.Command1->click();
        shownInTestMode = !s().views.centre.Command15->isHidden();
        form.Text2->setText(u"Dana"_s);
        form.Option2->click();
        form.Text1->setText(FakeServer::address().toString());
        form.Command1->click();
    });
    s().join.showConnectDialog();

    EXPECT_TRUE(shownInTestMode);
    EXPECT_TRUE(s().views.centre.Command15->isHidden());
    EXPECT_EQ(s().views.right.LV->topLevelItemCount(), 0);
}

} // namespace
} // namespace qev
