/*
 * Exercises the view buttons of MainViews through ViewsFixture: each test calls connectAt to set
 * an access level, clicks buttons as a user would, then checks the shell state, which controls are
 * shown or enabled, the button colours and the ordered `calls` that the fixture's hooks record.
 * Several tests replace a hook such as recordingOn, recordsLocked or dataLoadRunning with a lambda
 * over a local flag, so one test can steer a branch between clicks. The `calls` entries say
 * whether a request went out before or after the clicked view's button turned green, which pins
 * down the order of reload and arrangement.
 */
#include "ViewsFixture.h"

#include <QMenu>

#include <map>
#include <set>
#include <stdexcept>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Adds name-based helpers so a view's whole layout can be compared as one set of visible control
// names.
class ViewSwitching : public ViewsFixture {
protected:
    // The controls whose visibility tells the views apart.
    std::map<std::string, QWidget*> panelControls()
    {
        // Names map to the same widgets the views show and hide, so a failing comparison reports
        // readable names.
        CentrePanel& c = centre();
        return {{"RTB1", c.RTB1},       {"RTB2", c.RTB2},         {"RTBC1", c.RTBC1},
                {"RTBNOC", c.RTBNOC},   {"RTBC2", c.RTBC2},       {"LV1", c.LV1},
                {"SV1", c.SV1},         {"InText", c.InText},     {"Command22", c.Command22},
                {"PB2", c.PB2},         {"Frame1", c.Frame1},     {"Frame2", c.Frame2},
                {"Frame7", c.Frame7},   {"Check2", c.Check2},     {"VoiceChatREQ_Button", c.VoiceChatREQ_Button},
                {"SitBrd_Button", c.SitBrd_Button}};
    }

    // Collects the names of mapped controls that are not hidden; controls outside the map are
    // never checked, and the std::set makes the comparison independent of order.
    std::set<std::string> visibleControls()
    {
        std::set<std::string> names;
        for (const auto& [name, w] : panelControls())
            if (shown(w))
                names.insert(name);
        return names;
    }

    // Looks up a view's button by its view number through forView, so table rows can name views by
    // number.
    ViewButton* button(int view) { return buttons().forView(view); }
};

// Only the current view's button is green and bold.
void expectCurrent(ViewButtons& b, int view)
{
    // Each of the five views is checked, so a stale highlight left on any other button fails the
    // test.
    for (int v = 1; v <= 5; ++v) {
        SCOPED_TRACE(v);
        const bool current = v == view;
        // Green background marks the current view; any other colour counts as not current.
        EXPECT_EQ(b.forView(v)->backColor() == ViewButton::green(), current);
        EXPECT_EQ(b.forView(v)->bold(), current);
        // Only the current button carries an accessible description; every other button must have
        // an empty one.
        EXPECT_EQ(b.forView(v)->accessibleDescription().isEmpty(), !current);
    }
}

} // namespace

// Clicks through every view in a fixed order and checks the layout, the mode and the requests each
// switch makes.
TEST_F(ViewSwitching, EachViewButtonShowsItsViewAndAsksForItsContent)
{
    // These two values make up the records path expected in the view 5 row.
    shell().CaseNumber = u"24-0117"_s;
    shell().AppDataPath = u"/data/Qevarin"_s;
    connectAt(4);
    // Without this the NOC view's button is not shown and view 4 cannot be reached.
    buttons().setNocButtonShown(true);

    struct Row {
        int view;
        std::set<std::string> visible;
        bool nocMode;
        std::vector<std::string> calls;
        QString reloadCaption; // empty: not this view's business
        QString voiceChatCaption;
    };
    const QString adminReload = u"Reload the Full ADMIN COMM Log File"_s;
    const QString nocReload = u"Reload the Full NOC COMM Log File"_s;
    // The table ends on view 4 again, so the NOC layout must be rebuilt correctly after the other
    // views have rearranged the panel.
    const std::vector<Row> rows = {
        // The NOC log beside the sticky notes; the reload goes out once the
        // panel is arranged, since it chooses its log by NOC mode.
        {4,
         {"RTBNOC", "RTBC2", "SV1", "InText", "Command22", "PB2", "Frame2", "Check2", "VoiceChatREQ_Button",
          "SitBrd_Button"},
         true,
         {"REQNOC after"},
         nocReload,
         u"Request Voice Chat"_s},
        // ADMIN reloads before it arranges the panel.
        {3, {"RTBC1", "RTBC2", "Frame2", "VoiceChatREQ_Button"}, false, {"REQADCOM before"}, adminReload,
         u"QEV to QEV Voice Chat"_s},
        {2, {"RTB2", "Frame1"}, false, {"REQNPP before"}, {}, {}},
        {5,
         {"LV1", "Frame7"},
         false,
         {"path /data/Qevarin/24-0117_Records.rmq", "records after", "probe after"},
         {},
         {}},
        {1, {"RTB1", "Frame1"}, false, {"REQLOG before"}, {}, {}},
        {4,
         {"RTBNOC", "RTBC2", "SV1", "InText", "Command22", "PB2", "Frame2", "Check2", "VoiceChatREQ_Button",
          "SitBrd_Button"},
         true,
         {"REQNOC after"},
         nocReload,
         u"Request Voice Chat"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.view);
        // Clearing first means each row compares only the requests made by its own click.
        calls.clear();
        click(button(row.view));
        EXPECT_EQ(shell().CurrentTab, row.view);
        EXPECT_EQ(shell().NOCMode, row.nocMode);
        EXPECT_EQ(visibleControls(), row.visible);
        // For example, view 5 must produce exactly three entries in order: the path, then the list
        // refresh and the probe, both after the panel is arranged.
        EXPECT_EQ(calls, row.calls);
        expectCurrent(buttons(), row.view);
        // The Command9 caption belongs only to the ADMIN and NOC views, so rows with an empty
        // caption skip the check.
        if (!row.reloadCaption.isEmpty())
            EXPECT_EQ(centre().Command9->text(), row.reloadCaption);
        if (!row.voiceChatCaption.isEmpty())
            EXPECT_EQ(centre().VoiceChatREQ_Button->text(), row.voiceChatCaption);
    }
    // No switch in the table may raise a message box.
    EXPECT_TRUE(boxes.shown.empty());
}

// Checks which search, highlight and refresh controls each view enables, and that a click ends a
// running search.
TEST_F(ViewSwitching, FindIsEnabledOnlyWhereItCanSearchAndEveryButtonStartsANewSearch)
{
    connectAt(3);
    buttons().setNocButtonShown(true);
    // view -> Find, the highlight buttons, Refresh Main Log, Refresh NPP Report
    const std::vector<std::tuple<int, bool, bool, bool, bool>> rows = {
        {2, true, false, false, true}, {3, true, false, false, false}, {4, true, false, false, false},
        {5, false, false, false, false}, {1, true, true, true, false}};
    for (const auto& [view, find, highlight, refreshLog, refreshNpp] : rows) {
        SCOPED_TRACE(view);
        // Set before every click so each row sees only the effect of its own switch.
        views->FindActive = true;
        click(button(view));
        EXPECT_EQ(right().Command4->isEnabled(), find);
        for (QWidget* w : {right().Command6, right().Command7, right().Command8})
            EXPECT_EQ(w->isEnabled(), highlight);
        // A refresh button counts only if it is both enabled and not hidden; in the table only
        // view 1 offers Command1 and only view 2 offers Command3.
        EXPECT_EQ(centre().Command1->isEnabled() && shown(centre().Command1), refreshLog);
        EXPECT_EQ(centre().Command3->isEnabled() && shown(centre().Command3), refreshNpp);
        // Records leaves a running search alone (Find is off there).
        EXPECT_EQ(views->FindActive, view == 5);
    }
}

// The NOC view moves the input box right and narrows it; the ADMIN view must undo both.
TEST_F(ViewSwitching, AdminAfterNocGivesTheInputBoxBackTheFullWidth)
{
    connectAt(4);
    buttons().setNocButtonShown(true);
    click(buttons().Command24);
    const QRect noc = centre().RTBC2->geometry();
    // The NOC layout puts the box px(4240) from the left and makes it px(4000) narrower than
    // RTBC1.
    EXPECT_EQ(noc.x(), px(4240));
    EXPECT_EQ(noc.width(), centre().RTBC1->width() - px(4000));

    click(buttons().Command13);
    EXPECT_FALSE(shell().NOCMode);
    const QRect admin = centre().RTBC2->geometry();
    EXPECT_EQ(admin.x(), px(240));
    // A tolerance of one pixel allows for rounding in the twip conversion.
    EXPECT_NEAR(admin.width() - noc.width(), px(4000), 1);
    EXPECT_EQ(centre().Command9->text(), u"Reload the Full ADMIN COMM Log File"_s);
    // The ADMIN switch also leaves keyboard focus in the input box.
    EXPECT_TRUE(centre().RTBC2->hasFocus());
}

// A view flagged red with news keeps the flag through other switches and loses it only once the
// user has visited it.
TEST_F(ViewSwitching, AViewWithNewsStaysRedUntilItIsChosen)
{
    connectAt(3);
    ViewButton* npp = buttons().Command12;
    // What the blink timer leaves on a view with unread news.
    npp->setBackColor(ViewButton::red());
    npp->setBold(true);

    // Main Log, ADMIN and Records are each chosen in turn; none of them may clear the NPP flag.
    for (ViewButton* other : {buttons().Command13, buttons().Command14, buttons().Command11}) {
        click(other);
        EXPECT_TRUE(npp->isRed());
        EXPECT_TRUE(npp->bold());
        EXPECT_EQ(npp->accessibleDescription(), u"New entries"_s);
    }
    // Choosing the view replaces red with the current-view green.
    click(npp);
    EXPECT_EQ(npp->backColor(), ViewButton::green());
    // Leaving it afterwards clears the colour to an invalid QColor and drops bold, so the news is
    // not flagged again.
    click(buttons().Command11);
    EXPECT_FALSE(npp->backColor().isValid());
    EXPECT_FALSE(npp->bold());
}

// While recordingOn reports true, the NOC view disables the voice chat button and the ADMIN view
// leaves it enabled.
TEST_F(ViewSwitching, OnlyTheNocViewFollowsARecordingInProgress)
{
    bool recording = true;
    views->hooks.recordingOn = [&] { return recording; };
    connectAt(4);
    buttons().setNocButtonShown(true);

    click(buttons().Command24);
    EXPECT_EQ(centre().VoiceChatREQ_Button->text(), u"Request Voice Chat"_s);
    EXPECT_FALSE(centre().VoiceChatREQ_Button->isEnabled());
    click(buttons().Command13);
    EXPECT_EQ(centre().VoiceChatREQ_Button->text(), u"QEV to QEV Voice Chat"_s);
    EXPECT_TRUE(centre().VoiceChatREQ_Button->isEnabled());
    // Once recording stops, a later NOC switch enables the button again.
    recording = false;
    click(buttons().Command24);
    EXPECT_TRUE(centre().VoiceChatREQ_Button->isEnabled());
}

// Access level 2 views without editing; levels 3 and 4 edit, which the Main Log shows through
// Command2 and the two menus.
TEST_F(ViewSwitching, TheMainLogOffersNotationsAndTeamMenusFromEditingAccessOn)
{
    for (const auto& [level, editing] : std::vector<std::pair<int, bool>>{{2, false}, {3, true}, {4, true}}) {
        SCOPED_TRACE(level);
        connectAt(level);
        // Switching away and back makes the Main Log arrangement run from a click at this level.
        click(buttons().Command12);
        click(buttons().Command11);
        EXPECT_TRUE(shown(centre().Command2));
        EXPECT_EQ(centre().Command2->isEnabled(), editing);
        EXPECT_EQ(menus().mnuTeamAtt->isEnabled(), editing);
        EXPECT_EQ(menus().mnuStamp->isEnabled(), editing);
        // Refreshing the log is offered at every level in the table.
        EXPECT_TRUE(centre().Command1->isEnabled());
    }
}

// The Records edit commands depend on both editing access and the recordsLocked hook.
TEST_F(ViewSwitching, TheRecordsViewOffersEditingOnlyWithEditingAccessAndNoLockElsewhere)
{
    bool locked = false;
    views->hooks.recordsLocked = [&] { return locked; };
    CentrePanel& c = centre();

    connectAt(2);
    click(buttons().Command14);
    EXPECT_FALSE(c.Command16->isEnabled());
    EXPECT_FALSE(c.Command17->isEnabled());

    // Raising the level without reconnecting; the popup entry is disabled first so the test sees
    // the view enable it.
    shell().AccessLevel = 3;
    c.mnuPopEdit->setEnabled(false);
    // Leaving and returning rearranges the Records view at the new level.
    click(buttons().Command11);
    click(buttons().Command14);
    EXPECT_TRUE(c.Command16->isEnabled());
    EXPECT_TRUE(c.Command17->isEnabled());
    EXPECT_TRUE(c.mnuPopEdit->isEnabled());
    EXPECT_TRUE(c.mnuPopRSR->isEnabled());

    // Another station takes the lock, which disables the commands; the view
    // leaves them so.
    locked = true;
    // Disabled here as the lock would leave them; the view must not enable them again while
    // recordsLocked reports true.
    c.Command16->setEnabled(false);
    c.Command17->setEnabled(false);
    click(buttons().Command11);
    click(buttons().Command14);
    EXPECT_FALSE(c.Command16->isEnabled());
    EXPECT_FALSE(c.Command17->isEnabled());
}

// Label9 and its timer are switched on before each click; only the NPP view, number 2, keeps them
// on.
TEST_F(ViewSwitching, OnlyTheNppViewKeepsTheNppUpdatedNotice)
{
    connectAt(4);
    buttons().setNocButtonShown(true);
    for (int view : {2, 1, 3, 4, 5}) {
        SCOPED_TRACE(view);
        centre().Label9->show();
        views->Lab9TIM.setEnabled(true);
        click(button(view));
        EXPECT_EQ(shown(centre().Label9), view == 2);
        EXPECT_EQ(views->Lab9TIM.enabled(), view == 2);
    }
}

// Each row sets one condition that must make the listed buttons do nothing: no switch and no
// request.
TEST_F(ViewSwitching, ButtonsDoNothingWithoutViewAccessWhileDataLoadsOrWhileATransferArrives)
{
    bool loading = false;
    bool editCheck = false;
    views->hooks.dataLoadRunning = [&] { return loading; };
    views->hooks.recordsEditCheckRunning = [&] { return editCheck; };

    struct Row {
        const char* what;
        int level;
        bool loading, watched, editCheck;
        std::vector<int> views; // buttons that must do nothing
    };
    // The records edit check blocks only the Records button; the other conditions block all five.
    const std::vector<Row> rows = {
        {"no access", 1, false, false, false, {1, 2, 3, 4, 5}},
        {"not connected", 0, false, false, false, {1, 2, 3, 4, 5}},
        {"data load", 3, true, false, false, {1, 2, 3, 4, 5}},
        {"transfer arriving", 3, false, true, false, {1, 2, 3, 4, 5}},
        {"records edit check", 3, false, false, true, {5}},
    };
    connectAt(3);
    buttons().setNocButtonShown(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Level 1 is view refused, and level 0 stands in the "not connected" row.
        shell().AccessLevel = row.level;
        loading = row.loading;
        // A transfer arriving under its stall watchdog.
        state().DatREC = row.watched;
        // A running SensingTIM marks a transfer whose watchdog is still watching it.
        protocol->receiver.SensingTIM.setEnabled(row.watched);
        editCheck = row.editCheck;
        for (int view : row.views) {
            SCOPED_TRACE(view);
            // The tab starts on a different view so a switch that wrongly happened would show up:
            // view 1 starts from 2, every other view from 1.
            shell().CurrentTab = view == 1 ? 2 : 1;
            calls.clear();
            click(button(view));
            EXPECT_NE(shell().CurrentTab, view);
            EXPECT_TRUE(calls.empty());
        }
        // A transfer under a running watchdog is left alone, unlike the stalled one in the next
        // test.
        EXPECT_EQ(state().DatREC, row.watched);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// A stalled transfer, one whose watchdog has stopped, is discarded by the switch, and the switch
// then goes ahead normally.
TEST_F(ViewSwitching, ATransferWhoseWatchdogGaveUpIsDroppedAndTheSwitchGoesOn)
{
    connectAt(3);
    // A transfer that announced itself and brought one piece, then stalled.
    const QByteArray start = "STARTDAT0520000{\\rtf1 part of a log";
    // Feeding these bytes to dataArrival starts a transfer and shows the progress bar, which the
    // asserts below confirm.
    protocol->receiver.dataArrival(start, start.size());
    ASSERT_TRUE(state().DatREC);
    ASSERT_TRUE(shown(buttons().PB1));
    // A stopped watchdog marks the transfer as given up.
    protocol->receiver.SensingTIM.setEnabled(false);
    // Set so the test can see that the switch clears it.
    state().ReqPending = true;

    // Clicking NPP resets the progress bar and the receiver counters, then switches and requests
    // the NPP report.
    click(buttons().Command12);
    EXPECT_FALSE(state().DatREC);
    EXPECT_FALSE(state().ReqPending);
    EXPECT_EQ(buttons().PB1->value(), 0);
    EXPECT_FALSE(shown(buttons().PB1));
    EXPECT_EQ(protocol->receiver.ChunkIndex(), 0);
    EXPECT_EQ(protocol->receiver.RecvBytes(), 0);
    EXPECT_EQ(shell().CurrentTab, 2);
    EXPECT_EQ(calls, std::vector<std::string>{"REQNPP before"});
}

// When the socket is down, a click shows one No Connection box, updates status panel 6, clears
// IsConnected and keeps the current view.
TEST_F(ViewSwitching, WithoutAConnectionAButtonSaysSoAndTheViewStays)
{
    connectAt(3);
    click(buttons().Command13);
    // The socket is aborted, but IsConnected is set back to true before each click, so the button
    // finds the flag and the socket out of step.
    dropConnection();
    // View 3 is the current view, so even clicking the current view's own button must give the
    // warning.
    for (int view : {1, 2, 5, 3}) {
        SCOPED_TRACE(view);
        boxes.shown.clear();
        calls.clear();
        client->shell.IsConnected = true;
        click(button(view));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"No Connection"_s);
        EXPECT_EQ(boxes.shown[0].text, u"You are not connected to the VORN Tessivane Server."_s);
        EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Exclamation);
        EXPECT_EQ(client->Main().StBar1->panelText(6), u"No Connection"_s);
        EXPECT_FALSE(shell().IsConnected);
        // View 3 stays current from the ADMIN click made before the drop.
        EXPECT_EQ(shell().CurrentTab, 3);
        EXPECT_TRUE(shown(centre().RTBC1));
        EXPECT_TRUE(calls.empty());
    }
}

// ShowCurrentView arranges the panel only after a connection with at least view access, whatever
// CurrentTab says.
TEST_F(ViewSwitching, ThePanelIsArrangedOnlyOnceTheStationHasConnectedWithAccess)
{
    // Before any connection: the start state stays.
    views->startState('C');
    shell().CurrentTab = 3;
    // With no connection yet, the start state from startState('C') stays even though CurrentTab is
    // 3.
    views->ShowCurrentView();
    EXPECT_TRUE(shown(centre().RTB1));
    EXPECT_FALSE(shown(centre().RTBC1));

    // Connected but refused.
    connectAt(1);
    // At level 1 RTBC1 stays hidden and the Main Log button keeps the green.
    views->ShowCurrentView();
    EXPECT_FALSE(shown(centre().RTBC1));
    EXPECT_EQ(buttons().Command11->backColor(), ViewButton::green());

    // Raising the level to 2 lets the same call arrange the ADMIN view for tab 3.
    shell().AccessLevel = 2;
    views->ShowCurrentView();
    EXPECT_TRUE(shown(centre().RTBC1));
    EXPECT_EQ(buttons().Command13->backColor(), ViewButton::green());
}

// After the link is lost, the NOC view is arranged without NOC mode: its extra controls go, while
// its log boxes and button highlight stay.
TEST_F(ViewSwitching, AfterTheLinkIsLostTheNocViewIsArrangedWithoutNocMode)
{
    connectAt(4);
    buttons().setNocButtonShown(true);
    click(buttons().Command24);
    ASSERT_TRUE(shell().NOCMode);

    // What the link watchdog leaves behind.
    dropConnection();
    // These steps copy what the link watchdog does; Command1 is enabled so the test can see that
    // ShowCurrentView leaves it alone.
    views->DisableCTLS();
    shell().IsConnected = false;
    shell().NOCMode = false;
    centre().Command1->setEnabled(true);
    views->ShowCurrentView();

    // Each of these controls belongs only to NOC mode or to the Records view, so every one must be
    // hidden here.
    for (QWidget* w : {static_cast<QWidget*>(centre().SV1), static_cast<QWidget*>(centre().InText),
                       static_cast<QWidget*>(centre().Command22), static_cast<QWidget*>(centre().PB2),
                       static_cast<QWidget*>(centre().VoiceChatREQ_Button),
                       static_cast<QWidget*>(centre().SitBrd_Button), static_cast<QWidget*>(centre().LV1)})
        EXPECT_FALSE(shown(w)) << w->objectName().toStdString();
    // The log boxes stay as they were; the strip and the button stay the NOC view's.
    EXPECT_TRUE(shown(centre().RTBNOC));
    EXPECT_TRUE(shown(centre().Frame2));
    EXPECT_EQ(buttons().Command24->backColor(), ViewButton::green());
    // The input box is back at its full width.
    EXPECT_EQ(centre().RTBC2->x(), px(240));
    // What needs the connection is not touched while it is down.
    EXPECT_TRUE(centre().Command1->isEnabled());
    EXPECT_FALSE(right().Command4->isEnabled());
}

// The records file is named after the case number's plain form, always in
// the station's own folder.
TEST_F(ViewSwitching, TheRecordsFileIsNamedAfterThePlainFormOfTheCaseNumber)
{
    shell().AppDataPath = u"/data/Qevarin"_s;
    connectAt(3);
    // In the expected names, a slash, a backslash, a colon and a newline each become an underscore
    // while dots and spaces stay; an empty case number gives an empty path.
    const std::vector<std::pair<QString, std::string>> rows = {
        {u"24-0117"_s, "path /data/Qevarin/24-0117_Records.rmq"},
        {u"CASE 7.1"_s, "path /data/Qevarin/CASE 7.1_Records.rmq"},
        {QString(), "path "},
        {u"2026/0042"_s, "path /data/Qevarin/2026_0042_Records.rmq"},
        {u"../../.ssh/x"_s, "path /data/Qevarin/.._.._.ssh_x_Records.rmq"},
        {u"a\\b"_s, "path /data/Qevarin/a_b_Records.rmq"},
        {u"C:x"_s, "path /data/Qevarin/C_x_Records.rmq"},
        {u".."_s, "path /data/Qevarin/.._Records.rmq"},
        {u"24\n17"_s, "path /data/Qevarin/24_17_Records.rmq"},
    };
    for (const auto& [caseNumber, expected] : rows) {
        SCOPED_TRACE(caseNumber.toStdString());
        shell().CaseNumber = caseNumber;
        // Clicking Main Log first makes every Records click a real switch.
        click(buttons().Command11);
        // Cleared after the Main Log click, so the first entry is the Records path.
        calls.clear();
        click(buttons().Command14);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), expected);
        // The view switches all the same.
        EXPECT_EQ(shell().CurrentTab, 5);
    }
}

// Exceptions from the reload and list hooks must not stop the ADMIN, NOC or Records switch.
TEST_F(ViewSwitching, AFailingRequestDoesNotStopTheAdminNocOrRecordsSwitch)
{
    views->hooks.reloadMessageLog = [] { throw std::runtime_error("socket gone"); };
    views->hooks.refreshRecordsList = [] { throw std::runtime_error("list busy"); };
    connectAt(4);
    buttons().setNocButtonShown(true);

    // The ADMIN switch still turns its button green and sets the reload caption although
    // reloadMessageLog throws.
    click(buttons().Command13);
    EXPECT_EQ(buttons().Command13->backColor(), ViewButton::green());
    EXPECT_EQ(centre().Command9->text(), u"Reload the Full ADMIN COMM Log File"_s);

    // The NOC reload throws too, yet its log box is still shown.
    click(buttons().Command24);
    EXPECT_TRUE(shown(centre().RTBNOC));

    calls.clear();
    // refreshRecordsList throws here, but the list view is still shown.
    click(buttons().Command14);
    EXPECT_TRUE(shown(centre().LV1));
    // The edit status probe still starts after the failed refresh.
    EXPECT_EQ(calls.back(), "probe after");
}
