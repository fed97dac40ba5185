// The link ends while the station waits for the server's version answer:
// that is no verdict on the client's version. A lost link is reported as a
// lost link and the station stays; the user's Cancel simply cancels.
#include "app/JoiningStation.h"

#include "platform/Wait.h"
#include "shell/FrmReqPerm.h"
#include "shell/StatusPanels.h"

#include <QPushButton>
#include <QTimer>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;

class VersionHandshake : public test::JoiningStation {
protected:
    // The server grants full access and takes the version greeting, then
    // says nothing more.
    test::Script& greetingUnanswered()
    {
        const QByteArray hello = "10.213.13.2 Dana " + GetVers().remove(u'.').toLatin1();
        return server.script()
            .expect("RD" + hello)
            .redirect()
            .expect("QW" + hello)
            .send("FULL")
            .expectMatch(u"QEVARINVERSION\\?[0-9A-F]{3}"_s);
    }

    // Runs `act` once the greeting has reached the server, while the station
    // waits for the answer.
    void whenGreeted(std::function<void()> act)
    {
        auto* poll = new QTimer(&s().client);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, act] {
            if (!serverReceived("QEVARINVERSION?"))
                return;
            poll->stop();
            poll->deleteLater();
            act();
        });
        poll->start();
    }

    void expectNotConnectedAndRunning()
    {
        EXPECT_FALSE(s().client.hasEnded());
        EXPECT_TRUE(s().client.Main().isVisible());
        EXPECT_FALSE(s().join.ExitRequested);
        EXPECT_FALSE(s().client.shell.AccessInitDone);
        EXPECT_EQ(s().client.shell.AccessLevel, 0);
        EXPECT_FALSE(s().client.StatCheck());
        EXPECT_EQ(s().client.Main().StBar1->panelText(6), u"Not Connected"_s);
        FrmReqPerm* perm = s().join.permissionWindowIfMade();
        EXPECT_TRUE(!perm || perm->isHidden());
        ConnectFormNEW* form = s().join.connectFormIfMade();
        EXPECT_TRUE(!form || form->isHidden());
        for (const BoxRequest& box : outside().boxes.shown)
            EXPECT_NE(box.title, u"Incompatible Version"_s);
    }
};

TEST_F(VersionHandshake, ALinkLostMeanwhileIsReportedAsLost)
{
    ASSERT_TRUE(start(*station));
    greetingUnanswered().close();
    connectAsDana();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();

    ASSERT_TRUE(waitUntil([&] { return !outside().boxes.shown.empty(); }, 10000));
    expectNotConnectedAndRunning();
    ASSERT_EQ(outside().boxes.shown.size(), 1u);
    EXPECT_EQ(outside().boxes.shown[0],
              (BoxRequest{u"No Connection"_s, u"Connection with HOST was lost!"_s, BoxIcon::Exclamation}));
}

TEST_F(VersionHandshake, CancelMeanwhileCancels)
{
    ASSERT_TRUE(start(*station));
    greetingUnanswered();
    whenGreeted([this] {
        FrmReqPerm* perm = s().join.permissionWindowIfMade();
        ASSERT_TRUE(perm && perm->isVisible());
        perm->Command1->click();
    });
    connectAsDana();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();

    expectNotConnectedAndRunning();
    EXPECT_TRUE(outside().boxes.shown.empty());
    // Nothing was applied, so the user may connect again.
    bool dialogOpened = false;
    whenShown([this] { return s().join.connectFormIfMade(); }, [&] {
        dialogOpened = true;
        s().join.closeConnectForm();
    });
    s().client.mnuConnect_Click();
    EXPECT_TRUE(dialogOpened);
    EXPECT_FALSE(s().client.hasEnded());
}

} // namespace
} // namespace qev
