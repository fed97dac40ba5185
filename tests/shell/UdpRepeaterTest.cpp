#include "ClientFixture.h"

#include "shell/MainWindow.h"
#include "shell/UDPRepFRM.h"
#include "shell/UdpRepeater.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QThread>

#include "QStringPrinter.h"

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the outside repeater program on the test's private bus: serves
// the repeater's object under its bus name, records every call and can be
// told to fail one member or to raise Terminating. It sends nothing on any
// network. It answers from a thread of its own, since the client's calls block
// the test's thread until they are answered.
class RepeaterStandIn {
public:
    explicit RepeaterStandIn(const QString& connectionName)
        : name_(connectionName)
        , bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        thread_.setObjectName(u"repeater-stand-in"_s);
        // The object is moved before it is registered, so every message for it is handled on
        // thread_ from the first call.
        object_.moveToThread(&thread_);
        thread_.start();
        // Both the object path and the bus name must register; startStandIn asserts on this.
        registered_ = bus_.registerVirtualObject(QString::fromUtf16(kRepeaterPath), &object_)
                      && bus_.registerService(QString::fromUtf16(kRepeaterBusName));
    }
    // Leaving the bus first means no call can arrive for the object once its thread has stopped.
    ~RepeaterStandIn()
    {
        leaveBus();
        thread_.quit();
        thread_.wait();
    }

    bool registered() const { return registered_; }
    QString uniqueName() const { return bus_.baseService(); }

    QStringList calls() const
    {
        QMutexLocker lock(&object_.mutex);
        return object_.calls;
    }
    // Only one member fails at a time; a later call replaces the earlier one.
    void failMember(const QString& member)
    {
        QMutexLocker lock(&object_.mutex);
        object_.failing = member;
    }
    void emitTerminating()
    {
        bus_.send(QDBusMessage::createSignal(QString::fromUtf16(kRepeaterPath), QString::fromUtf16(kRepeaterInterface),
                                             u"Terminating"_s));
    }
    // Gives up the repeater's bus name but stays connected.
    void releaseName() { bus_.unregisterService(QString::fromUtf16(kRepeaterBusName)); }
    // As a program that ends: its connection and every name it held go.
    void leaveBus()
    {
        // This guard lets the destructor call it again after a test has already left.
        if (left_)
            return;
        left_ = true;
        bus_.unregisterObject(QString::fromUtf16(kRepeaterPath));
        QDBusConnection::disconnectFromBus(name_);
        // The connection closes only with its last reference.
        bus_ = QDBusConnection(QString());
    }

private:
    // Answers every call on the repeater's path; calls and failing are shared with the test thread
    // and read or written only under mutex.
    struct Object : QDBusVirtualObject {
        mutable QMutex mutex;
        QStringList calls;
        QString failing;

        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            // Returning false leaves messages on other interfaces to the bus library's default
            // handling.
            if (message.interface() != QString::fromUtf16(kRepeaterInterface))
                return false;
            QStringList args;
            for (const QVariant& arg : message.arguments())
                args << arg.toString();
            bool fail = false;
            {
                QMutexLocker lock(&mutex);
                calls << message.member() + u'(' + args.join(u',') + u')';
                fail = message.member() == failing;
            }
            // The reply goes out after the lock is released. The client turns this error's text
            // into its "Error Number 440" box, as a later test expects.
            connection.send(fail ? message.createErrorReply(u"vorn.Qevarin.Error.Refused"_s,
                                                            u"The service refused the request"_s)
                                 : message.createReply());
            return true;
        }
    };

    // Kept for disconnectFromBus, which needs the name the connection was opened with.
    QString name_;
    QDBusConnection bus_;
    QThread thread_;
    Object object_;
    bool registered_ = false;
    bool left_ = false;
};

// Expected whenever no program holds the repeater's bus name and the object cannot be created.
const BoxRequest kCannotCreate{u"UDP Repeater Service Error"_s,
                               u"UDP Repeater Service failed to start!\r\nError Number 429 - ActiveX component can't "
                               u"create object"_s,
                               BoxIcon::Exclamation, BoxButtons::Ok};
// The trailing blanks are part of the message the client shows.
const BoxRequest kNotConnected{u"No Connection"_s, u"You are not connected!    "_s, BoxIcon::Information,
                               BoxButtons::Ok};
// Asked only when station and server share a subnet; it is the only box here with Yes and No.
const BoxRequest kCaution{u"Caution!!"_s,
                          u"Your PC appears to be on the same network as the VORN Tessivane II.\r\nAre you sure you "
                          u"want to start the UDP Repeater?"_s,
                          BoxIcon::None, BoxButtons::YesNo};

class UdpRepeaterControl : public ClientFixture {
protected:
    QTcpServer server;
    QTcpSocket* serverEnd = nullptr;
    std::unique_ptr<UdpRepeater> repeater;
    std::unique_ptr<RepeaterStandIn> standIn;
    int standIns = 0;

    void SetUp() override
    {
        ClientFixture::SetUp();
        repeater = std::make_unique<UdpRepeater>(*client);
    }
    void TearDown() override
    {
        repeater.reset();
        standIn.reset();
        ClientFixture::TearDown();
    }

    void startStandIn()
    {
        standIn = std::make_unique<RepeaterStandIn>(u"repeater-stand-in-"_s + QString::number(++standIns));
        ASSERT_TRUE(standIn->registered());
    }
    // Connects the server socket from `local` to a test server at `remote`.
    void connectServerSocket(const QString& local = kStation, const QString& remote = kServerEnd)
    {
        // Port 0 lets the system pick a free port. WS1 is bound to `local` before connecting, so
        // its own address is the one the window shows and SameSubnet compares.
        ASSERT_TRUE(server.listen(QHostAddress(remote), 0));
        ASSERT_TRUE(client->WS1.bind(QHostAddress(local), 0));
        client->WS1.connectToHost(QHostAddress(remote), server.serverPort());
        ASSERT_TRUE(client->WS1.waitForConnected(10000));
        ASSERT_TRUE(server.waitForNewConnection(10000));
        // Kept open so the link stays connected for the rest of the test.
        serverEnd = server.nextPendingConnection();
    }
    bool running() const { return repeater->UDPR_Data.UDPREP_Running; }
    // A second open returns the same window object, as the window test checks.
    UDPRepFRM& openWindow()
    {
        repeater->mnuUDPrep_Click();
        EXPECT_NE(repeater->window(), nullptr);
        return *repeater->window();
    }
    // isHidden reports whether the widget itself was hidden, whatever the state of its window.
    static bool shown(QWidget* w) { return !w->isHidden(); }
    // The window closes through the event loop, so the test waits for it.
    bool windowClosesSoon() { return waitUntil([&] { return !repeater->window()->isVisible(); }, 10000); }
};

TEST(SameSubnetTest, ComparesTheFirstThreeOctetsAsText)
{
    struct Case { const char* local; const char* remote; bool same; };
    const Case cases[] = {
        {"192.0.2.5", "192.0.2.7", true},     {"192.0.2.5", "198.51.100.7", false},
        {"10.213.13.2", "10.213.13.1", true}, {"10.1.2.3", "10.1.20.3", false},
        {"10.1.2.3", "10.01.2.3", false},     {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameSubnet(QString::fromLatin1(c.local), QString::fromLatin1(c.remote)), c.same)
            << c.local << " / " << c.remote;
}

TEST_F(UdpRepeaterControl, WithoutTheRepeaterProgramCreationFailsWithTheServiceBoxAndChangesNothing)
{
    connectServerSocket();
    repeater->StartUDPR();
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{kCannotCreate});
    EXPECT_FALSE(running());
    EXPECT_EQ(repeater->UDPR, nullptr);

    // The data load asked for it: the same box, and no service start.
    EXPECT_FALSE(repeater->startForDataLoad(true));
    // A second box of the same kind, with nothing started.
    EXPECT_EQ(boxes.shown.size(), 2u);

    // By hand from a foreign subnet's window: the window stays open.
    boxes.shown.clear();
    UDPRepFRM& window = openWindow();
    // Set by hand so no caution box comes before the failed creation.
    window.SameSubnet = false;
    window.Command2->click();
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{kCannotCreate});
    // Waiting 200 ms without the window closing shows that it stayed open.
    EXPECT_FALSE(waitUntil([&] { return !window.isVisible(); }, 200));
    EXPECT_FALSE(running());
}

TEST_F(UdpRepeaterControl, TheDataLoadStartsTheRepeaterWithTheServerAddressOnce)
{
    startStandIn();
    connectServerSocket();

    // With false, no call reaches the program at all.
    EXPECT_FALSE(repeater->startForDataLoad(false));
    EXPECT_TRUE(standIn->calls().isEmpty()) << "not asked for by the server";

    EXPECT_TRUE(repeater->startForDataLoad(true));
    EXPECT_TRUE(running());
    EXPECT_EQ(standIn->calls(), (QStringList{u"SetServerAddress(10.213.13.1)"_s, u"StartService(10.213.13.1)"_s}));

    // A start while already running returns false and makes no further calls.
    EXPECT_FALSE(repeater->startForDataLoad(true)) << "already running";
    EXPECT_EQ(standIn->calls().size(), 2);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(UdpRepeaterControl, ShutdownStopsTheRepeaterOnlyWhileItRuns)
{
    startStandIn();
    connectServerSocket();
    // Not running yet, so the stop reaches the program with no call.
    repeater->stopAtShutdown();
    EXPECT_TRUE(standIn->calls().isEmpty());

    repeater->startForDataLoad(true);
    // Making StopService fail shows that a failing stop raises no box.
    standIn->failMember(u"StopService"_s);
    // The client's way out stops it at its place in the order.
    ASSERT_TRUE(client->closing.hooks.stopRepeater);
    client->closing.hooks.stopRepeater();
    EXPECT_EQ(standIn->calls().last(), u"StopService()"_s);
    EXPECT_FALSE(running());
    EXPECT_EQ(repeater->UDPR, nullptr);
    EXPECT_TRUE(boxes.shown.empty()) << "the stop ignores errors";
}

// Running ends three ways: the Terminating signal, the name being released, or the program's
// connection closing.
TEST_F(UdpRepeaterControl, TerminatingOrTheProgramLeavingTheBusEndsTheRunningState)
{
    startStandIn();
    connectServerSocket();

    repeater->startForDataLoad(true);
    standIn->emitTerminating();
    EXPECT_TRUE(waitUntil([&] { return !running(); }, 10000)) << "Terminating";
    EXPECT_NE(repeater->UDPR, nullptr) << "the reference stays until the next start";

    // A later start replaces the object; the old instance's end no longer counts.
    const UdpRepeaterObject* first = repeater->UDPR.get();
    repeater->StartUDPR();
    EXPECT_NE(repeater->UDPR.get(), first);
    EXPECT_TRUE(running());

    standIn->releaseName();
    EXPECT_TRUE(waitUntil([&] { return !running(); }, 10000)) << "name released";

    startStandIn();
    repeater->StartUDPR();
    ASSERT_TRUE(running());
    standIn->leaveBus();
    EXPECT_TRUE(waitUntil([&] { return !running(); }, 10000)) << "program gone";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(UdpRepeaterControl, TheWindowOffersAStartWithWarningsUntilTheRepeaterRuns)
{
    startStandIn();
    connectServerSocket();

    UDPRepFRM& window = openWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.windowTitle(),
              u"UDP Data Packet Repeater for SubNETs                   Corvel Technologies"_s);
    EXPECT_EQ(window.Label2->text(), u"**NOTE**  "_s);
    EXPECT_TRUE(window.Label3->text().startsWith(u"DO NOT run this program on the same network"_s));
    EXPECT_TRUE(window.Label3->text().endsWith(u"overload).   "_s));
    EXPECT_EQ(window.Label4[0]->text(), u"This PC's IP Address:"_s);
    EXPECT_EQ(window.Label4[1]->text(), u"Remote PC's IP Address:"_s);
    EXPECT_EQ(window.Label4[2]->text(), kStation);
    EXPECT_EQ(window.Label4[3]->text(), kServerEnd);
    for (QWidget* w : {static_cast<QWidget*>(window.Label2), static_cast<QWidget*>(window.Label3),
                       static_cast<QWidget*>(window.Label4[0]), static_cast<QWidget*>(window.Label4[3]),
                       static_cast<QWidget*>(window.Command2)})
        EXPECT_TRUE(shown(w)) << w->objectName().toStdString();
    EXPECT_FALSE(shown(window.Command1));
    EXPECT_EQ(window.Command2->text(), u"Start Service Manually"_s);

    // Station and server share 10.213.13: the user is asked, and No changes nothing.
    EXPECT_TRUE(window.SameSubnet);
    // The queued answer is handed to the next Yes/No box.
    boxes.answers = {BoxAnswer::No};
    window.Command2->click();
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{kCaution});
    EXPECT_TRUE(standIn->calls().isEmpty());
    EXPECT_FALSE(running());
    EXPECT_TRUE(window.isVisible());

    boxes.answers = {BoxAnswer::Yes};
    window.Command2->click();
    // After Yes the order is server address, start, then the repeater's own window.
    EXPECT_EQ(standIn->calls(), (QStringList{u"SetServerAddress(10.213.13.1)"_s, u"StartService(10.213.13.1)"_s,
                                             u"ShowRepeater()"_s}));
    EXPECT_TRUE(running());
    EXPECT_TRUE(windowClosesSoon());

    // Open again: only the view button, and it shows the repeater's window.
    UDPRepFRM& again = openWindow();
    EXPECT_EQ(&again, &window);
    EXPECT_TRUE(shown(window.Command1));
    EXPECT_EQ(window.Command1->text(), u"View UDP Repeater"_s);
    for (QWidget* w : {static_cast<QWidget*>(window.Label2), static_cast<QWidget*>(window.Label3),
                       static_cast<QWidget*>(window.Label4[0]), static_cast<QWidget*>(window.Label4[1]),
                       static_cast<QWidget*>(window.Label4[2]), static_cast<QWidget*>(window.Label4[3]),
                       static_cast<QWidget*>(window.Command2)})
        EXPECT_FALSE(shown(w)) << w->objectName().toStdString();
    window.Command1->click();
    EXPECT_EQ(standIn->calls().last(), u"ShowRepeater()"_s);
    EXPECT_TRUE(windowClosesSoon());

    // After Terminating the window offers the start again.
    standIn->emitTerminating();
    // Running must end before the window is opened again, or it would offer only the view button.
    ASSERT_TRUE(waitUntil([&] { return !running(); }, 10000));
    openWindow();
    EXPECT_TRUE(shown(window.Command2));
    EXPECT_FALSE(shown(window.Command1));
}

TEST_F(UdpRepeaterControl, AStationOnAnotherSubnetStartsWithoutBeingAsked)
{
    startStandIn();
    // The server socket's ends on different subnets: the station's address to
    // the loopback address.
    connectServerSocket(kStation, u"127.0.0.1"_s);
    UDPRepFRM& window = openWindow();
    EXPECT_FALSE(window.SameSubnet);
    window.Command2->click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(standIn->calls().first(), u"SetServerAddress(127.0.0.1)"_s);
    EXPECT_TRUE(running());
}

TEST_F(UdpRepeaterControl, FailingCallsAreReportedAndARepeaterFoundGoneStopsCounting)
{
    startStandIn();
    connectServerSocket();
    // Only StartService fails; SetServerAddress still succeeds.
    standIn->failMember(u"StartService"_s);

    UDPRepFRM& window = openWindow();
    boxes.answers = {BoxAnswer::Yes};
    window.Command2->click();
    // The first box is the caution answered Yes, the second the failure.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1],
              (BoxRequest{u"UDP Repeater Service Error"_s,
                          u"UDP Repeater Service failed to start!\r\nError Number 440 - The service refused the request"_s,
                          BoxIcon::Exclamation, BoxButtons::Ok}));
    EXPECT_FALSE(standIn->calls().contains(u"ShowRepeater()"_s));
    // A refused call does not end the running state; only the program's end does.
    EXPECT_TRUE(running()) << "the program is still there";
    EXPECT_TRUE(windowClosesSoon());

    // The program ends while the window is open: the view reports it and the
    // repeater no longer counts as running.
    openWindow();
    // The program leaves before the view button is clicked.
    standIn->leaveBus();
    boxes.shown.clear();
    window.Command1->click();
    EXPECT_FALSE(running());
    EXPECT_TRUE(windowClosesSoon());
    // The program may be found gone before the call: then nothing is called.
    EXPECT_LE(boxes.shown.size(), 1u);
    if (!boxes.shown.empty())
        EXPECT_EQ(boxes.shown[0].title, u"UDP Repeater Service Error"_s);
}

TEST_F(UdpRepeaterControl, TheMenuItemNeedsAConnectionAndIsOfferedOnlyWhileTheServerIsNotFound)
{
    // Without a connection, triggering the item shows only the not-connected box and opens no
    // window.
    QAction* item = client->Main().menus.mnuUDPrep;
    EXPECT_EQ(item->text(), u"UDP Repeater for SubNETs"_s);
    item->trigger();
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{kNotConnected});
    EXPECT_EQ(repeater->window(), nullptr);

    connectServerSocket();
    item->trigger();
    ASSERT_NE(repeater->window(), nullptr);
    EXPECT_TRUE(repeater->window()->isVisible());

    // The item is offered only while the server has not been found.
    client->shell.ServerFound = false;
    repeater->setMenuVisibility();
    EXPECT_TRUE(item->isVisible());
    client->shell.ServerFound = true;
    repeater->setMenuVisibility();
    EXPECT_FALSE(item->isVisible());
}

TEST_F(UdpRepeaterControl, AWindowLoadedWithoutAConnectionSaysSoAndCloses)
{
    connectServerSocket();
    UDPRepFRM& window = openWindow();
    // The window is hidden and the socket aborted, then Form_Load is called directly to load it
    // without a connection.
    window.hide();
    client->WS1.abort();
    window.Form_Load();
    window.show();
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{kNotConnected});
    EXPECT_TRUE(windowClosesSoon());
}

} // namespace
