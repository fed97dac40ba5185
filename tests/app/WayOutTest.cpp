// The way out closes the windows of the composed station, the locator tool
// among them, even while one of them is open.
#include "app/StartedStation.h"

#include "shell/UDPloc.h"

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

} // namespace
} // namespace qev
