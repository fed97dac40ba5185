#include "FeatureFixture.h"

#include <QElapsedTimer>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

class UpdateNoticesTest : public FeatureFixture {
protected:
    struct Blink {
        const char* name;
        int view;
        void (UpdateNotices::*start)();
        void (UpdateNotices::*tick)();
        VbTimer UpdateNotices::*timer;
    };

    static constexpr Blink blinks[] = {
        {"ADMIN", 3, &UpdateNotices::blinkAdminButton, &UpdateNotices::TabTimer_Timer, &UpdateNotices::TabTimer},
        {"NPP Report", 2, &UpdateNotices::blinkNppButton, &UpdateNotices::TabNPPtim_Timer, &UpdateNotices::TabNPPtim},
        {"NOC", 4, &UpdateNotices::blinkNocButton, &UpdateNotices::NOCtabTIM_Timer, &UpdateNotices::NOCtabTIM},
    };

    // Ticks until the blink stops (at most `limit` ticks) and gives the colour
    // of the button after each tick: 'R' red, '-' the button face.
    std::string runBlink(const Blink& b, int limit = 20)
    {
        std::string colours;
        VbTimer& timer = (*notices).*b.timer;
        ViewButton* button = buttons().forView(b.view);
        for (int i = 0; i < limit && timer.enabled(); ++i) {
            ((*notices).*b.tick)();
            colours += button->isRed() ? 'R' : (button->backColor().isValid() ? '?' : '-');
        }
        return colours;
    }

    void SetUp() override
    {
        FeatureFixture::SetUp();
        buttons().setNocButtonShown(true);
        standAt(4, 1);
    }
};

// A blink toggles the button 13 times and leaves it red and bold.
TEST_F(UpdateNoticesTest, ABlinkTogglesThirteenTimesAndEndsRed)
{
    for (const Blink& b : blinks) {
        SCOPED_TRACE(b.name);
        ((*notices).*b.start)();
        const std::string colours = runBlink(b);
        EXPECT_EQ(colours, "R-R-R-R-R-R-R");
        ViewButton* button = buttons().forView(b.view);
        EXPECT_FALSE(((*notices).*b.timer).enabled());
        EXPECT_TRUE(button->isRed());
        EXPECT_TRUE(button->bold());
        EXPECT_EQ(button->accessibleDescription(), u"New entries"_s);
        // Showing another view leaves the red button as it is.
        views->ClearThemUp();
        EXPECT_TRUE(button->isRed());
        EXPECT_TRUE(button->bold());
    }
}

// Opening the view in the middle of a blink stops it and paints the button
// green. The ADMIN and NPP counters keep their count, so their next blink is
// shorter; the NOC blink starts from 0 each time.
TEST_F(UpdateNoticesTest, OpeningTheViewStopsTheBlinkAndOnlyTheNocCounterStartsAgain)
{
    for (const Blink& b : blinks) {
        SCOPED_TRACE(b.name);
        VbTimer& timer = (*notices).*b.timer;
        ViewButton* button = buttons().forView(b.view);
        ((*notices).*b.start)();
        EXPECT_EQ(runBlink(b, 6), "R-R-R-");

        client->shell.CurrentTab = b.view;
        client->shell.NOCMode = b.view == 4;
        ((*notices).*b.tick)();
        EXPECT_FALSE(timer.enabled());
        EXPECT_EQ(button->backColor(), ViewButton::green());
        EXPECT_TRUE(button->bold());

        client->shell.CurrentTab = 1;
        client->shell.NOCMode = false;
        views->ShowCurrentView();
        ((*notices).*b.start)();
        const std::string next = runBlink(b);
        EXPECT_EQ(next, b.view == 4 ? "R-R-R-R-R-R-R" : "R-R-R-R");
        EXPECT_TRUE(button->isRed());
    }
}

// Three updates in a row give one blink: starting a running blink neither
// restarts nor lengthens it.
TEST_F(UpdateNoticesTest, UpdatesInQuickSuccessionGiveOneBlinkOfThirteenTicks)
{
    client->shell.AccessLevel = 2;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        dispatch("ADDUP{\\rtf1 Entry " + QByteArray::number(i) + "\\par }");
    int ticks = 0;
    QObject::connect(&notices->TabTimer, &VbTimer::fired, [&ticks] { ++ticks; });
    ASSERT_TRUE(QTest::qWaitFor([this] { return !notices->TabTimer.enabled(); }, 10000));
    EXPECT_EQ(ticks, 13);
    EXPECT_TRUE(buttons().Command13->isRed());
    EXPECT_GE(clock.elapsed(), 13 * 250 - 100);
    EXPECT_EQ(notices->TabTimerCount, 0);
}

// "NPP Updated" blinks for eight ticks, stays up for one long tick, then goes.
TEST_F(UpdateNoticesTest, NppUpdatedBlinksEightTimesThenStaysUpAMoment)
{
    QLabel* label = centre().Label9;
    VbTimer& timer = views->Lab9TIM;
    timer.setInterval(1200); // as a finished run leaves it
    notices->showNppUpdated();
    EXPECT_EQ(timer.interval(), 100);
    EXPECT_FALSE(label->isHidden());
    // The real timer must not tick in between.
    timer.setInterval(0);

    std::string shown;
    for (int i = 0; i < 8; ++i) {
        notices->Lab9TIM_Timer();
        shown += label->isHidden() ? '.' : 'S';
    }
    EXPECT_EQ(shown, ".S.S.S.S");
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(timer.interval(), 1200);
    EXPECT_EQ(notices->Lab9Count, 8);

    notices->Lab9TIM_Timer();
    EXPECT_TRUE(label->isHidden());
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(notices->Lab9Count, 0);
}

TEST_F(UpdateNoticesTest, NppUpdatedDisappearsTwoSecondsAfterItIsShown)
{
    QLabel* label = centre().Label9;
    QElapsedTimer clock;
    clock.start();
    notices->showNppUpdated();
    // Blinks, then a longer last step, on its timer: a busy machine runs
    // them late, never early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !views->Lab9TIM.enabled(); }, 20000));
    EXPECT_TRUE(label->isHidden());
    EXPECT_GE(clock.elapsed(), 1900);
}

// The bar counts up to 10 in ten ticks and is emptied on the eleventh, which
// also gives the pointer back and, after text sent from the ADMIN COMM log's
// selection, drops that selection.
TEST_F(UpdateNoticesTest, SendAnimationFillsTheBarThenEmptiesIt)
{
    for (const bool deselect : {false, true}) {
        SCOPED_TRACE(deselect);
        RichTextBox* log = centre().RTBC1;
        log->setText(u"Negotiator to TAC\r\nhold position"_s);
        log->select(3, 10);
        client->Main().setCursor(Qt::WaitCursor);
        notices->startSendAnimation(deselect);
        ASSERT_TRUE(notices->SendPBtim.enabled());
        EXPECT_EQ(notices->SendPBtim.interval(), 25);
        notices->SendPBtim.setInterval(0);

        std::vector<int> values;
        for (int i = 0; i < 11; ++i) {
            notices->SendPBtim_Timer();
            values.push_back(centre().PB2->value());
        }
        EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
        EXPECT_FALSE(notices->SendPBtim.enabled());
        EXPECT_EQ(client->Main().cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(log->selLength(), deselect ? 0 : 10);
        EXPECT_FALSE(notices->DeselectAfterSend);
        notices->SendPBtim.setInterval(25);
    }
}

TEST_F(UpdateNoticesTest, SendAnimationRunsItsCourseInRealTime)
{
    notices->startSendAnimation(false);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !notices->SendPBtim.enabled(); }, 10000));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(centre().PB2->value(), 0);
}

// The "Text Conversations" button blinks seven ticks and is left lit.
TEST_F(UpdateNoticesTest, TextConversationsButtonBlinksAndStaysLit)
{
    VbTimer& timer = client->TF().TxtButtonTIM;
    timer.setEnabled(true);
    timer.setInterval(0);
    std::string lit;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(timer.enabled());
        notices->TxtButtonTIM_Timer();
        lit += notices->textButtonLit() ? 'L' : '-';
    }
    EXPECT_EQ(lit, "L-L-L-L");
    EXPECT_FALSE(timer.enabled());
    EXPECT_TRUE(right().Text_Button->styleSheet().contains(UpdateNotices::textButtonColor().name()));
    timer.setInterval(150);
}

} // namespace
