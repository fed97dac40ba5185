// A screen reader works an option button or a check box through its toggle
// action: the box is checked or unchecked with no click. Every option button
// and check box that acts when chosen does its work then too, in the station
// main() builds.
#include "app/StartedStation.h"
#include "notations/MainLogFixture.h"
#include "notations/StationFixture.h"

#include "fakeserver/FakeServer.h"
#include "notations/AddNote.h"
#include "notations/HKReportFRM.h"
#include "notations/LogReports.h"
#include "platform/Wait.h"
#include "shell/ConnectFormNEW.h"
#include "shell/MainMenus.h"
#include "shell/Version.h"
#include "views/RichTextBox.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;

// What a screen reader does: the control's toggle action through its
// accessible interface. False when the control offers no such action.
bool screenReaderToggles(QAbstractButton* button)
{
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(button);
    if (!control || !control->actionInterface())
        return false;
    QAccessibleActionInterface* actions = control->actionInterface();
    if (!actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}

// One control, toggled once: whether the toggle checks it, and what its
// handler leaves behind that nothing else would.
struct Toggle {
    const char* what;
    std::function<QAbstractButton*()> control;
    bool checks;
    std::function<bool()> handled;
    // The handler itself unchecks it again.
    bool handlerUndoes = false;
};

void toggleEach(const std::vector<Toggle>& toggles)
{
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.what);
        QAbstractButton* button = t.control();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        ASSERT_NE(button->isChecked(), t.checks) << "the toggle would change nothing";
        ASSERT_TRUE(screenReaderToggles(button)) << "no toggle action";
        EXPECT_EQ(button->isChecked(), t.checks != t.handlerUndoes);
        EXPECT_TRUE(waitUntil(t.handled, 5000));
    }
}

// The connect dialog's method, and the main window's check boxes, joined
// through the dialog as a screen-reader user joins.
class ScreenReaderJoin : public test::StartedStation {
protected:
    FakeServer server;
};

TEST_F(ScreenReaderJoin, TheConnectMethodAndTheMainWindowBoxes)
{
    ASSERT_TRUE(start(*station));
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    const QByteArray hello = "10.213.13.2 Dana " + GetVers().remove(u'.').toLatin1();
    server.script()
        .expect("RD" + hello)
        .redirect()
        .expect("QW" + hello)
        .send("FULL")
        .expectMatch(u"QEVARINVERSION\\?[0-9A-F]{3}"_s)
        .send("QEVVEROK")
        .expect("NEWAREEDITING")
        .expectMatch(u"DATAREQ[0-9A-F]{3}"_s);
    // The locator has found the server: the dialog opens on "Automatic".
    s().client.shell.ServerIP = FakeServer::address().toString();

    bool toggled = false;
    whenShown([this] { return s().join.connectFormIfMade(); }, [&] {
        ConnectFormNEW& form = s().join.connectForm();
        ASSERT_TRUE(form.Option1->isChecked());
        ASSERT_FALSE(form.Text1->isEnabled());
        toggleEach({
            {"Manually Enter the address", [&] { return form.Option2; }, true,
             [&] { return form.Text1->isEnabled() && form.Option2->font().bold() && !form.Option1->font().bold(); }},
            {"Automatic", [&] { return form.Option1; }, true,
             [&] { return !form.Text1->isEnabled() && form.Option1->font().bold() && !form.Option2->font().bold(); }},
        });
        toggled = true;
        form.Text2->setText(u"Dana"_s);
        form.Command1->click();
    });
    s().join.showConnectDialog();
    ASSERT_TRUE(toggled);
    ASSERT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();

    QCheckBox* autoUpdate = s().views.centre.Check3;
    QCheckBox* liveStream = s().views.player.Check4;
    ASSERT_TRUE(waitUntil([&] { return autoUpdate->isEnabled() && liveStream->isEnabled(); }, 10000));
    test::RecordingMessageBoxes& boxes = outside().boxes;
    // The link after the redirect carries everything from the grant on.
    const auto serverReceived = [this](const QByteArray& keyword) {
        return server.connectionCount() == 2 && server.connection(1).received.contains(keyword);
    };
    boxes.shown.clear();
    toggleEach({
        // Off asks for nothing; on again reloads the whole Main Log.
        {"Auto Update and Scroll off", [&] { return autoUpdate; }, false, [&] { return !serverReceived("REQLOG"); }},
        {"Auto Update and Scroll on", [&] { return autoUpdate; }, true, [&] { return serverReceived("REQLOG"); }},
        // The stream player cannot be found here: its start fails as the
        // user would see it, and the box is unticked again.
        {"Listen to Live Stream", [&] { return liveStream; }, true,
         [&] { return !boxes.shown.empty() && boxes.shown.back().title == u"Stream Receiver Failed"_s; }, true},
    });
}

// The hot key report's buttons and the notation window's ENTER modes.
class ScreenReaderNotations : public test::StationFixture {};

TEST_F(ScreenReaderNotations, TheHotKeyReportAndTheEnterKeyModes)
{
    withHotKeysAndLog(test::mainLogRtf());
    join(3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return received().contains("REQLUD"); }, 5000));

    client->Main().menus.mnuHKG->trigger();
    HKReportFRM* report = station->reports.hotKeyReport();
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([report] { return !report->building(); }, 20000));
    ASSERT_EQ(report->SelectedHotKey, 1);
    const auto showing = [report](int hotKey, const QString& title) {
        return report->SelectedHotKey == hotKey && report->status->text() == u"1 Entry Located"_s
               && report->RTB->text().contains(title) && report->nRTB == report->RTB->text();
    };

    QTest::mouseClick(station->views.centre.Command2, Qt::LeftButton);
    AddNote* note = station->notations.addNote();
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->Option1->isChecked());

    toggleEach({
        {"Weapons", [&] { return report->HKOP[2]; }, true, [&] { return showing(3, u"\"WEAPONS\" Hot Key Report"_s); }},
        {"Demands", [&] { return report->HKOP[0]; }, true, [&] { return showing(1, u"\"DEMANDS\" Hot Key Report"_s); }},
        {"Next Line", [&] { return note->Option2; }, true, [&] { return !client->shell.EnterKeySends; }},
        {"Insert Text", [&] { return note->Option1; }, true, [&] { return client->shell.EnterKeySends; }},
    });
    note->Command2->click();
    report->close();
}

} // namespace
} // namespace qev
