#include "ViewsFixture.h"

#include "shell/TimerHost.h"
#include "views/MainLayout.h"

#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// ---- the arithmetic on its own ---------------------------------------------

// The design places, at a window of `W` x `H` twips, after one pass.
LayoutModel passAt(int W, int H, LayoutInput in = {})
{
    LayoutModel m = designLayout();
    m.add(u"CDown"_s, {10800, 60, 1215, 330});
    in.W = W;
    in.H = H;
    layoutPass(m, in);
    return m;
}

TEST(MainLayoutArithmetic, RegionsFollowTheWindowSize)
{
    // 800 x 500 pixels and a large screen, in outer twips.
    for (const auto& [W, H] : {std::pair{12120, 7950}, std::pair{28920, 16650}}) {
        SCOPED_TRACE(W);
        const LayoutModel m = passAt(W, H);
        const int F = W - 2900;
        const int G = H - 3060;
        EXPECT_EQ(*m.rect(u"Frame6"_s), (TwipRect{120, 400, F, G}));
        EXPECT_EQ(*m.rect(u"RTB1"_s), (TwipRect{120, 240, F - 225, G - 1600}));
        EXPECT_EQ(*m.rect(u"RTBC1"_s), (TwipRect{240, 240, F - 465, G - 2600}));
        // The NOC log, set twice in the pass, ends right of the sticky notes.
        EXPECT_EQ(*m.rect(u"RTBNOC"_s), (TwipRect{4240, 240, F - 4465, G - 2600}));
        EXPECT_EQ(*m.rect(u"SV1"_s), (TwipRect{200, 240, 3900, G - 2600}));
        EXPECT_EQ(m.top(u"RTBC2"_s), G - 2600 + 275);
        EXPECT_EQ(m.top(u"Frame2"_s), G - 2600 + 275 + 1100);
        EXPECT_EQ(m.top(u"PB2"_s), G - 2600 + 275 + 100 + 800);
        EXPECT_EQ(m.top(u"Frame7"_s), G - 1350);
        EXPECT_EQ(m.top(u"Frame1"_s), G - 1350);
        EXPECT_EQ(m.left(u"Command9"_s), F - 465 - 2415);
        EXPECT_EQ(m.left(u"Command1"_s), F - 225 - 1575);
        EXPECT_EQ(m.left(u"Command18"_s), (F - 225) / 2 - 1138);
        EXPECT_EQ(m.width(u"Label6"_s), (F - 225) / 2 - 1138 - 105 - (1560 + 1440));
        // The right column hangs from the right edge; the list ends at H - 2670.
        EXPECT_EQ(m.left(u"Frame5"_s), W - 2655);
        EXPECT_EQ(m.left(u"LV"_s), W - 2750);
        EXPECT_EQ(m.left(u"IntULbtn"_s), W - 2535);
        EXPECT_EQ(m.top(u"LV"_s) + m.height(u"LV"_s), H - 2670);
        EXPECT_EQ(m.left(u"CDown"_s), F - 1335);
        EXPECT_EQ(m.refused(), 0);
    }
}

TEST(MainLayoutArithmetic, TheCurrentViewAndTheSideDisplaysChangeTheirControls)
{
    const int W = 15000;
    const int H = 9000;

    // From the ADMIN COMM view to the NOC view the input box moves right of
    // the sticky notes and is 4000 narrower.
    const LayoutModel admin = passAt(W, H, {.currentTab = 3, .nocMode = false});
    const LayoutModel noc = passAt(W, H, {.currentTab = 4, .nocMode = true});
    EXPECT_EQ(admin.left(u"RTBC2"_s), 240);
    EXPECT_EQ(noc.left(u"RTBC2"_s), 4240);
    EXPECT_EQ(admin.width(u"RTBC2"_s) - noc.width(u"RTBC2"_s), 4000);

    // The countdown takes 1460 off the progress bar.
    const LayoutModel plain = passAt(W, H);
    const LayoutModel counting = passAt(W, H, {.countdownVisible = true});
    EXPECT_EQ(plain.width(u"PB1"_s) - counting.width(u"PB1"_s), 1460);
    EXPECT_LT(counting.left(u"PB1"_s) + counting.width(u"PB1"_s), counting.left(u"CDown"_s));

    // With the proof-of-life frame the recordings list starts 720 lower and is
    // 720 shorter; its bottom stays.
    LayoutModel without = designLayout();
    arrangeRightColumn(without, false);
    layoutPass(without, {.W = W, .H = H});
    LayoutModel with = designLayout();
    arrangeRightColumn(with, true);
    layoutPass(with, {.W = W, .H = H, .polVisible = true});
    EXPECT_EQ(with.top(u"LV"_s) - without.top(u"LV"_s), 720);
    EXPECT_EQ(without.height(u"LV"_s) - with.height(u"LV"_s), 720);
    EXPECT_EQ(with.top(u"LV"_s) + with.height(u"LV"_s), without.top(u"LV"_s) + without.height(u"LV"_s));
    EXPECT_EQ(with.top(u"Frame5"_s), 840);
    EXPECT_EQ(with.top(u"Text_Button"_s), 840 + 2040);
    EXPECT_EQ(with.top(u"Frame8"_s), 4320 + 480);
}

// "Send Message" is centred in the room left of the reload button, on the
// place the pass gives that button, so one resize never leaves the two over
// each other.
TEST(MainLayoutArithmetic, SendMessageIsCentredLeftOfTheReloadButton)
{
    struct Case {
        int tab;
        int roomFrom; // in the design places, after the pass for RTBNOC
    };
    const Case cases[] = {
        {4, 3780 + 1260}, // right of "Situation Board"
        {3, 2280 + 1440}, // right of the voice chat button
        {1, 4240},        // the NOC log's left edge
        {5, 4240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        for (const int W : {12120, 40000}) {
            LayoutModel m = designLayout();
            // The reload button where a much larger window had put it.
            m.setLeft(u"Command9"_s, 30000);
            layoutPass(m, {.W = W, .H = 12000, .currentTab = c.tab});
            const int reload = W - 2900 - 465 - 2415;
            EXPECT_EQ(m.left(u"Command9"_s), reload);
            EXPECT_EQ(m.left(u"Command10"_s), (c.roomFrom + reload) / 2 - 1095 / 2);
            EXPECT_LE(m.left(u"Command10"_s) + 1095, reload);
        }
    }
}

// A setting a control refuses, or one that needs a control the window does
// not have, is skipped; every other setting of the pass still happens.
TEST(MainLayoutArithmetic, ARefusedSettingNeverStopsThePass)
{
    // A window far below the minimum: several sizes come out negative.
    LayoutModel tiny = designLayout();
    tiny.add(u"CDown"_s, {10800, 60, 1215, 330});
    const TwipRect frame6Before = *tiny.rect(u"Frame6"_s);
    const TwipRect rtbc1Before = *tiny.rect(u"RTBC1"_s);
    layoutPass(tiny, {.W = 3000, .H = 3000, .countdownVisible = true});
    EXPECT_GT(tiny.refused(), 0);
    // A refused size stays as it was, and what reads it reads the old one.
    EXPECT_EQ(tiny.width(u"Frame6"_s), 100);
    EXPECT_EQ(tiny.height(u"Frame6"_s), frame6Before.height);
    EXPECT_EQ(tiny.width(u"RTBC1"_s), rtbc1Before.width);
    EXPECT_EQ(tiny.top(u"Frame7"_s), frame6Before.height - 1350);
    EXPECT_EQ(tiny.width(u"PB1"_s), 3000);
    // Places may be negative; the settings after the refused ones all ran.
    EXPECT_EQ(tiny.left(u"CDown"_s), 100 - 1335);
    EXPECT_EQ(tiny.left(u"Frame5"_s), 3000 - 2655);
    EXPECT_EQ(tiny.top(u"IntULbtn"_s), 240 + 2640);

    // Controls the window does not have: what needs them is skipped alone.
    LayoutModel partial;
    const LayoutModel design = designLayout();
    for (const auto& [name, rect] : design.rects())
        if (name != u"Command9"_s && name != u"Frame6"_s && name != u"CDown"_s)
            partial.add(name, rect);
    layoutPass(partial, {.W = 20000, .H = 12000});
    EXPECT_FALSE(partial.has(u"Command9"_s));
    EXPECT_EQ(partial.left(u"Command10"_s), 5085) << "its centring needs the reload button";
    EXPECT_EQ(partial.width(u"RTB1"_s), designLayout().width(u"RTB1"_s)) << "its width needs the panel";
    EXPECT_EQ(partial.left(u"Frame5"_s), 20000 - 2655);
    EXPECT_EQ(partial.top(u"Text_Button"_s), 240 + 2040);
    EXPECT_EQ(partial.width(u"PB1"_s), 3000);
}

TEST(MainLayoutArithmetic, PlayerStripTakesTheFinalStepsPlaces)
{
    LayoutModel m = designLayout();
    const int W = 20000;
    const int barTop = 10000;
    playerStripFirstStep(m, W, barTop);
    EXPECT_EQ(m.width(u"Frame3"_s), W - 380);
    EXPECT_EQ(m.top(u"Frame3"_s), barTop - 1280);
    playerStripFinalStep(m, W, barTop);
    EXPECT_EQ(m.width(u"Frame3"_s), W - 420);
    EXPECT_EQ(m.top(u"Frame3"_s), barTop - 1200);
    EXPECT_EQ(m.left(u"Check4"_s), W - 420 - 2200);
    EXPECT_EQ(m.left(u"Command19"_s), W - 420 - 2200 + 240);
    EXPECT_EQ(m.width(u"PlayGRFX"_s), W - 420 - 2400);
    EXPECT_EQ(m.width(u"NPLabel"_s), W - 420 - 2400 - 8640);
    // At the smallest window the title has little room, but some.
    LayoutModel small = designLayout();
    playerStripFinalStep(small, outerWidth(800), twips(450));
    EXPECT_GT(small.width(u"NPLabel"_s), 0);
    EXPECT_EQ(small.refused(), 0);
}

// ---- the window ----------------------------------------------------------------

class MainLayoutWindow : public ViewsFixture {
protected:
    void SetUp() override
    {
        ViewsFixture::SetUp();
        client->Main().HookMainWindow();
    }

    // Resizes the window and lets the deferred player steps run.
    void resizeTo(int width, int height)
    {
        client->Main().resize(width, height);
        QTest::qWait(10);
        ASSERT_EQ(client->Main().size(), QSize(width, height));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !client->TF().CleanerTIM.enabled(); }, 10000));
        QTest::qWait(10);
    }

    QWidget* pane() { return views->pane(); }

    // Every shown control of `parent` lies inside it, and no two shown
    // controls overlap (one pixel of rounding allowed).
    static void expectClean(QWidget* parent)
    {
        SCOPED_TRACE(parent->objectName().toStdString());
        QList<QWidget*> shownChildren;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isHidden() && !w->isWindow())
                shownChildren.append(w);
        }
        const QRect inside = parent->rect().adjusted(-1, -1, 1, 1);
        for (QWidget* w : shownChildren) {
            EXPECT_TRUE(inside.contains(w->geometry()))
                << w->objectName().toStdString() << " at " << w->x() << "," << w->y() << " " << w->width() << "x"
                << w->height() << " in " << parent->width() << "x" << parent->height();
            EXPECT_GT(w->width(), 0) << w->objectName().toStdString();
            EXPECT_GT(w->height(), 0) << w->objectName().toStdString();
        }
        for (qsizetype i = 0; i < shownChildren.size(); ++i)
            for (qsizetype j = i + 1; j < shownChildren.size(); ++j) {
                const QRect a = shownChildren[i]->geometry().adjusted(1, 1, -1, -1);
                const QRect b = shownChildren[j]->geometry().adjusted(1, 1, -1, -1);
                EXPECT_FALSE(a.intersects(b)) << shownChildren[i]->objectName().toStdString() << " and "
                                              << shownChildren[j]->objectName().toStdString();
            }
    }

    void expectWholeWindowClean()
    {
        for (QWidget* w : {pane(), static_cast<QWidget*>(centre().Frame6), static_cast<QWidget*>(centre().Frame1),
                           static_cast<QWidget*>(centre().Frame2), static_cast<QWidget*>(centre().Frame7),
                           static_cast<QWidget*>(views->player.Frame3)})
            expectClean(w);
        // The player strip stands between the views and the status bar.
        EXPECT_LE(views->player.Frame3->geometry().bottom(), pane()->height());
    }

    // The station connected with full access and the NOC view granted; the
    // countdown and the proof-of-life frame on screen when asked for.
    void connectedWithEverything(bool sideDisplays)
    {
        connectAt(4);
        buttons().setNocButtonShown(true);
        if (sideDisplays) {
            buttons().CDown->show();
            right().Frame4->show();
            right().POLVisible = true;
            LayoutModel m = views->currentLayout();
            arrangeRightColumn(m, true);
            views->applyLayout(m);
        }
    }

    // Views 1 to 5, NOC mode for view 4, each arranged by its own button.
    void showView(int view)
    {
        click(buttons().forView(view));
        ASSERT_EQ(shell().CurrentTab, view);
    }

    static QString artefactFolder()
    {
        QString folder = qEnvironmentVariable("QEV_TEST_ARTEFACTS");
        if (folder.isEmpty())
            folder = QDir::tempPath() + u"/qev-artefacts"_s;
        QDir().mkpath(folder);
        return folder;
    }

    // The window as it shows on screen: the X server's pixels when there is
    // one, else the widget drawn by itself.
    QImage screenshot()
    {
        MainWindow& w = client->Main();
        if (QGuiApplication::platformName() == u"xcb"_s && w.screen()) {
            w.raise();
            QTest::qWait(200);
            return w.screen()->grabWindow(w.winId()).toImage();
        }
        return w.grab().toImage();
    }
};

// From the smallest window to a large screen, in every view, with and
// without the countdown and the proof-of-life frame: every control stays
// inside its frame and none covers another.
TEST_F(MainLayoutWindow, EveryViewLaysOutCleanlyAtEverySize)
{
    for (const bool sideDisplays : {false, true}) {
        TearDown();
        SetUp();
        connectedWithEverything(sideDisplays);
        for (const QSize size : {QSize(800, 500), QSize(801, 517), QSize(1024, 700), QSize(1366, 768),
                                 QSize(1920, 1080), QSize(2560, 1440)}) {
            resizeTo(size.width(), size.height());
            for (int view = 1; view <= 5; ++view) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " view " << view
                                                << (sideDisplays ? " with countdown and proof of life" : ""));
                showView(view);
                QTest::qWait(200);
                expectWholeWindowClean();
                if (testing::Test::HasFailure())
                    return;
            }
        }
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// A maximised window restored is one resize: "Send Message" must still
// clear the reload button after it.
TEST_F(MainLayoutWindow, OneResizeLeavesSendMessageClearOfTheReloadButton)
{
    connectAt(4);
    showView(3);
    resizeTo(1920, 1080);
    resizeTo(800, 500);
    const QRect send = centre().Command10->geometry();
    const QRect reload = centre().Command9->geometry();
    EXPECT_LT(send.right(), reload.left());
    EXPECT_GT(send.left(), centre().VoiceChatREQ_Button->geometry().right());
}

TEST_F(MainLayoutWindow, ThePlayerStripIsPlacedAfterABurstOfResizes)
{
    resizeTo(1200, 800);
    QGroupBox* strip = views->player.Frame3;

    // What the first step (20 ms after a resize) left each time it ran before
    // the final one (150 ms after the last resize), looked at as it ran, with
    // the window width it worked from: on a loaded machine the two resizes
    // can be handled far apart, and the final step can be due by the time a
    // fixed wait ends.
    struct FirstStep {
        int windowWidth;
        int stripWidth;
        bool finalStepPending;
    };
    QList<FirstStep> firstSteps;
    const QMetaObject::Connection firstStep = QObject::connect(&views->TimerRS, &VbTimer::fired, [&] {
        firstSteps.append({client->Main().width(), strip->width(), client->TF().CleanerTIM.enabled()});
    });
    const QMetaObject::Connection finalStep = QObject::connect(&client->TF().CleanerTIM, &VbTimer::fired,
                                                               [&] { QObject::disconnect(firstStep); });
    client->Main().resize(1000, 700);
    client->Main().resize(1100, 750);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !client->TF().CleanerTIM.enabled(); }, 10000));
    QObject::disconnect(firstStep);
    QObject::disconnect(finalStep);
    ASSERT_FALSE(firstSteps.isEmpty());
    for (const FirstStep& step : firstSteps) {
        EXPECT_TRUE(step.finalStepPending) << step.windowWidth;
        EXPECT_EQ(step.stripWidth, px(outerWidth(step.windowWidth) - 380)) << step.windowWidth;
    }
    EXPECT_EQ(strip->width(), px(outerWidth(1100) - 420));
    EXPECT_EQ(strip->geometry().bottom() + 1, pane()->height() - px(60));
}

TEST_F(MainLayoutWindow, CatchUpStaysHiddenUnlessTheLiveStreamIsOn)
{
    QWidget* catchUp = views->player.Command19;
    catchUp->show();
    views->FixScreen();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !client->TF().CleanerTIM.enabled(); }, 10000));
    EXPECT_TRUE(catchUp->isHidden());

    views->player.Check4->setChecked(true);
    catchUp->show();
    views->FixScreen();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !client->TF().CleanerTIM.enabled(); }, 10000));
    EXPECT_FALSE(catchUp->isHidden());
    EXPECT_EQ(catchUp->x(), views->player.Check4->x() + px(240));
}

// A resize redraws the waveform once, 500 ms after the last one, but never
// while the data load is early.
TEST_F(MainLayoutWindow, AResizeRestartsTheWaveformRedrawOnlyAfterTheEarlyLoad)
{
    VbTimer& redraw = client->TF().PlayerRefreshTIM;
    shell().GlobParmsTimInteger = 10;
    client->Main().resize(900, 600);
    QTest::qWait(10);
    EXPECT_FALSE(redraw.enabled());

    shell().GlobParmsTimInteger = 11;
    client->Main().resize(950, 620);
    QTest::qWait(10);
    EXPECT_TRUE(redraw.enabled());
}

// The resize lets pending events run between stopping the redraw and deciding
// whether to start it again, so a load step already queued counts.
TEST_F(MainLayoutWindow, AResizeLetsPendingEventsRunBeforeTheLoadStateIsRead)
{
    VbTimer& redraw = client->TF().PlayerRefreshTIM;
    shell().GlobParmsTimInteger = 10;
    redraw.setEnabled(true);
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            ran = true;
            EXPECT_FALSE(redraw.enabled()) << "stopped before events run";
            shell().GlobParmsTimInteger = 11;
        },
        Qt::QueuedConnection);

    views->Form_Resize();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(redraw.enabled());
}

// The main window at its smallest and on a large screen, saved as pictures
// for people to look at (QEV_TEST_ARTEFACTS names the folder).
TEST_F(MainLayoutWindow, ScreenshotsAtTheSmallestAndALargeSize)
{
    connectedWithEverything(true);
    buttons().CDown->setText(u"01:59:42"_s);
    right().Label8->setText(u"12/14/2026 09:12:03"_s);
    centre().RTB1->setText(u"12/14/2026 09:10:44 - Primary negotiator\r\nSubject answered the phone.\r\n"_s);
    centre().RTBNOC->setText(u"12/14/2026 09:11:02 - NOC: Perimeter set.\r\n"_s);
    // The Main Log, and the NOC view with the most controls in its strips.
    for (const int view : {1, 4}) {
        showView(view);
        for (const QSize size : {QSize(800, 500), QSize(1920, 1080)}) {
            SCOPED_TRACE(testing::Message() << size.width() << " view " << view);
            resizeTo(size.width(), size.height());
            QTest::qWait(100);
            const QImage image = screenshot();
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size() / image.devicePixelRatio(), size);
            const QString file = artefactFolder()
                                 + u"/main-window-%1x%2-%3-%4.png"_s.arg(size.width())
                                       .arg(size.height())
                                       .arg(view == 1 ? u"main-log"_s : u"noc"_s, QGuiApplication::platformName());
            EXPECT_TRUE(image.save(file)) << file.toStdString();
            expectWholeWindowClean();
        }
    }
}

} // namespace
