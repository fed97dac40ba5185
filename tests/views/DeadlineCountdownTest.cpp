#include "FeatureFixture.h"

#include "support/ShownText.h"

#include <QFontMetrics>
#include <QLabel>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

const QString kId = u"[0-9A-F]{3}"_s;

class DeadlineCountdownTest : public FeatureFixture {
protected:
    QLabel* CDown() { return buttons().CDown; }
    int pb1RoomTwips() { return twips(centre().Frame6->width()) - twips(buttons().PB1->width()); }
};

// The count runs down a second a tick; while connected the server is asked
// for its value when the seconds reach 40 and 20 and when a minute is taken,
// never when an hour is taken.
TEST_F(DeadlineCountdownTest, CountdownArithmeticAndItsRefreshRequests)
{
    struct Case {
        const char* start; // HHMMSS
        bool connected;
        int ticks;
        QString shown;
        int requests;
        bool running;
    };
    const Case cases[] = {
        {"000100", true, 1, u"00:00:59"_s, 1, true},
        {"000100", true, 20, u"00:00:40"_s, 2, true},
        {"000100", true, 40, u"00:00:20"_s, 3, true},
        {"000100", true, 60, u"00:00:00"_s, 3, false},
        {"010000", true, 1, u"00:59:59"_s, 0, true},
        {"000000", true, 1, u"00:00:00"_s, 0, false},
        {"000001", true, 1, u"00:00:00"_s, 0, false},
        {"020000", true, 3601, u"00:59:59"_s, 179, true},
        {"000100", false, 60, u"00:00:00"_s, 0, false},
        {"000041", false, 1, u"00:00:40"_s, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " x" + std::to_string(c.ticks) + (c.connected ? "" : " offline"));
        TearDown();
        SetUp();
        FakeServer server;
        server.script();
        if (c.connected)
            joinAt(server, 2);
        else
            standAt(2);
        // Ticks come from the test alone.
        deadline->CDT.setInterval(0);
        dispatch("CDTIME1" + QByteArray(c.start));
        ASSERT_TRUE(deadline->CDT.enabled());
        for (int i = 0; i < c.ticks && deadline->CDT.enabled(); ++i)
            deadline->CDT_Timer();

        EXPECT_EQ(CDown()->text(), c.shown);
        EXPECT_EQ(deadline->DeadlineActive, c.running);
        EXPECT_EQ(deadline->CDT.enabled(), c.running);
        EXPECT_FALSE(CDown()->isHidden());
        if (c.connected)
            EXPECT_TRUE(QTest::qWaitFor([&] { return received(server).count("DEADLINEUP") >= c.requests; }, 10000));
        QTest::qWait(50);
        EXPECT_EQ(c.connected ? received(server).count("DEADLINEUP") : 0, c.requests);
    }
}

TEST_F(DeadlineCountdownTest, ShowCountdownPadsToTwoDigitsAndKeepsLongerHours)
{
    deadline->DeadlineHours = 5;
    deadline->DeadlineMinutes = 7;
    deadline->DeadlineSeconds = 9;
    deadline->ShowCountdown();
    EXPECT_EQ(CDown()->text(), u"05:07:09"_s);
    deadline->DeadlineHours = 100;
    deadline->ShowCountdown();
    EXPECT_EQ(CDown()->text(), u"100:07:09"_s);
}

// The server's answers to the refresh requests set the count again, and a
// stopped deadline hides it.
TEST_F(DeadlineCountdownTest, TheServersAnswerCorrectsTheRunningCount)
{
    FakeServer server;
    server.script()
        .pause(300)
        .send("CDTIME1000042")
        .expectMatch(u"DEADLINEUP"_s + kId)
        .send("CDTIME1001500")
        .expectMatch(u"DEADLINEUP"_s + kId);
    joinAt(server, 2);
    deadline->CDT.setInterval(50);
    const int frame = twips(centre().Frame6->width());
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();

    // The second request came from taking a minute off the corrected count.
    deadline->CDT.setEnabled(false);
    EXPECT_EQ(deadline->DeadlineHours, 0);
    EXPECT_EQ(deadline->DeadlineMinutes, 14);
    EXPECT_TRUE(CDown()->text().startsWith(u"00:14:"_s)) << CDown()->text().toStdString();
    EXPECT_FALSE(CDown()->isHidden());
    EXPECT_NEAR(pb1RoomTwips(), 9140, 15);
    EXPECT_EQ(twips(centre().Frame6->width()), frame);

    deadline->CDT.setEnabled(true);
    dispatch("CDTIME0001500");
    EXPECT_FALSE(deadline->CDT.enabled());
    EXPECT_FALSE(deadline->DeadlineActive);
    EXPECT_TRUE(CDown()->isHidden());
    EXPECT_EQ(CDown()->text(), u"00:00:00"_s);
    EXPECT_NEAR(pb1RoomTwips(), 7680, 15);
}

// Only a whole time of digits is taken, also while an upload owns the socket.
TEST_F(DeadlineCountdownTest, OnlyAWellFormedTimeIsTaken)
{
    standAt(2);
    state().BigXfer = true;
    for (const QByteArray& bad : {QByteArray("CDTIME10102"), QByteArray("CDTIME1010203x"), QByteArray("CDTIME1ab0203")}) {
        SCOPED_TRACE(bad.toStdString());
        dispatch(bad);
        EXPECT_TRUE(CDown()->isHidden());
        EXPECT_FALSE(deadline->CDT.enabled());
    }
    deadline->CDT.setInterval(0);
    dispatch("CDTIME1010203");
    EXPECT_EQ(CDown()->text(), u"01:02:03"_s);
    EXPECT_TRUE(deadline->CDT.enabled());
}

// ---- proof of life -----------------------------------------------------------

class ProofOfLifeTest : public FeatureFixture {
protected:
    static int topOf(const QWidget* w) { return twips(w->y()); }
    static int bottomOf(const QWidget* w) { return twips(w->y() + w->height()); }
};

TEST_F(ProofOfLifeTest, TheFrameAppearsWithTheFirstRealStampAndStays)
{
    logToDesktop();
    views->startState('A');
    views->FixScreen();
    RightColumn& r = right();
    const int listBottom = bottomOf(r.LV);
    ASSERT_EQ(topOf(r.Frame5), 240);
    ASSERT_EQ(topOf(r.LV), 3600);
    // The new-upload notice rests on the list, 135 in and 480 down.
    const auto noticeAtRest = [&r] {
        EXPECT_EQ(topOf(r.Frame8), topOf(r.LV) + 480);
        EXPECT_EQ(twips(r.Frame8->x()), twips(r.LV->x()) + 135);
    };
    noticeAtRest();

    // The start-up answer without a stamp only marks the answer as arrived.
    dispatch("NPOLUPDATE(None)");
    EXPECT_TRUE(r.Frame4->isHidden());
    EXPECT_FALSE(r.POLVisible);
    EXPECT_EQ(topOf(r.Frame5), 240);
    EXPECT_EQ(topOf(r.LV), 3600);
    EXPECT_TRUE(state().LoadParms[2]);
    EXPECT_TRUE(logRecords().back().endsWith(" LoadParms(2) = True"));

    dispatch("SETNEWPOL12/14/2026 10:42 - Hostage spoke on the phone");
    EXPECT_FALSE(r.Frame4->isHidden());
    EXPECT_EQ(r.Label8->text(), u"12/14/2026 10:42 - Hostage spoke on the phone"_s);
    EXPECT_TRUE(r.POLVisible);
    EXPECT_EQ(topOf(r.Frame4), 240);
    EXPECT_EQ(r.Frame4->x(), r.Frame5->x());
    EXPECT_EQ(r.Frame4->width(), r.Frame5->width());
    EXPECT_EQ(topOf(r.Frame5), 840);
    EXPECT_EQ(topOf(r.Label1), 3840);
    EXPECT_EQ(topOf(r.LV), 4320);
    EXPECT_EQ(bottomOf(r.LV), listBottom);
    EXPECT_EQ(topOf(r.Text_Button), 840 + 2040);
    EXPECT_EQ(topOf(r.IntULbtn), 840 + 2640);
    noticeAtRest();

    // A later "none" leaves the last stamp on screen.
    dispatch("SETNEWPOL(None)");
    dispatch("NPOLUPDATE(None)");
    EXPECT_FALSE(r.Frame4->isHidden());
    EXPECT_EQ(r.Label8->text(), u"12/14/2026 10:42 - Hostage spoke on the phone"_s);
}

// The list is given its height from the window's, not from where it stood:
// a stamp that comes before any layout pass still ends the list at H - 2670.
TEST_F(ProofOfLifeTest, TheListEndsAtTheLayoutsBottomEvenBeforeAnyLayoutPass)
{
    RightColumn& r = right();
    r.LV->resize(r.LV->width(), px(1200));
    dispatch("SETNEWPOL12/14/2026 10:42");
    EXPECT_EQ(topOf(r.LV), 4320);
    EXPECT_NEAR(twips(r.LV->height()), views->outerH() - 6990, kTwipsPerPixel);
    EXPECT_NEAR(bottomOf(r.LV), views->outerH() - 2670, kTwipsPerPixel);
}

TEST_F(ProofOfLifeTest, TheStartUpAnswerWithAStampShowsIt)
{
    dispatch("NPOLUPDATE12/14/2026 09:15 - Voice heard in background");
    EXPECT_FALSE(right().Frame4->isHidden());
    EXPECT_EQ(right().Label8->text(), u"12/14/2026 09:15 - Voice heard in background"_s);
    EXPECT_TRUE(state().LoadParms[2]);
}

} // namespace

namespace {

// A stamp is read whole on screen, whatever font stands in for the designed
// one: a date and time on one line, a stamp that also says how the proof came
// in on two, in a type no smaller than a readable one. The tool tip holds it
// whole as well.
TEST_F(ProofOfLifeTest, TheStampShowsWhole)
{
    const QLabel* label = right().Label8;
    dispatch("SETNEWPOL12/14/2026 09:12:03");
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_LE(label->font().pointSizeF(), 9.75);

    for (const QString& stamp : {u"12/14/2026 09:15:00 - voice, via Primary"_s,
                                 u"12/14/2026 10:42 - Hostage spoke on the phone"_s}) {
        SCOPED_TRACE(stamp.toStdString());
        dispatch("SETNEWPOL" + stamp.toLatin1());
        const QRect room = label->contentsRect();
        const QRect shown = QFontMetrics(label->font()).boundingRect(room, Qt::TextWordWrap, label->text());
        EXPECT_LE(shown.width(), room.width());
        EXPECT_LE(shown.height(), room.height());
        EXPECT_GE(label->font().pointSizeF(), 7.0);
        EXPECT_EQ(test::shownToolTip(*label), stamp);
    }
}

} // namespace
