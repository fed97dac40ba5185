#include "protocol/JoinFixture.h"

#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"
#include "views/ViewsJoin.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTreeWidget>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// A real join against the fake server with the views attached: what the
// access answers and the server's later changes leave in the main window.
class ViewsJoin : public JoinFixture {
protected:
    std::unique_ptr<MainViews> views;

    void SetUp() override
    {
        JoinFixture::SetUp();
        views = std::make_unique<MainViews>(*client, *protocol);
        attachViewsToJoin(*views, join->hooks);
        // As start-up leaves the views.
        for (char group : {'A', 'B', 'C', 'D'})
            views->startState(group);
        views->DisableCTLS();
        client->Main().show();
    }

    void TearDown() override
    {
        views.reset();
        JoinFixture::TearDown();
    }

    static bool shown(const QWidget* w) { return !w->isHidden(); }
};

} // namespace

TEST_F(ViewsJoin, AccessAnswersAndNocChangesArrangeTheViews)
{
    FakeServer server;
    greetedAndRedirected(server)
        .send("PARTIAL")
        .expectMatch(kVersionGreetingPattern())
        .send("QEVVEROK")
        .expect("DATAREQ066");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    typeAndConnect(u"Dana"_s);
    openDialog();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_EQ(client->shell.AccessLevel, 2);

    ViewButtons& b = views->buttons;
    CentrePanel& c = views->centre;
    const MainMenus& m = client->Main().menus;
    // View only: the Main Log with what reading needs, nothing that writes.
    for (ViewButton* button : {b.Command11, b.Command12, b.Command13, b.Command14})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    EXPECT_FALSE(shown(b.Command24));
    EXPECT_EQ(b.Command11->backColor(), ViewButton::green());
    EXPECT_TRUE(shown(c.RTB1));
    EXPECT_TRUE(shown(c.Frame1));
    EXPECT_TRUE(c.Command1->isEnabled());
    EXPECT_FALSE(shown(c.Command3));
    EXPECT_FALSE(c.Command2->isEnabled());
    EXPECT_FALSE(m.mnuTeamAtt->isEnabled());
    EXPECT_FALSE(c.Command16->isEnabled());
    EXPECT_FALSE(c.Command17->isEnabled());
    EXPECT_TRUE(m.mnuAttach->isEnabled());
    EXPECT_TRUE(views->right.LV->isEnabled());
    EXPECT_TRUE(views->player.Frame3->isEnabled());
    EXPECT_TRUE(views->player.Check4->isEnabled());
    EXPECT_TRUE(c.Check3->isEnabled());
    EXPECT_FALSE(c.RTBC2->isReadOnly());

    // Editing granted.
    dispatch("PERMCHNG1");
    EXPECT_EQ(client->shell.AccessLevel, 3);
    EXPECT_TRUE(c.Command2->isEnabled());
    EXPECT_TRUE(m.mnuTeamAtt->isEnabled());
    EXPECT_TRUE(m.mnuStamp->isEnabled());
    EXPECT_TRUE(c.Command16->isEnabled());

    // The NOC view opened; the user goes there; the server closes it again
    // and the station is put on the ADMIN COMM view.
    dispatch("YESNOC");
    EXPECT_TRUE(shown(b.Command24));
    EXPECT_TRUE(b.Command24->isEnabled());
    EXPECT_EQ(b.Command13->width(), px(855));
    QTest::mouseClick(b.Command24, Qt::LeftButton);
    EXPECT_TRUE(client->shell.NOCMode);
    EXPECT_TRUE(shown(c.RTBNOC));

    dispatch("NONOC");
    EXPECT_FALSE(shown(b.Command24));
    EXPECT_EQ(b.Command13->width(), px(1815));
    EXPECT_FALSE(client->shell.NOCMode);
    EXPECT_EQ(client->shell.CurrentTab, 3);
    EXPECT_TRUE(shown(c.RTBC1));
    EXPECT_FALSE(shown(c.RTBNOC));
    EXPECT_EQ(c.RTBC2->x(), px(240));
    EXPECT_EQ(b.Command13->backColor(), ViewButton::green());

    // Refused: the set that needs the server goes off, the view stays.
    dispatch("PERMCHNG3");
    EXPECT_EQ(client->shell.AccessLevel, 1);
    EXPECT_FALSE(c.Command10->isEnabled());
    EXPECT_TRUE(c.RTBC2->isReadOnly());
    EXPECT_FALSE(views->right.LV->isEnabled());
    EXPECT_FALSE(c.Command16->isEnabled());
    EXPECT_EQ(client->shell.CurrentTab, 3);
    QTest::mouseClick(b.Command11, Qt::LeftButton);
    EXPECT_EQ(client->shell.CurrentTab, 3);
}
