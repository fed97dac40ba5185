/*
 * Starts a client with its ServerProtocol and MainViews attached and checks the state start-up
 * leaves before any connection. The Main Log is the current view, highlighted green and bold, and
 * NOC mode is off. Every view button, every control that needs the server, the recordings and the
 * player are disabled. Only RTB1 of the log boxes is visible, the NOC button and progress bar are
 * hidden, and no message box has appeared.
 */
#include "shell/ClientFixture.h"

#include "protocol/ServerProtocol.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

class ViewsStartState : public ClientFixture {};

} // namespace

TEST_F(ViewsStartState, StartUpLeavesTheMainLogViewWithEverythingThatNeedsTheServerOff)
{
    // The protocol and views are built before start() so that they are present for the whole
    // start-up.
    ServerProtocol protocol(*client);
    MainViews views(*client, protocol);
    // The splash must be dismissed, or start() would not return.
    clickSplashAway();
    ASSERT_TRUE(client->start());

    const ShellState& s = client->shell;
    EXPECT_EQ(s.CurrentTab, 1);
    EXPECT_FALSE(s.NOCMode);

    ViewButtons& b = views.buttons;
    // Even the Main Log button, which is current, stays disabled until the station connects.
    for (ViewButton* button : {b.Command11, b.Command12, b.Command13, b.Command24, b.Command14})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(b.Command11->backColor(), ViewButton::green());
    EXPECT_TRUE(b.Command11->bold());
    EXPECT_FALSE(b.Command12->bold());
    EXPECT_FALSE(b.Command13->bold());
    EXPECT_TRUE(b.Command24->isHidden());
    EXPECT_EQ(b.Command13->width(), px(1815));
    EXPECT_TRUE(b.PB1->isHidden());

    CentrePanel& c = views.centre;
    EXPECT_TRUE(c.RTB1->isVisible());
    // The other log boxes, the NOC strip, the input box and the NPP notice all stay hidden until a
    // view is arranged.
    for (QWidget* w : {static_cast<QWidget*>(c.RTB2), static_cast<QWidget*>(c.RTBC1),
                       static_cast<QWidget*>(c.RTBNOC), static_cast<QWidget*>(c.RTBC2),
                       static_cast<QWidget*>(c.Frame2), static_cast<QWidget*>(c.Label9)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_TRUE(c.Check1->isChecked());

    // The set that needs the server is off; so are the recordings and the player.
    for (QWidget* w : {static_cast<QWidget*>(c.Command1), static_cast<QWidget*>(c.Command2),
                       static_cast<QWidget*>(c.Command10), static_cast<QWidget*>(c.Command16),
                       static_cast<QWidget*>(views.right.Command4), static_cast<QWidget*>(views.right.Text1),
                       static_cast<QWidget*>(views.right.LV), static_cast<QWidget*>(views.player.Frame3)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(c.RTBC2->isReadOnly());
    EXPECT_FALSE(views.right.Frame4->isVisible());
    EXPECT_FALSE(client->Main().menus.mnuAttach->isEnabled());
    EXPECT_TRUE(boxes.shown.empty());
}
