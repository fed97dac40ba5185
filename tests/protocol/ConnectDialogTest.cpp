#include "JoinFixture.h"

#include "platform/Wait.h"
#include "shell/SettingsFile.h"

#include <QTcpServer>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

using ConnectDialogTest = JoinFixture;

const BoxRequest kMissingName{u"Missing Data"_s, u"Please provide a User Name."_s, BoxIcon::Exclamation};
const BoxRequest kMissingAddress{u"Missing Data"_s, u"Please provide a Host IP Address."_s, BoxIcon::Exclamation};
// The name goes to the server in the greeting, byte for byte.
const BoxRequest kNameNotSendable{u"Text Not Sent"_s,
                                  u"The VORN Tessivane Server cannot take these characters as typed: \u0141"_s
                                      u"\r\nYour text is kept: change or remove them, then send it again."_s,
                                  BoxIcon::Exclamation};
const BoxRequest kNotFound{u"Not Found"_s,
                           u"Unable to locate VORN Tessivane Server!\r\nCheck IP Address and try again.\r\n\r\nAlso, "
                           u"make sure the Network Server is turned on (main PC)"_s,
                           BoxIcon::Exclamation};
const BoxRequest kFailedToConnect{u"Failed to Connect"_s,
                                  u"CONNECTION FAILED!\r\nCheck the Host IP address and try again.\r\nThe connection "
                                  u"might have failed due to Network Congestion or\r\na prior socket lease. Press OK "
                                  u"then CONNECT to try again."_s,
                                  BoxIcon::Exclamation};

// The dialog's start state comes from what the station knows: a located
// server selects "Automatic", none leaves the address to be typed; names of
// up to two characters and short addresses are not put back.
TEST_F(ConnectDialogTest, OpensFromTheSharedValues)
{
    struct Case {
        QString serverIP, userName, hostIP;
        bool automatic;
        QString label, name, address;
    };
    const std::vector<Case> cases{
        {QString(), u"Al"_s, u"1.2.3"_s, false, u"Unable to locate VORN Tessivane"_s, u"Name"_s, u"1.2.3"_s},
        {u"1.2."_s, u"Ali"_s, u"1.2."_s, false, u"Unable to locate VORN Tessivane"_s, u"Ali"_s,
         u"Enter IP Address"_s},
        {u"10.213.13.1"_s, u"Dana"_s, u"10.0.0.7"_s, true, u"VORN Tessivane located at 10.213.13.1"_s, u"Dana"_s,
         u"10.0.0.7"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverIP.toStdString());
        client->shell.ServerIP = c.serverIP;
        client->shell.UserName = c.userName;
        client->shell.HostIP = c.hostIP;
        form().load();
        EXPECT_EQ(form().Option1->isChecked(), c.automatic);
        EXPECT_EQ(form().Option1->isEnabled(), c.automatic);
        EXPECT_EQ(form().Text1->isEnabled(), !c.automatic);
        EXPECT_EQ(form().Option1->font().bold(), c.automatic);
        EXPECT_EQ(form().Option2->font().bold(), !c.automatic);
        EXPECT_EQ(form().Label1->text(), c.label);
        EXPECT_EQ(form().Text2->text(), c.name);
        EXPECT_EQ(form().Text1->text(), c.address);
        EXPECT_EQ(form().GetIPtim.enabled(), !c.automatic);
        form().unload();
    }
    EXPECT_EQ(form().windowTitle(), u"Connect to VORN Tessivane"_s);
}

// A server found by the locator while the dialog is open switches it to
// "Automatic" at the next 100 ms tick.
TEST_F(ConnectDialogTest, LocatedWhileOpenSwitchesToAutomatic)
{
    form().load();
    form().show();
    ASSERT_TRUE(form().Option2->isChecked());
    waitUntil([] { return false; }, 250);
    EXPECT_TRUE(form().GetIPtim.enabled());
    // The next tick of the 100 ms poll takes the address, however late a
    // loaded machine runs it.
    EXPECT_EQ(form().GetIPtim.interval(), 100);
    int ticks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&form().GetIPtim, &VbTimer::fired, [&] { ++ticks; });
    client->shell.ServerIP = u"10.213.13.1"_s;
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().Option1->isChecked(); }, 10000));
    QObject::disconnect(counting);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(form().Text1->isEnabled());
    EXPECT_EQ(form().Label1->text(), u"VORN Tessivane located at 10.213.13.1"_s);
    EXPECT_FALSE(form().GetIPtim.enabled());
    form().unload();
}

// CONNECT refuses a missing name, and a missing address only when no server
// was located; a located server goes ahead whatever the address box holds. A
// name the server cannot take as typed is named, and stays to be changed.
TEST_F(ConnectDialogTest, MissingNameOrAddress)
{
    struct Case {
        QString serverIP, name, address;
        std::optional<BoxRequest> box;
    };
    const std::vector<Case> cases{
        {QString(), u"Name"_s, u"10.213.13.1"_s, kMissingName},
        {QString(), QString(), u"10.213.13.1"_s, kMissingName},
        {QString(), u"Al"_s, u"Enter IP Address"_s, kMissingAddress},
        {QString(), u"Al"_s, QString(), kMissingAddress},
        {u"10.213.13.1"_s, u"Al"_s, QString(), std::nullopt},
        {u"10.213.13.1"_s, u"\u0141ukasz"_s, QString(), kNameNotSendable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + u"/"_s + c.address).toStdString());
        restart();
        FakeServer server;
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        client->shell.ServerIP = c.serverIP;
        form().load();
        form().Option2->click();
        form().Text2->setText(c.name);
        form().Text1->setText(c.address);
        form().ConnectToServer();
        if (c.box) {
            EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{*c.box});
            EXPECT_FALSE(client->shell.ConnectAttempted);
            EXPECT_EQ(form().Text2->text(), c.name);
            waitUntil([] { return false; }, 300);
            EXPECT_EQ(server.connectionCount(), 0);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_TRUE(client->shell.ConnectAttempted);
            EXPECT_TRUE(form().RDTIM.enabled());
            EXPECT_EQ(client->shell.UserName, u"Al"_s);
        }
        form().unload();
    }
}

// A greeting port that accepts gets exactly one greeting; one that refuses
// gets none, and "Not Found" is shown once, about a second after CONNECT.
TEST_F(ConnectDialogTest, OneGreetingOrOneNotFound)
{
    {
        FakeServer server;
        server.script().expect("RD10.213.13.2 Dana 661");
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        form().load();
        form().Text2->setText(u"Dana"_s);
        form().Text1->setText(u"10.213.13.1"_s);
        form().ConnectToServer();
        EXPECT_EQ(client->shell.HostIP, u"10.213.13.1"_s);
        EXPECT_TRUE(client->shell.ConnectAttempted);
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
        waitUntil([] { return false; }, 1200);
        EXPECT_EQ(server.connection(0).reads, QList<QByteArray>{"RD10.213.13.2 Dana 661"});
        EXPECT_FALSE(form().RDTIM.enabled());
        EXPECT_TRUE(boxes.shown.empty());
        form().unload();
    }
    restart();
    form().load();
    form().Text2->setText(u"Dana"_s);
    form().Text1->setText(u"10.213.13.1"_s);
    QElapsedTimer clock;
    clock.start();
    form().ConnectToServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 10000));
    EXPECT_GE(clock.elapsed(), 900);
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{kNotFound});
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::UnconnectedState);
    form().unload();
}

// The reconnection goes to the server that was greeted, even when the
// locator has found another address and the user typed this one.
TEST_F(ConnectDialogTest, RedirectReconnectsToTheGreetedServer)
{
    FakeServer server;
    greetedAndRedirected(server).send("FULL").expectMatch(kVersionGreetingPattern()).send("QEVVEROK");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    client->shell.ServerIP = u"10.213.13.99"_s;
    whenFormOpens([](ConnectFormNEW& f) {
        f.Option2->click();
        f.Text2->setText(u"Dana"_s);
        f.Text1->setText(u"10.213.13.1"_s);
        f.Command1->click();
    });
    openDialog();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(client->shell.HostIP, u"10.213.13.1"_s);
    EXPECT_EQ(client->shell.ServerIP, u"10.213.13.1"_s);
    EXPECT_EQ(client->shell.AccessLevel, 3);
    EXPECT_TRUE(boxes.shown.empty());
    QFile settings(client->shell.StickyPath + u"/QevaSet.ini"_s);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), "Dana\r\n10.213.13.1\r\n");
}

// A redirect port that does not answer yet is tried again until it does;
// one that never answers gives up after five seconds, with a box only while
// the dialog is shown.
TEST_F(ConnectDialogTest, ReconnectionRetriesUntilItsTimeLimit)
{
    {
        FakeServer server;
        server.script().expect("RD10.213.13.2 Dana 661").send("REDIRECT5216");
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        QTcpServer late;
        QByteArray permissionRequest;
        QTimer::singleShot(600, &late, [&] { ASSERT_TRUE(late.listen(FakeServer::address(), 5216)); });
        QObject::connect(&late, &QTcpServer::newConnection, &late, [&] {
            QTcpSocket* s = late.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
                const QByteArray read = s->readAll();
                if (!permissionRequest.isEmpty())
                    return;
                permissionRequest = read;
                join->closePermissionWindow();
                join->closeConnectForm();
            });
        });
        typeAndConnect(u"Dana"_s);
        openDialog();
        EXPECT_EQ(permissionRequest, "QW10.213.13.2 Dana 661");
        EXPECT_EQ(boxTitles(), QStringList{});
    }
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "shown" : "cancelled");
        restart();
        FakeServer server;
        server.script().expect("RD10.213.13.2 Dana 661").pause(visible ? 0 : 300).send("REDIRECT5217");
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        form().load();
        form().show();
        form().Text2->setText(u"Dana"_s);
        form().Text1->setText(u"10.213.13.1"_s);
        form().ConnectToServer();
        if (!visible) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connection(0).reads.isEmpty(); }, 10000));
            form().Command2->click();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return form().Timer2.enabled(); }, 10000));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form().Timer2.enabled(); }, 8000));
        EXPECT_GE(clock.elapsed(), 4800);
        EXPECT_FALSE(form().Timer1.enabled());
        EXPECT_EQ(boxes.shown, visible ? std::vector<BoxRequest>{kFailedToConnect} : std::vector<BoxRequest>{});
        EXPECT_EQ(perm(), nullptr);
        form().unload();
    }
}

// A reconnection still under way is left to finish rather than started
// again at every tick: a link that takes longer than 100 ms to open must
// still get through within the time limit.
TEST_F(ConnectDialogTest, SlowReconnectionIsNotRestarted)
{
    // An address on the test network that no one answers: the attempt stays
    // pending while the neighbour lookup runs (seconds).
    client->shell.HostIP = u"10.213.13.77"_s;
    int attempts = 0;
    QObject counting;
    QObject::connect(&client->WS1, &QAbstractSocket::stateChanged, &counting,
                     [&](QAbstractSocket::SocketState state) { attempts += state == QAbstractSocket::ConnectingState; });
    form().load();
    form().Redirect(5215);
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::ConnectingState);
    EXPECT_TRUE(form().Timer1.enabled());
    form().unload();
}

// Cancel leaves the greeting connection open: the data request goes out on
// it 200 ms later, and a redirect that follows still reconnects, with the
// dialog unseen, and asks for permission.
TEST_F(ConnectDialogTest, CancelAfterGreetingThenRedirect)
{
    FakeServer server;
    server.script()
        .expect("RD10.213.13.2 Dana 661")
        .expect("DATAREQ065")
        .redirect()
        .expect("QW10.213.13.2 Dana 661")
        .send("PARTIAL")
        .expectMatch(kVersionGreetingPattern())
        .send("QEVVEROK")
        .expect("DATAREQ067");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    whenFormOpens([&](ConnectFormNEW& f) {
        f.Text2->setText(u"Dana"_s);
        f.Text1->setText(u"10.213.13.1"_s);
        f.Command1->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() > 0 && !server.connection(0).reads.isEmpty(); }, 10000));
        f.Command2->click();
    });
    openDialog();
    EXPECT_EQ(panel(5), u"VORN Server: "_s);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(client->shell.AccessLevel, 2);
    EXPECT_TRUE(trace.contains(u"view buttons"_s));
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(boxes.shown.empty());
}

// Cancel in the permission window drops the link and stops the locator;
// with the link gone, closing the dialog asks the server for nothing.
TEST_F(ConnectDialogTest, PermissionWindowCancel)
{
    FakeServer server;
    greetedAndRedirected(server);
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    int locatorStops = 0;
    client->hooks.stopLocator = [&] { ++locatorStops; };
    auto* cancel = new QTimer(client.get());
    cancel->setInterval(10);
    QObject::connect(cancel, &QTimer::timeout, client.get(), [&, cancel] {
        if (perm() && perm()->isVisible() && server.finished()) {
            cancel->stop();
            perm()->Command1->click();
        }
    });
    cancel->start();
    typeAndConnect(u"Dana"_s);
    openDialog();
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_FALSE(perm()->isVisible());
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(locatorStops, 1);
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(panel(6), u"Not Connected"_s);
    EXPECT_FALSE(join->ReqDatTim.enabled());
    EXPECT_FALSE(client->shell.AccessInitDone);
    EXPECT_TRUE(boxes.shown.empty());
}

// The placeholders go on the first key; Enter in the name box is CONNECT.
TEST_F(ConnectDialogTest, PlaceholdersAndEnter)
{
    struct Case {
        bool nameBox;
        QString before, typed, after;
    };
    const std::vector<Case> cases{
        {true, u"Name"_s, u"Bo"_s, u"Bo"_s},
        {true, u"NameX"_s, u"y"_s, u"Xy"_s},
        {true, u"Nameless"_s, u"y"_s, u"Namelessy"_s},
        {false, u"Enter IP Address"_s, u"10"_s, u"10"_s},
        {false, u"Enter IP Address10.2"_s, u"1"_s, u"10.21"_s},
    };
    form().load();
    form().Text1->setEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        QLineEdit* box = c.nameBox ? form().Text2 : form().Text1;
        box->setText(c.before);
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(box->text(), c.after);
    }
    form().Text2->setText(u"Name"_s);
    QTest::keyClick(form().Text2, Qt::Key_Return);
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{kMissingName});
    form().unload();
}

// The test-mode code starts the debug log once; typing it again only empties
// the box. A later real connect hides the debug button and keeps logging.
TEST_F(ConnectDialogTest, TestModeCode)
{
    logToDesktop();
    client->debugLog.TestModeLogging = false;
    form().load();
    form().Text2->setText(TestModeCode());
    form().ConnectToServer();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (BoxRequest{u"TEST MODE"_s,
                          u"TEST Mode Logging is now active.\r\nData Log file can be found at the following path:\r\n"_s
                              + client->debugLog.DebugLogPath,
                          BoxIcon::Information}));
    EXPECT_TRUE(client->debugLog.TestModeLogging);
    EXPECT_TRUE(form().Text2->text().isEmpty());
    EXPECT_EQ(trace, (QStringList{u"debug button on"_s, u"box TEST MODE"_s}));

    form().Text2->setText(TestModeCode());
    form().ConnectToServer();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(form().Text2->text().isEmpty());

    form().Text2->setText(TestModeCode().toLower());
    form().Text1->setText(u"10.213.13.1"_s);
    FakeServer server;
    server.script().expectPrefix("RD");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    form().ConnectToServer();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(trace.back(), u"reset earlier connection"_s);
    EXPECT_TRUE(trace.contains(u"debug button off"_s));
    EXPECT_TRUE(client->debugLog.TestModeLogging);
    const QList<QByteArray> records = logRecords();
    ASSERT_FALSE(records.isEmpty());
    EXPECT_TRUE(records.front().startsWith(QByteArray(17, ' ') + "Corvel Technologies VORN Qevarin DeBug"));
    EXPECT_EQ(records.back(), " -:- SEND: [RD10.213.13.2 " + TestModeCode().toLower().toLatin1() + " 661]");
    form().unload();
}

TEST_F(ConnectDialogTest, TestModeWithoutDesktop)
{
    client->debugLog.setStartUp(u"UTL"_s, QDateTime::currentDateTime());
    form().load();
    form().Text2->setText(TestModeCode());
    form().ConnectToServer();
    EXPECT_EQ(boxes.shown,
              (std::vector<BoxRequest>{{u"Path Access Error"_s,
                                        u"An error occurred while accessing this computer's desktop path to store the "
                                        u"DeBug Data file!"_s,
                                        BoxIcon::Critical}}));
    EXPECT_FALSE(client->debugLog.TestModeLogging);
    form().unload();
}

// The settings file holds whole lines, so a name with a comma comes back
// whole at the next start.
TEST_F(ConnectDialogTest, SettingsFileRoundTrip)
{
    client->shell.UserName = u"Smith, Jo"_s;
    client->shell.HostIP = u"10.213.13.1"_s;
    form().SaveSettings();
    const QString path = client->shell.StickyPath + u"/QevaSet.ini"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Smith, Jo\r\n10.213.13.1\r\n");
    const StationSettings read = readSettingsFile(path);
    EXPECT_TRUE(read.wasRead);
    EXPECT_EQ(read.UserName, u"Smith, Jo"_s);
    EXPECT_EQ(read.HostIP, u"10.213.13.1"_s);
}

} // namespace
