// Windows of the composed station closed while their own work waits (on
// the server, on a socket, on events): the close lands inside the wait, the
// work ends without touching the closed window, and the same work started
// again from the menu or the button goes through. Run under the sanitizers,
// a window touched after it is gone fails the run.
#include "app/JoiningStation.h"

#include "platform/Wait.h"
#include "shell/FrmReqPerm.h"
#include "shell/NetworkSelector.h"
#include "shell/UDPloc.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;

class CloseDuringWait;

struct CloseCase {
    const char* name;
    // Starts the work and closes its window inside the work's wait; returns
    // once the window has closed.
    std::function<void(CloseDuringWait&)> closeInsideTheWait;
    // Nothing of the work goes on.
    std::function<void(CloseDuringWait&)> expectEnded;
    // The same work once more, to its end.
    std::function<void(CloseDuringWait&)> doItAgain;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseDuringWait : public test::JoiningStation, public ::testing::WithParamInterface<CloseCase> {
public:
    using test::JoiningStation::connectAsDana;
    using test::JoiningStation::joined;
    using test::JoiningStation::outside;
    using test::JoiningStation::s;
    using test::JoiningStation::server;
    using test::JoiningStation::serverReceived;
    using test::JoiningStation::start;
    using test::JoiningStation::station;
    using test::JoiningStation::whenShown;

    QPointer<QWidget> closedWindow;

    // The last connection the station made, for a server that answers by hand.
    int lastConnection() const { return server.connectionCount() - 1; }

    // The join up to the permission request; the operator has not answered.
    void joinUntilThePermissionRequest()
    {
        const QByteArray hello = "10.213.13.2 Dana " + GetVers().remove(u'.').toLatin1();
        server.script(0).expect("RD" + hello).redirect().expect("QW" + hello);
    }

    // The two waits of the permission window.
    enum class PermissionWait {
        Sending,  // it lets events run right after the request went out
        Operator, // its own loop, until the operator answers
    };

    // Closes the permission window with `close` inside `wait`; the operator
    // answers nothing.
    void closeThePermissionWindow(PermissionWait wait, const std::function<void(FrmReqPerm&)>& close)
    {
        ASSERT_TRUE(start(*station));
        joinUntilThePermissionRequest();
        const auto closeNow = [this, close](FrmReqPerm& perm) {
            closedWindow = &perm;
            close(perm);
        };
        QMetaObject::Connection sent;
        if (wait == PermissionWait::Sending) {
            // The request leaves at once, before the window lets events run:
            // a close posted then lands inside that wait.
            sent = QObject::connect(&s().client.WS1, &QAbstractSocket::bytesWritten, &s().client, [this, closeNow] {
                FrmReqPerm* perm = s().join.permissionWindowIfMade();
                if (closedWindow || !perm || !perm->isVisible() || perm->Timer1.enabled())
                    return;
                closedWindow = perm;
                QTimer::singleShot(0, perm, [perm, closeNow] { closeNow(*perm); });
            });
        } else {
            // The circle sweeps once the request is out and the window waits in its own loop.
            whenShown(
                [this]() -> QWidget* {
                    FrmReqPerm* perm = s().join.permissionWindowIfMade();
                    return perm && perm->Timer1.enabled() ? perm : nullptr;
                },
                [this, closeNow] {
                    ASSERT_TRUE(serverReceived("QW"));
                    closeNow(*s().join.permissionWindowIfMade());
                });
        }
        connectAsDana();
        QObject::disconnect(sent);
        ASSERT_TRUE(closedWindow) << server.failure().toStdString();
        EXPECT_TRUE(serverReceived("QW"));
    }

    // CONNECT once more, the server already listening.
    void connectAgain()
    {
        whenShown([this] { return s().join.connectFormIfMade(); }, [this] {
            ConnectFormNEW& form = s().join.connectForm();
            form.Text2->setText(u"Dana"_s);
            form.Option2->click();
            form.Text1->setText(FakeServer::address().toString());
            form.Command1->click();
        });
        s().join.showConnectDialog();
    }

    // The permission window closed while the operator was asked: the join
    // is given up whole, the link and the connect dialog with it.
    void expectTheJoinGivenUp()
    {
        FrmReqPerm* perm = s().join.permissionWindowIfMade();
        ASSERT_TRUE(perm);
        EXPECT_TRUE(perm->isHidden());
        EXPECT_FALSE(perm->Timer1.enabled());
        ConnectFormNEW* form = s().join.connectFormIfMade();
        EXPECT_TRUE(!form || !form->isVisible());
        EXPECT_NE(s().client.WS1.state(), QAbstractSocket::ConnectedState);
        EXPECT_FALSE(s().client.shell.AccessInitDone);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !server.connection(lastConnection()).open; }, 5000));
    }

    // A new CONNECT joins to the end: the operator's answer is taken as the
    // first one, so the connect dialog closes and the data load starts.
    void joinAgain()
    {
        joined("FULL", 1);
        connectAgain();
        EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([this] { return s().client.shell.AccessInitDone; }, 10000));
        EXPECT_EQ(s().client.WS1.state(), QAbstractSocket::ConnectedState);
        FrmReqPerm* perm = s().join.permissionWindowIfMade();
        ASSERT_TRUE(perm);
        EXPECT_TRUE(perm->isHidden());
        EXPECT_FALSE(perm->Timer1.enabled());
    }

    // Picks the station's adapter in the adapter window opened from the menu,
    // running `inside` from the first events the choice lets run.
    void chooseTheAdapter(const std::function<void(NetworkSelector&)>& inside)
    {
        whenShown([this] { return s().client.networkSelector(); }, [this, inside] {
            NetworkSelector& selector = *s().client.networkSelector();
            closedWindow = &selector;
            const QList<QTreeWidgetItem*> rows = selector.LV1->findItems(test::kStation, Qt::MatchExactly, 0);
            ASSERT_EQ(rows.size(), 1);
            selector.LV1->setCurrentItem(rows[0]);
            if (inside)
                QTimer::singleShot(0, &selector, [&selector, inside] { inside(selector); });
            Q_EMIT selector.LV1->itemDoubleClicked(rows[0], 0);
        });
        s().client.mnuNetIP_Click();
    }

    // Opens the locator tool from its menu, running `whileOpen` once it shows.
    void openTheLocatorTool(const std::function<void(UDPloc&)>& whileOpen)
    {
        whenShown([this] { return s().locatorTool.window(); },
                  [this, whileOpen] { whileOpen(*s().locatorTool.window()); });
        s().client.Main().menus.mnuUDP->trigger();
    }

    void expectTheClosedWindowGone()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return closedWindow.isNull(); }, 5000));
    }
};

const CloseCase kCases[] = {
    // Escape gives the request up as Cancel does: the link goes, the
    // connect dialog closes, and a new CONNECT joins.
    {"permission window, Escape while the operator is asked",
     [](CloseDuringWait& t) {
         t.closeThePermissionWindow(CloseDuringWait::PermissionWait::Operator,
                                    [](FrmReqPerm& perm) { QTest::keyClick(&perm, Qt::Key_Escape); });
     },
     [](CloseDuringWait& t) { t.expectTheJoinGivenUp(); },
     [](CloseDuringWait& t) { t.joinAgain(); }},
    {"permission window, Cancel while the request goes out",
     [](CloseDuringWait& t) {
         t.closeThePermissionWindow(CloseDuringWait::PermissionWait::Sending,
                                    [](FrmReqPerm& perm) { perm.Command1->click(); });
     },
     [](CloseDuringWait& t) { t.expectTheJoinGivenUp(); },
     [](CloseDuringWait& t) { t.joinAgain(); }},
    // The connect dialog lets events run once the connection has started;
    // Escape then gives the attempt up: nothing greets the server, and a
    // new CONNECT joins.
    {"connect dialog, Escape while the connection starts",
     [](CloseDuringWait& t) {
         ASSERT_TRUE(t.start(*t.station));
         ASSERT_TRUE(t.server.listen()) << t.server.failure().toStdString();
         t.whenShown([&t] { return t.s().join.connectFormIfMade(); }, [&t] {
             ConnectFormNEW& form = t.s().join.connectForm();
             t.closedWindow = &form;
             form.Text2->setText(u"Dana"_s);
             form.Option2->click();
             form.Text1->setText(FakeServer::address().toString());
             // Posted before the click, so it runs in the first events the connect lets run.
             QTimer::singleShot(0, &form, [&form] { QTest::keyClick(&form, Qt::Key_Escape); });
             form.Command1->click();
         });
         t.s().join.showConnectDialog();
     },
     [](CloseDuringWait& t) {
         ConnectFormNEW& form = t.s().join.connectForm();
         EXPECT_TRUE(form.isHidden());
         EXPECT_FALSE(form.RDTIM.enabled());
         EXPECT_EQ(t.s().client.WS1.state(), QAbstractSocket::UnconnectedState);
         EXPECT_FALSE(t.serverReceived("RD"));
         EXPECT_EQ(t.s().join.permissionWindowIfMade(), nullptr);
     },
     [](CloseDuringWait& t) {
         // The given-up attempt may have reached the server's queue as a bare connection.
         (void)QTest::qWaitFor([&t] { return t.server.connectionCount() > 0; }, 1000);
         t.joined("FULL", t.server.connectionCount());
         t.connectAgain();
         EXPECT_TRUE(t.server.waitFinished()) << t.server.failure().toStdString();
         EXPECT_TRUE(QTest::qWaitFor([&t] { return t.s().client.shell.AccessInitDone; }, 10000));
     }},
    // The adapter window lets events run between giving up the old socket
    // and binding the new one; "Exit" clicked then binds nothing.
    {"adapter window, Exit while the old socket goes",
     [](CloseDuringWait& t) {
         ASSERT_TRUE(t.start(*t.station));
         t.chooseTheAdapter([](NetworkSelector& selector) { selector.Command1->click(); });
         EXPECT_TRUE(t.closedWindow.isNull() || t.closedWindow->isHidden());
     },
     [](CloseDuringWait& t) {
         t.expectTheClosedWindowGone();
         EXPECT_EQ(t.s().client.WS1.state(), QAbstractSocket::UnconnectedState);
         EXPECT_TRUE(t.outside().boxes.shown.empty());
     },
     [](CloseDuringWait& t) {
         t.chooseTheAdapter(nullptr);
         EXPECT_EQ(t.s().client.WS1.state(), QAbstractSocket::BoundState);
         EXPECT_EQ(t.s().client.WS1.localAddress().toString(), test::kStation);
         EXPECT_EQ(t.s().client.networkSelector(), nullptr);
         EXPECT_TRUE(t.outside().boxes.shown.empty());
     }},
    // The locator tool resets its socket after a silence and lets events run
    // before it probes again; the window closed then probes no more.
    {"locator tool, close while its socket is reset",
     [](CloseDuringWait& t) {
         ASSERT_TRUE(t.start(*t.station));
         t.openTheLocatorTool([&t](UDPloc& w) {
             t.closedWindow = &w;
             t.outside().sounds.onPlay = [&t, &w](const QString&) {
                 if (!w.ErrorLine || w.PendingLine != u"  UTL: Resetting UDP Socket"_s)
                     return;
                 t.outside().sounds.onPlay = nullptr;
                 QTimer::singleShot(0, &w, [&w] { w.close(); });
             };
             // The silence, without its eight seconds.
             w.ErrTIM.setInterval(10);
         });
     },
     [](CloseDuringWait& t) {
         EXPECT_EQ(t.s().locatorTool.window(), nullptr);
         t.expectTheClosedWindowGone();
         // The client's own locator takes the port back; the tool's socket is gone.
         EXPECT_TRUE(t.s().client.UPDTIM1.enabled());
     },
     [](CloseDuringWait& t) {
         bool listened = false;
         t.openTheLocatorTool([&listened](UDPloc& w) {
             listened = w.WSUDP.state() == QAbstractSocket::BoundState && w.ErrTIM.enabled();
             w.close();
         });
         EXPECT_TRUE(listened);
         EXPECT_EQ(t.s().locatorTool.window(), nullptr);
     }},
};

TEST_P(CloseDuringWait, TheWorkEndsAndWorksAgain)
{
    const CloseCase& c = GetParam();
    c.closeInsideTheWait(*this);
    ASSERT_FALSE(HasFatalFailure());
    c.expectEnded(*this);
    ASSERT_FALSE(HasFatalFailure());
    c.doItAgain(*this);
    EXPECT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseDuringWait, ::testing::ValuesIn(kCases));

} // namespace
} // namespace qev
