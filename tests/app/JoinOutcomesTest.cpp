// At every step of joining and of the start-up data load the user learns
// within seconds whether the station is joined, at what level, or why not:
// a link lost while the operator is asked, a greeting never answered, a link
// lost or access taken away while the event loads. And nothing the locator
// hears can send the user's name to a host off the chosen link.
#include "app/JoiningStation.h"

#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeServer.h"
#include "platform/Wait.h"
#include "shell/ConnectFormNEW.h"
#include "shell/FrmReqPerm.h"
#include "shell/LocatorDatagrams.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "shell/Version.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;
using test::Script;

const BoxRequest kLinkLost{u"No Connection"_s, u"Connection with HOST was lost!"_s, BoxIcon::Exclamation};

// Every request of the start-up data load.
const QByteArray kLoadRequests[] = {"REQGLOBALS", "REQTEAMLST", "UPDATEREQLPOL", "REQHOTKEYS",
                                    "REQCATLST",  "REQMRF",     "NeedCaseNumber", "DEADLINEUP",
                                    "REQLOG",     "REQTXTPREFS", "SyncInUpFldr"};

class JoinOutcomes : public test::JoiningStation {
protected:
    QByteArray hello() const { return "10.213.13.2 Dana " + GetVers().remove(u'.').toLatin1(); }

    QString panel(int n) { return s().client.Main().StBar1->panelText(n); }
    const std::vector<BoxRequest>& boxes() { return outside().boxes.shown; }

    ConnectFormNEW* dialogShown()
    {
        ConnectFormNEW* form = s().join.connectFormIfMade();
        return form && form->isVisible() ? form : nullptr;
    }

    // A join that never comes to an end would hold the test in the dialog's
    // modal loop for good: the user gives up after `ms`.
    void giveUpAfter(int ms)
    {
        QTimer::singleShot(ms, &s().client, [this] {
            if (FrmReqPerm* perm = s().join.permissionWindowIfMade(); perm && perm->isVisible())
                perm->Command1->click();
            if (ConnectFormNEW* form = dialogShown())
                form->Command2->click();
        });
    }

    // The load's requests among `sent`.
    static QList<QByteArray> loadRequestsIn(const QByteArray& sent)
    {
        QList<QByteArray> found;
        for (const QByteArray& keyword : kLoadRequests)
            if (sent.contains(keyword))
                found << keyword;
        return found;
    }

    // The load stopped and its stand-by window closed, and it stays so: no
    // tick is left that could ask again or time out later.
    void expectLoadStopped()
    {
        EXPECT_TRUE(waitUntil([&] { return !s().client.shell.StandByShown; }, 5000));
        EXPECT_FALSE(s().client.standBy() && s().client.standBy()->isVisible());
        EXPECT_FALSE(s().load.running());
        const int state = s().client.shell.GlobParmsTimInteger;
        QTest::qWait(2500);
        EXPECT_FALSE(s().load.running());
        EXPECT_EQ(s().client.shell.GlobParmsTimInteger, state);
    }
};

// The server goes away right after the permission request: the user is told
// as the link watchdog tells a lost link, and is back at the connect dialog,
// where CONNECT joins again.
TEST_F(JoinOutcomes, ALinkLostWhileThePermissionWaitsIsToldAndTheDialogJoinsAgain)
{
    ASSERT_TRUE(start(*station));
    server.script(0).expect("RD" + hello()).redirect().expect("QW" + hello()).close();
    joined("FULL", 1);
    bool dialogBack = false;
    bool permissionGone = false;
    outside().boxes.whileOpen = [&](const BoxRequest&) {
        FrmReqPerm* perm = s().join.permissionWindowIfMade();
        permissionGone = !perm || perm->isHidden();
        dialogBack = dialogShown() != nullptr;
        if (dialogBack && boxes().size() == 1)
            QTimer::singleShot(0, &s().client, [this] { dialogShown()->Command1->click(); });
    };
    giveUpAfter(30000);
    connectAsDana();

    ASSERT_TRUE(waitUntil([&] { return s().client.shell.AccessLevel == 3; }, 20000));
    ASSERT_GE(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], kLinkLost);
    EXPECT_TRUE(permissionGone);
    EXPECT_TRUE(dialogBack);
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(panel(6), u"Connected"_s);
    for (size_t i = 1; i < boxes().size(); ++i)
        EXPECT_NE(boxes()[i].title, u"No Connection"_s);
}

// A greeting port that takes the greeting and then says nothing, or closes:
// the wait for the redirect is bounded as the reconnection is.
TEST_F(JoinOutcomes, AGreetingNeverAnsweredEndsInFailedToConnect)
{
    ASSERT_TRUE(start(*station));
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    // The first greeting port closes, the second stays silent.
    server.script(0).expect("RD" + hello()).close();
    server.script(1).expect("RD" + hello());
    ConnectFormNEW& form = s().join.connectForm();
    whenShown([this] { return dialogShown(); },
              [&] {
                  form.Text2->setText(u"Dana"_s);
                  form.Option2->click();
                  form.Text1->setText(FakeServer::address().toString());
                  form.Command1->click();
              });
    // The user answers the first box with CONNECT again, and after the
    // second gives up.
    outside().boxes.whileOpen = [&](const BoxRequest&) {
        QTimer::singleShot(0, &form, [&] {
            if (boxes().size() == 1)
                form.Command1->click();
            else
                form.Command2->click();
        });
    };
    giveUpAfter(40000);
    s().join.showConnectDialog();

    ASSERT_EQ(boxes().size(), 2u) << server.failure().toStdString();
    const BoxRequest failed{u"Failed to Connect"_s,
                            u"CONNECTION FAILED!\r\nCheck the Host IP address and try again.\r\n"
                            u"The connection might have failed due to Network Congestion or\r\n"
                            u"a prior socket lease. Press OK then CONNECT to try again."_s,
                            BoxIcon::Exclamation};
    EXPECT_EQ(boxes()[0], failed);
    EXPECT_EQ(boxes()[1], failed);
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_FALSE(s().client.StatCheck());
    EXPECT_NE(form.cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(s().client.shell.AccessInitDone);
    EXPECT_EQ(panel(6), u"Not Connected"_s);
}

// Where the data load stands when the server goes away.
struct LostAt {
    const char* name;
    // The request after which the server goes.
    const char* request;
    // What of its answer the server sends first: a transfer cut short.
    QByteArray partial;
};

void PrintTo(const LostAt& at, std::ostream* os)
{
    *os << at.name;
}

class LinkLostDuringTheLoad : public JoinOutcomes, public ::testing::WithParamInterface<LostAt> {};

TEST_P(LinkLostDuringTheLoad, OneBoxTheLoadScreenGoneAndNothingAskedAfter)
{
    ASSERT_TRUE(start(*station));
    Script& script = joined("FULL").awaitMatch(QString::fromLatin1(GetParam().request), 30000);
    if (!GetParam().partial.isEmpty())
        script.send(GetParam().partial);
    script.close();
    connectAsDana();
    ASSERT_TRUE(server.waitFinished(40000)) << server.failure().toStdString();

    ASSERT_TRUE(waitUntil([&] { return !boxes().empty(); }, 10000));
    expectLoadStopped();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], kLinkLost);
    EXPECT_EQ(panel(6), u"Not Connected"_s);
    EXPECT_EQ(panel(5), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LinkLostDuringTheLoad,
    ::testing::Values(LostAt{"AtGlobals", "REQGLOBALS", {}},
                      LostAt{"MidMasterRecords", "REQMRF", test::bulkTransfer(QByteArray(550, 'M'), "MRF").left(200)},
                      LostAt{"MidMainLog", "REQLOG", test::bulkTransfer(QByteArray(4000, 'L'), "LOG").left(1000)},
                      LostAt{"AfterFolderSync", "SyncInUpFldr", {}}),
    [](const ::testing::TestParamInfo<LostAt>& info) { return std::string(info.param.name); });

// The operator takes access away while the event loads: the load stops where
// it stands, asks nothing more at no access, and a later grant resumes it.
class DeniedDuringTheLoad : public JoinOutcomes, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeniedDuringTheLoad, TheLoadStopsAndAGrantResumesIt)
{
    ASSERT_TRUE(start(*station));
    joined("FULL").awaitMatch(QString::fromLatin1(GetParam()), 30000).send("PERMCHNG3");
    connectAsDana();
    ASSERT_TRUE(server.waitFinished(40000)) << server.failure().toStdString();
    const int link = server.connectionCount() - 1;

    ASSERT_TRUE(waitUntil([&] { return s().client.shell.AccessLevel == 1 && !boxes().empty(); }, 10000));
    // What left before the denial came has had time to arrive.
    QTest::qWait(500);
    const qsizetype atDenial = server.connection(link).received.size();
    expectLoadStopped();
    QTest::qWait(2000);
    EXPECT_EQ(loadRequestsIn(server.connection(link).received.mid(atDenial)), QList<QByteArray>());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (BoxRequest{u"Access Info"_s, u"Access Denied.\r\nPermissions Set to No Access."_s,
                                      BoxIcon::Information}));
    EXPECT_EQ(panel(3), u"Access Denied"_s);
    EXPECT_EQ(panel(6), u"Dead Connect"_s);

    const qsizetype atGrant = server.connection(link).received.size();
    server.sendNow(link, "PERMCHNG1");
    ASSERT_TRUE(waitUntil([&] { return s().client.shell.AccessLevel == 3; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return s().load.running(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !loadRequestsIn(server.connection(link).received.mid(atGrant)).isEmpty(); },
                          10000));
}

INSTANTIATE_TEST_SUITE_P(Steps, DeniedDuringTheLoad, ::testing::Values("REQGLOBALS", "REQMRF"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(3);
                         });

// Joined by a typed address while the locator still searches: its last
// listening window ends after the join and leaves the server's address in
// panel 5.
TEST_F(JoinOutcomes, PanelFiveKeepsTheServerAfterAJoinByATypedAddress)
{
    ASSERT_TRUE(start(*station));
    joined("FULL");
    connectAsDana();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    const QString joinedTo = u"VORN Server: "_s + FakeServer::address().toString();
    ASSERT_EQ(panel(5), joinedTo);
    ASSERT_TRUE(s().client.shell.HasConnected);

    // The cycle ends at the end of the listening window under way.
    ASSERT_TRUE(waitUntil(
        [&] { return !s().locator.locator.UPDTIM2.enabled() && !s().client.UPDTIM1.enabled(); }, 10000));
    QTest::qWait(800);
    EXPECT_EQ(panel(5), joinedTo);
}

// What the locator hears before the real server's answer; each is passed
// over as a stray datagram and the real answer that follows is taken.
struct Heard {
    const char* name;
    QByteArray datagram;
};

void PrintTo(const Heard& heard, std::ostream* os)
{
    *os << heard.name;
}

class LocatorAnswers : public JoinOutcomes, public ::testing::WithParamInterface<Heard> {};

TEST_P(LocatorAnswers, OnlyAPlainAddressOnTheChosenLinkNamesTheServer)
{
    const QString server = FakeServer::address().toString();
    ASSERT_TRUE(start(*station));
    ASSERT_TRUE(waitUntil([&] { return s().locator.locator.WSUDP.state() == QAbstractSocket::BoundState; }, 10000));
    test::Answerer answerer;
    if (!GetParam().datagram.isEmpty())
        answerer.broadcast(ServerLocator::kAnswerTag + GetParam().datagram);
    answerer.broadcast(ServerLocator::kAnswerTag + server.toLatin1());

    ASSERT_TRUE(waitUntil([&] { return s().client.shell.ServerFound; }, 10000));
    EXPECT_EQ(s().client.shell.ServerIP, server);
    EXPECT_TRUE(s().client.Main().windowTitle().endsWith(u"     VORN Tessivane IP: "_s + server))
        << s().client.Main().windowTitle().toStdString();

    QString located;
    whenShown([this] { return dialogShown(); },
              [&] {
                  located = s().join.connectForm().Label1->text();
                  s().join.closeConnectForm();
              });
    s().join.showConnectDialog();
    EXPECT_EQ(located, u"VORN Tessivane located at "_s + server);
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, LocatorAnswers,
    ::testing::Values(Heard{"TheServerAlone", {}}, Heard{"LineEnds", "10.213.13.1\r\n"},
                      Heard{"Nul", QByteArray("10.213.13.1\0", 12)}, Heard{"Escape", "\x1b[2J10.213.13.1"},
                      Heard{"TooLong", QByteArray(3000, '7')}, Heard{"Blanks", " 10.213.13.1"},
                      Heard{"AnotherNetwork", "192.0.2.7"}, Heard{"NoAddress", "server"}),
    [](const ::testing::TestParamInfo<Heard>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qev
