/*
 * These tests check which controls the views' EnableCTLS and DisableCTLS switch on and off: a
 * fixed set of buttons, menu items, the message box RTBC2 and the recordings list LV. The fixture
 * reads every control's state by name and can force them all into one state, so each check begins
 * from a known state rather than one left by earlier calls. The shell's AccessLevel decides
 * whether EnableCTLS turns on the editing-only items. A record-lock hook can keep the record
 * commands off, but it never turns off ones already on. The last test drops the link and expects
 * the watchdog to disable the set.
 */
#include "ViewsFixture.h"

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

class ControlEnabling : public ViewsFixture {
protected:
    // Every control of the set, by name, with whether it is enabled now.
    std::vector<std::pair<std::string, bool>> states()
    {
        CentrePanel& c = centre();
        RightColumn& r = right();
        MainMenus& m = menus();
        // RTBC2 is reported as not read-only, so true means usable for every entry in the list.
        return {{"Command1", c.Command1->isEnabled()},
                {"Command2", c.Command2->isEnabled()},
                {"mnuTeamAtt", m.mnuTeamAtt->isEnabled()},
                {"mnuStamp", m.mnuStamp->isEnabled()},
                {"mnuAttach", m.mnuAttach->isEnabled()},
                {"Text1", r.Text1->isEnabled()},
                {"Command3", c.Command3->isEnabled()},
                {"Command4", r.Command4->isEnabled()},
                {"Text_Button", r.Text_Button->isEnabled()},
                {"IntULbtn", r.IntULbtn->isEnabled()},
                {"Command6", r.Command6->isEnabled()},
                {"Command7", r.Command7->isEnabled()},
                {"Command8", r.Command8->isEnabled()},
                {"Command9", c.Command9->isEnabled()},
                {"Command10", c.Command10->isEnabled()},
                {"Command17", c.Command17->isEnabled()},
                {"Command16", c.Command16->isEnabled()},
                {"Command18", c.Command18->isEnabled()},
                {"Command20", c.Command20->isEnabled()},
                {"RTBC2 editable", !c.RTBC2->isReadOnly()},
                {"LV", r.LV->isEnabled()}};
    }

    // Puts every control of the set (and only those: their frames stay as
    // they are) into one state.
    void setAll(bool enabled)
    {
        CentrePanel& c = centre();
        RightColumn& r = right();
        for (QWidget* w : std::initializer_list<QWidget*>{c.Command1, c.Command2, r.Text1, c.Command3, r.Command4,
                                                          r.Text_Button, r.IntULbtn, r.Command6, r.Command7,
                                                          r.Command8, c.Command9, c.Command10, c.Command17,
                                                          c.Command16, c.Command18, c.Command20, r.LV})
            w->setEnabled(enabled);
        for (QAction* a : {menus().mnuTeamAtt, menus().mnuStamp, menus().mnuAttach})
            a->setEnabled(enabled);
        // The message box is locked rather than disabled, so it keeps its text and only refuses
        // typing.
        c.RTBC2->setLocked(!enabled);
    }
};

} // namespace

TEST_F(ControlEnabling, EnableAndDisableSwitchTheSetByAccessLevel)
{
    // The notation and team items need editing access; disabling leaves the
    // "Attachments" menu and the recordings list to its callers.
    const std::vector<std::string> editingOnly = {"Command2", "mnuTeamAtt", "mnuStamp"};
    // DisableCTLS leaves these two as it found them, so they are expected on only when they
    // started on.
    const std::vector<std::string> leftByDisable = {"mnuAttach", "LV"};
    const auto contains = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };

    for (int level : {2, 3, 4}) {
        SCOPED_TRACE(level);
        shell().AccessLevel = level;
        // Starting from all-off means every control found on afterwards was turned on by
        // EnableCTLS itself.
        setAll(false);
        views->EnableCTLS();
        // At level 2, Command2 is expected off and Command1 on; at levels 3 and 4 everything is
        // expected on.
        for (const auto& [name, enabled] : states())
            EXPECT_EQ(enabled, level >= 3 || !contains(editingOnly, name)) << name;
    }

    for (bool before : {true, false}) {
        SCOPED_TRACE(before);
        setAll(before);
        views->DisableCTLS();
        // With before true, only mnuAttach and LV stay on; with before false, every entry is off.
        for (const auto& [name, enabled] : states())
            EXPECT_EQ(enabled, contains(leftByDisable, name) && before) << name;
    }
}

TEST_F(ControlEnabling, EnablingLeavesTheRecordCommandsToAnotherStationsEditLock)
{
    bool locked = true;
    views->hooks.recordsLocked = [&] { return locked; };
    shell().AccessLevel = 3;
    // Disabling first makes EnableCTLS meet Command16 and Command17 off, so the lock hook decides
    // their state.
    views->DisableCTLS();
    views->EnableCTLS();
    EXPECT_FALSE(centre().Command16->isEnabled());
    EXPECT_FALSE(centre().Command17->isEnabled());
    // A lock taken after the commands were enabled does not disable them here.
    locked = false;
    views->EnableCTLS();
    locked = true;
    // The lock now reads true, but the commands are already on, so this call leaves them on.
    views->EnableCTLS();
    EXPECT_TRUE(centre().Command16->isEnabled());
    EXPECT_TRUE(centre().Command17->isEnabled());
}

TEST_F(ControlEnabling, ADisabledMessageBoxKeepsItsTextButTakesNoTyping)
{
    shell().AccessLevel = 3;
    views->EnableCTLS();
    RichTextBox* input = centre().RTBC2;
    input->setText(u"Perimeter is set\r\nTwo units north"_s);
    views->DisableCTLS();
    // With the caret at the end, typing would append to the text if the box still took input.
    input->setFocus();
    input->setSelStart(input->textLength());
    QTest::keyClicks(input, u"xyz"_s);
    EXPECT_EQ(input->text(), u"Perimeter is set\r\nTwo units north"_s);
    EXPECT_TRUE(input->isReadOnly());

    // Enabling again must remove the read-only lock, which the appended "!" then shows.
    views->EnableCTLS();
    input->setSelStart(input->textLength());
    QTest::keyClicks(input, u"!"_s);
    EXPECT_EQ(input->text(), u"Perimeter is set\r\nTwo units north!"_s);
}

TEST_F(ControlEnabling, TheLinkWatchdogDisablesTheSetAndTheRecordingsList)
{
    connectAt(3);
    buttons().setNocButtonShown(true);
    click(buttons().Command24);
    // Command10 is confirmed on before the drop, so finding it off afterwards is due to the lost
    // link.
    ASSERT_TRUE(centre().Command10->isEnabled());

    // The live stream box and its player are the composed station's
    // (JoinedStationTest's LinkEnds).
    client->StatusTIM.setEnabled(true);
    dropConnection();
    // The watchdog reacts on its own timer, so the test waits up to 10 s for its message box.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.shown.empty(); }, 10000));
    EXPECT_EQ(boxes.shown[0].text, u"Connection with HOST was lost!"_s);
    EXPECT_FALSE(centre().Command10->isEnabled());
    EXPECT_TRUE(centre().RTBC2->isReadOnly());
    EXPECT_FALSE(right().LV->isEnabled());
    EXPECT_FALSE(shell().NOCMode);
    EXPECT_EQ(shell().CurrentTab, 4);
}
