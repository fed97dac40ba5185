// A box is a wait: the server's messages run while it is open. Through the
// station main() builds, joined to the demo event, the server changes the
// station's access or refuses it while a box of the station is open; the
// station ends as the server last asked.
#include "app/DemoJoinedStation.h"

#include "records/AddPersonRoad.h"
#include "records/PersonRecords.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "views/CentrePanel.h"

#include <QAction>
#include <QPushButton>

#include <algorithm>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

class ServerOrdersUnderBoxes : public test::DemoJoinedStation {};

// The operator corrects a change while its box is still open. Every level
// of the pair runs whole, in the order sent, each with its box; the station
// ends at the second, with that level's controls, in the Records view and in
// the Main Log view alike, and "Add New" sends nothing where that level may
// not add.
TEST_F(ServerOrdersUnderBoxes, TheLastAccessLevelSentHolds)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    const struct Row {
        QByteArray first, second;
        int level;
        const char* panel3;
        const char* panel6;
        bool nocShown;
        // A grant that follows a denial resumes the event load.
        bool loadResumed;
    } rows[] = {
        {"PERMCHNG1", "PERMCHNG2", 2, "View Only", "Connected", false, false},
        {"PERMCHNG1", "PERMCHNG3", 1, "Access Denied", "Dead Connect", false, false},
        {"PERMCHNG2", "PERMCHNG1", 3, "Editing Permissions", "Connected", false, false},
        {"PERMCHNG7", "PERMCHNG2", 2, "View Only", "Connected", false, false},
        {"DENIED", "PERMCHNG1", 3, "Editing Permissions", "Connected", false, true},
        {"PERMCHNG1", "YESNOC", 3, "Full Permissions", "Connected", true, false},
    };
    CentrePanel& c = s().views.centre;
    const MainMenus& menus = s().client.Main().menus;
    const qsizetype tableStart = received().size();

    for (QPushButton* view : {s().views.buttons.Command14, s().views.buttons.Command11}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(view->text().toStdString() + ": " + row.first.toStdString() + ", then "
                         + row.second.toStdString() + " under its box");
            ASSERT_NO_FATAL_FAILURE(editingAccess());
            view->click();
            const int before = accessBoxes();
            bool underBox = false;
            boxes().whileOpen = [&, armed = true](const BoxRequest& b) mutable {
                if (b.title != u"Access Info"_s || !armed)
                    return;
                armed = false;
                // "ComGud" after the change shows when the station has read it.
                s().protocol.state.CommIsGood = false;
                server.sendTo(link, row.second);
                server.sendTo(link, "ComGud");
                underBox = waitUntil([&] { return s().protocol.state.CommIsGood; }, 10000);
            };
            server.sendTo(link, row.first);
            ASSERT_TRUE(waitUntil([&] { return underBox; }, 10000));
            boxes().whileOpen = nullptr;

            const int boxesShown = row.second.startsWith("PERMCHNG") ? 2 : 1;
            EXPECT_TRUE(waitUntil(
                [&] { return accessBoxes() == before + boxesShown && panel(3) == QLatin1String(row.panel3); }, 10000))
                << panel(3).toStdString();
            EXPECT_EQ(panel(6), QLatin1String(row.panel6));
            EXPECT_EQ(s().client.shell.AccessLevel, row.level);
            const bool editing = row.level >= 3;
            EXPECT_EQ(c.Command16->isEnabled(), editing) << "Add New";
            EXPECT_EQ(c.Command17->isEnabled(), editing) << "Edit Selected";
            // The Records view keeps the log commands off whatever the level.
            if (view == s().views.buttons.Command11)
                EXPECT_EQ(c.Command2->isEnabled(), editing) << "Add Notation";
            EXPECT_EQ(menus.mnuTeamAtt->isEnabled(), editing);
            EXPECT_EQ(menus.mnuStamp->isEnabled(), editing);
            EXPECT_EQ(menus.mnuSave->isEnabled(), row.level >= 2);
            EXPECT_EQ(s().views.buttons.Command24->isVisible(), row.nocShown) << "NOC view button";
            EXPECT_EQ(s().load.running(), row.loadResumed);
            if (!editing) {
                c.Command16->click();
                EXPECT_TRUE(s().records.handOver.RecOpenMode.isEmpty()) << "Add New went ahead";
                // Keeps a road that went ahead from opening windows of its own.
                if (GetREC* banner = s().records.road.banner()) {
                    banner->PauseTIM.setEnabled(false);
                    banner->hide();
                }
            }
        }
    }

    // A message the station sends now comes after anything "Add New" sent.
    const qsizetype asked = received().count("REQREC");
    s().views.buttons.Command14->click();
    ASSERT_TRUE(waitUntil([&] { return received().count("REQREC") > asked; }, 10000));
    EXPECT_FALSE(received().mid(tableStart).contains("NOEDIT"));
}

// Level words joined with live messages in one read act in the order they
// came: full access lets the server's messages run while it asks for the
// repeater, and the unlock behind a later "PARTIAL" acts at the view-only
// level, turning on no record command, though full access is still being
// applied; the station ends at the last level sent.
TEST_F(ServerOrdersUnderBoxes, LevelWordsActInTheOrderTheyCame)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    CentrePanel& c = s().views.centre;
    const QByteArray entry = "LGUP{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 in order\\par}";
    const QByteArrayList messages{"FULL", entry, "FULL7", entry, "PARTIAL", "OKEALL"};
    // However the server's writes are joined or cut.
    for (const bool oneWrite : {true, false}) {
        SCOPED_TRACE(oneWrite ? "in one write" : "each message its own write");
        ASSERT_NO_FATAL_FAILURE(editingAccess());
        s().protocol.state.CommIsGood = false;
        server.sendTo(link, "NEALL");
        server.sendTo(link, "ComGud");
        ASSERT_TRUE(waitUntil([&] { return s().protocol.state.CommIsGood; }, 10000));
        const bool viewRecord = c.mnuPopRSR->isEnabled();
        s().protocol.state.CommIsGood = false;
        if (oneWrite)
            server.sendTo(link, messages.join());
        else
            for (const QByteArray& message : messages)
                server.sendTo(link, message);
        server.sendTo(link, "ComGud");
        ASSERT_TRUE(waitUntil([&] { return s().protocol.state.CommIsGood && panel(3) == u"View Only"_s; }, 10000))
            << panel(3).toStdString();
        EXPECT_EQ(s().client.shell.AccessLevel, 2);
        EXPECT_FALSE(c.Command17->isEnabled());
        EXPECT_FALSE(c.mnuPopEdit->isEnabled());
        EXPECT_EQ(c.mnuPopRSR->isEnabled(), viewRecord);
    }
}

// The operator refuses the station while the user is asked whether to exit.
// The refusal ends the client whatever the user answers, as it would have
// with no question open.
TEST_F(ServerOrdersUnderBoxes, ARefusalUnderTheExitQuestionEndsTheClient)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    boxes().shown.clear();
    boxes().defaultAnswer = BoxAnswer::No;
    bool refused = false;
    boxes().whileOpen = [&](const BoxRequest& b) {
        if (b.title != u"Disconnect from Server"_s)
            return;
        server.sendTo(link, "KILLDENIED");
        refused = waitUntil([&] { return boxShown(u"Connection Refused"_s); }, 10000);
    };
    s().client.Main().menus.mnuExit->trigger();

    EXPECT_TRUE(refused);
    EXPECT_TRUE(waitUntil([&] { return s().client.hasEnded(); }, 10000));
    QStringList titles;
    for (const BoxRequest& b : boxes().shown)
        titles << b.title;
    EXPECT_EQ(titles, (QStringList{u"Disconnect from Server"_s, u"Connection Refused"_s}));
    EXPECT_FALSE(s().client.Main().isVisible());
    EXPECT_EQ(s().client.WS1.state(), QAbstractSocket::UnconnectedState);
}

} // namespace
} // namespace qev
