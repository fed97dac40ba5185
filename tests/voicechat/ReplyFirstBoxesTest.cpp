/*
 * Checks that boxes shown during a client call are held, even across a nested call, until the
 * outermost call ends, and then open in order, while beeps go out at once; outside a call a box
 * opens immediately.
 */
#include "voicechat/ReplyFirstBoxes.h"

#include "platform/Wait.h"
#include "support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

TEST(ReplyFirstBoxes, ABoxDuringAClientCallOpensOnlyOnceTheCallHasBeenAnswered)
{
    test::RecordingMessageBoxes shown;
    ReplyFirstBoxes boxes(shown);
    const BoxRequest first{u"WAVE Error!"_s, u"Failed to Initialize Wave Out Device"_s, BoxIcon::Critical};
    const BoxRequest second{u"Hardware Error"_s, u"ERROR accessing input device: Code -2 - x"_s, BoxIcon::Critical};
    {
        ReplyFirstBoxes::CallScope call(boxes);
        // Inside a call, show answers Ok at once without waiting for the box.
        EXPECT_EQ(boxes.show(first), BoxAnswer::Ok);
        {
            ReplyFirstBoxes::CallScope nested(boxes); // a call taken while the first lets events run
            boxes.show(second);
        }
        doEvents();
        EXPECT_TRUE(shown.shown.empty()) << "the outer call has not been answered yet";
        boxes.beep();
        EXPECT_EQ(shown.beeps, 1);
    }
    EXPECT_TRUE(shown.shown.empty()) << "the answer goes out first";
    // The held boxes open only as events run, so the test waits up to ten seconds for both.
    ASSERT_TRUE(waitUntil([&] { return shown.shown.size() == 2; }, 10000));
    EXPECT_EQ(shown.shown[0], first);
    EXPECT_EQ(shown.shown[1], second);

    // Outside a call a box opens at once.
    boxes.show(first);
    EXPECT_EQ(shown.shown.size(), 3u);
}

} // namespace
} // namespace qev
