#include "tools/ToolsFixture.h"

#include "platform/ShellOpen.h"
#include "shell/MainMenus.h"
#include "shell/Shutdown.h"
#include "tools/DvrAddress.h"
#include "tools/DvrBrowser.h"
#include "tools/DvrWindows.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qev::test {
namespace {

TEST(DvrAddressRule, KeepsDigitsAndDotsAndTakesOnlyFourByteParts)
{
    struct Case {
        const char* entry;
        const char* check; // CheckIPv4 of the entry's digits and dots
        const char* saved; // ValidateIP
    };
    const Case cases[] = {
        {" 192.168.001.010 ", "OK192.168.1.10", "192.168.1.10"},
        {"10.07.0.1", "OK10.07.0.1", "10.07.0.1"},
        {"000.070.007.255", "OK0.70.7.255", "0.70.7.255"},
        {"1.2.3", "wrongdots2", "0"},
        {"1.2.3.4.5", "wrongdots4", "0"},
        {"1..2.3", "lenerror1", "0"},
        {"1.2.3.", "lenerror3", "0"},
        {"1234.1.1.1", "lenerror0", "0"},
        {"256.1.1.1", "VALerror", "0"},
        {"1.2.3.999", "VALerror", "0"},
        {"ab1.2c.3.4", "OK1.2.3.4", "1.2.3.4"},
    };
    for (const Case& c : cases) {
        QString kept;
        for (const QChar ch : QString::fromLatin1(c.entry))
            if (ch.isDigit() || ch == u'.')
                kept += ch;
        EXPECT_EQ(CheckIPv4(kept), QString::fromLatin1(c.check)) << c.entry;
        EXPECT_EQ(ValidateIP(QString::fromLatin1(c.entry)), QString::fromLatin1(c.saved)) << c.entry;
    }
    EXPECT_TRUE(IsByteValue(u"255"));
    EXPECT_FALSE(IsByteValue(u"256"));
    EXPECT_FALSE(IsByteValue(u""));
}

// A web server on the loopback that answers every request with one page.
class PageServer {
public:
    explicit PageServer(QByteArray page)
        : page_(std::move(page))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
                    socket->disconnectFromHost();
                    request_.clear();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }

    QString address() const { return u"127.0.0.1:%1"_s.arg(server_.serverPort()); }
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray page_;
    QByteArray request_;
};

class Dvr : public ToolsFixture {
protected:
    DvrViewers& dvr() { return tools().dvr; }
    QString dvrFile() const { return appFile(u"DVRIP.dat"_s); }

    void typeInto(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClicks(box, text);
    }
};

TEST_F(Dvr, TheAddressWindowSavesOnlyAnEditedValidAddress)
{
    ASSERT_TRUE(writeAll(dvrFile(), "10.1.1.1\r\n"));

    // Enter with nothing typed closes without writing.
    {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        EXPECT_EQ(w.Text1->text(), u"10.1.1.1"_s);
        EXPECT_EQ(w.Command1->text(), u"Exit"_s);
        QTest::keyClick(w.Text1, Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
    }
    // A letter is not taken, but marks the window edited.
    {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        typeInto(w.Text1, u"x"_s);
        EXPECT_EQ(w.Text1->text(), u"10.1.1.1"_s);
        EXPECT_TRUE(w.IPEdited);
        EXPECT_EQ(w.Command1->text(), u"Save and Exit"_s);
        EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 255, 0));
        // Delete edits without marking anything.
        DvrAddressWindow other(*client, nullptr);
        other.show();
        other.Text1->setFocus();
        other.Text1->setCursorPosition(0);
        QTest::keyClick(other.Text1, Qt::Key_Delete);
        EXPECT_EQ(other.Text1->text(), u"0.1.1.1"_s);
        EXPECT_FALSE(other.IPEdited);
        other.Command1->click();
        EXPECT_FALSE(other.isVisible());
        EXPECT_EQ(readAll(dvrFile()), "10.1.1.1\r\n");
    }
    // A broken address is refused with the same box and the window stays.
    for (const QString& entry : {u"1.2.3"_s, u"1..2.3"_s, u"1234.1.1.1"_s, u"256.1.1.1"_s}) {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        w.Text1->clear();
        typeInto(w.Text1, entry);
        boxes.shown.clear();
        w.Command1->click();
        ASSERT_EQ(boxes.shown.size(), 1u) << entry.toStdString();
        EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Invalid IP"_s, u"Please enter a valid IPv4 Address"_s,
                                              BoxIcon::Exclamation}));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.Text1->text(), entry);
    }
    EXPECT_EQ(readAll(dvrFile()), "10.1.1.1\r\n");

    // A valid one is saved normalised, by Enter.
    {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        w.Text1->setText(u" 192.168.001.010 "_s);
        // Backspace marks it edited; the blank typed then is not taken.
        w.Text1->setFocus();
        QTest::keyClick(w.Text1, Qt::Key_Backspace);
        typeInto(w.Text1, u" "_s);
        EXPECT_EQ(w.Text1->text(), u" 192.168.001.010"_s);
        QTest::keyClick(w.Text1, Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(readAll(dvrFile()), "192.168.1.10\r\n");
    }
}

TEST_F(Dvr, AFailedSaveIsToldAndKeepsTheWindowOpen)
{
    // A folder where the file should be: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(dvrFile()));
    DvrAddressWindow w(*client, nullptr);
    w.show();
    w.Text1->clear();
    typeInto(w.Text1, u"10.2.2.2"_s);
    w.Command1->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Save Error"_s);
    EXPECT_EQ(boxes.shown[0].text, u"The DVR address could not be saved."_s);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(QFileInfo(dvrFile()).isDir());
}

TEST_F(Dvr, TheLogonInfoShowsTheStoredAddressAndChangesIt)
{
    standAt(2);
    client->Main().menus.mnuDVRLI->setEnabled(true);
    client->Main().menus.mnuDVRLI->trigger();
    DvrLogonInfo* info = dvr().logonInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), u"Ulmet Phone DVR Logon Information"_s);
    EXPECT_FALSE(info->Frame1->isVisibleTo(info)) << "the default address shows in the picture";

    // The user changes it in the address window, which is modal over the info.
    QTimer::singleShot(50, [this] {
        auto* w = qobject_cast<DvrAddressWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        w->Text1->clear();
        typeInto(w->Text1, u"10.3.3.3"_s);
        QTest::keyClick(w->Text1, Qt::Key_Return);
    });
    info->Command1->click();
    EXPECT_EQ(readAll(dvrFile()), "10.3.3.3\r\n");
    EXPECT_TRUE(info->Frame1->isVisibleTo(info));
    EXPECT_EQ(info->Label1->text(), u"Ulmet Phone IP = 10.3.3.3"_s);
    saveShot(info, u"DVRLoginINFO"_s);
}

TEST_F(Dvr, TheMenuItemsNeedAccessAndSoundRecords)
{
    ASSERT_TRUE(writeAll(dvrFile(), "10.4.4.4\r\n"));
    struct Case {
        const char* what;
        int level;
        bool corrupt;
        bool acts;
    };
    const Case cases[] = {
        {"not connected", 0, false, false},
        {"no access", 1, false, false},
        {"a record file that did not add up", 2, true, false},
        {"view only", 2, false, true},
    };
    for (const Case& c : cases) {
        standAt(c.level);
        station->bulkContents.flags.RecDataCorrupt = c.corrupt;
        opener.opened.clear();
        dvr().mnuDVR_Click();
        dvr().mnuDVRLI_Click();
        EXPECT_EQ(opener.opened.size(), c.acts ? 1u : 0u) << c.what;
        EXPECT_EQ(dvr().logonInfo() != nullptr, c.acts) << c.what;
    }
    EXPECT_EQ(opener.opened, std::vector<QString>{u"http://10.4.4.4"_s});
}

// The browser launch through the real shell-open path, seen by a stand-in
// xdg-open first on the search path.
class DvrBrowserLaunch : public Dvr {
protected:
    XdgShellOpener xdg;
    QTemporaryDir bin;
    QByteArray savedPath = qgetenv("PATH");

    StationSeams seams() override { return StationSeams{boxes, adapters, xdg, printers, fileDialogs, &sounds}; }

    void SetUp() override
    {
        ASSERT_TRUE(writeAll(bin.filePath(u"xdg-open"_s), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.part\"\n"
                                                           "mv \"$0.args.part\" \"$0.args\"\n"));
        QFile::setPermissions(bin.filePath(u"xdg-open"_s), QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath);
        Dvr::SetUp();
    }

    void TearDown() override
    {
        Dvr::TearDown();
        qputenv("PATH", savedPath);
    }

    QByteArray opened()
    {
        const QString args = bin.filePath(u"xdg-open.args"_s);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(args); }, 5000));
        return readAll(args);
    }
};

TEST_F(DvrBrowserLaunch, TheViewerItemOpensTheStoredAddressInTheBrowser)
{
    ASSERT_TRUE(writeAll(dvrFile(), "\"10.5.5.5\",extra\r\n"));
    standAt(2);
    client->Main().menus.mnuDVR->setEnabled(true);
    client->Main().menus.mnuDVR->trigger();
    EXPECT_EQ(opened(), "http://10.5.5.5\n");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Dvr, TheLegacyViewerShowsThePageAndKeepsItsAddress)
{
    // Without a connection the item disables itself with a beep.
    QAction* item = client->Main().menus.mnuLDV;
    item->setEnabled(true);
    item->trigger();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_FALSE(dvr().DVRMainOpen);

    FakeServer server;
    joinAt(server, 2);
    PageServer page("<html><body>Live <b>Camera</b> <img src=\"http://10.9.9.9/cam.png\"></body></html>");
    dvr().mnuLDV_Click();
    DvrLegacyViewer* v = dvr().legacyViewer();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(dvr().DVRMainOpen);
    EXPECT_EQ(v->windowTitle(), u" DVR Access"_s);
    EXPECT_EQ(v->Text1->text(), DefaultDVRIP());
    EXPECT_TRUE(v->Mask->isVisible());
    QSignalSpy errors(v->WB, &DvrBrowser::NavigateError);
    QSignalSpy completions(v->WB, &DvrBrowser::NavigateComplete);

    // Within its first two seconds a failed navigation is not reported.
    v->Text1->setText(u"127.0.0.1:1"_s);
    v->Command1->click();
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(boxes.beeps, 1);

    // After them it beeps and tells why.
    v->Timer1.setInterval(50);
    ASSERT_TRUE(QTest::qWaitFor([v] { return !v->Timer1.enabled(); }, 10000));
    v->Command1->click();
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(boxes.beeps, 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"UTL"_s, u"DVR Not Found at this address - Unable to connect.    "_s,
                                          BoxIcon::Exclamation}));
    EXPECT_EQ(readAll(dvrFile()), QByteArray()) << "nothing stored after a failure";

    // Enter with two characters does nothing.
    v->Text1->setText(u"ab"_s);
    QTest::keyClick(v->Text1, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_EQ(errors.count() + completions.count(), 2);

    // A page that loads uncovers the area and keeps the address as typed, port and all.
    v->Text1->setText(page.address());
    QTest::keyClick(v->Text1, Qt::Key_Return);
    ASSERT_TRUE(completions.wait(5000));
    EXPECT_FALSE(v->Mask->isVisible());
    EXPECT_TRUE(v->WB->toPlainText().contains(u"Live Camera"_s));
    EXPECT_EQ(page.requests, 1);
    EXPECT_EQ(readAll(dvrFile()), page.address().toLatin1() + "\r\n");
    saveShot(v, u"DVRMain"_s);

    // The help box.
    v->Command2->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, u"DVR Help"_s);
    EXPECT_TRUE(boxes.shown[1].text.startsWith(
        u"The VORN Qevarin program can access the network video stream produced by your CORVELTECH Ulmet DVR.\r\n"
        u"To do this, you must provide the IP Address of your DVR.  You can find the address in the NETWORK "
        u"SETTINGS menu on your DVR.  \r\n\r\nThe IP should resemble something like this: \""_s));
    EXPECT_TRUE(boxes.shown[1].text.endsWith(u"User Name of \"admin\" and a default Password\r\nof \"qulvan274\""_s));

    // The shell closes it when the link is lost.
    client->hooks.closeLegacyDvrViewer();
    EXPECT_FALSE(dvr().DVRMainOpen);
    EXPECT_EQ(dvr().legacyViewer(), nullptr);
    EXPECT_FALSE(v->isVisible());
}

} // namespace
} // namespace qev::test
