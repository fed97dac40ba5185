// The way out closes the windows of the composed station, the locator tool
// and the modal notation report among them, even while one of them is open.
#include "app/StartedStation.h"

#include "notations/NoteRepGenFORM.h"
#include "shell/UDPloc.h"

#include <QTimer>

namespace qev {
namespace {

class WayOut : public test::StartedStation {};

TEST_F(WayOut, ClosesTheLocatorToolWindow)
{
    ASSERT_TRUE(start(*station));
    bool wasOpen = false;
    whenShown([this] { return s().locatorTool.window(); }, [&] {
        wasOpen = true;
        s().client.mnuExit_Click();
    });
    // Returns once the window has closed.
    s().locatorTool.mnuUDP_Click();

    EXPECT_TRUE(wasOpen);
    EXPECT_TRUE(s().client.hasEnded());
    EXPECT_EQ(s().locatorTool.window(), nullptr);
    // Nothing goes on searching for the server after the way out.
    EXPECT_FALSE(s().client.UPDTIM1.enabled());
}

TEST_F(WayOut, ClosesTheNotationReport)
{
    ASSERT_TRUE(start(*station));
    bool wasOpen = false;
    whenShown([this] { return s().reports.notationReport(); }, [&] {
        wasOpen = true;
        s().client.mnuExit_Click();
        // A report the way out left open would hold the test here for good.
        QTimer::singleShot(10000, &s().client, [this] {
            if (NoteRepGenFORM* left = s().reports.notationReport()) {
                ADD_FAILURE() << "the way out left the notation report open";
                left->close();
            }
        });
    });
    // The report is modal: this returns once it has closed.
    s().reports.mnuNe_Click();

    EXPECT_TRUE(wasOpen);
    EXPECT_TRUE(s().client.hasEnded());
    EXPECT_EQ(s().reports.notationReport(), nullptr);
}

} // namespace
} // namespace qev
