/*
 * Tests how windows are kept alive when they are closed or deleted while handler code waits.
 * runAsHandler runs work from the event loop, and inside it waitUntil, doEvents and execModal run
 * events again. A window closed or deleteLater'd during such a wait is expected to be hidden, to
 * be reported by isClosing and WaitGuard::closed, to be refused by liveWindow, and to be freed
 * only after the outermost handler returns. Outside any wait, deletion happens as usual and
 * waitDepth reads 0. WaitGuard's Hiding mode covers a dialog that is only hidden when closed.
 */
#include "platform/Wait.h"
#include "platform/WaitScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

using namespace qev;

namespace {

// A window as the program makes them: deleted when closed.
QWidget* openWindow()
{
    auto* window = new QWidget;
    // With this attribute, close() queues the window's deletion, which is the case the wait scope
    // has to hold back.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

// Runs work the way the program does: from the event loop, as a handler.
void runAsHandler(const std::function<void()>& work)
{
    bool ran = false;
    // The flag is set only after work returns, so the qWaitFor below ends once the whole handler,
    // nested waits included, has finished.
    QTimer::singleShot(0, qApp, [&] {
        work();
        ran = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
}

} // namespace

TEST(WaitScope, AWindowClosedDuringAnyWaitIsNotFreedUntilTheHandlerReturns)
{
    struct Case {
        const char* name;
        // Closes a widget of the window inside the handler's first wait; returns that widget.
        std::function<QWidget*(QWidget*)> close;
    };
    const Case cases[] = {
        {"close() with WA_DeleteOnClose", [](QWidget* w) { w->close(); return w; }},
        {"deleteLater()", [](QWidget* w) { w->deleteLater(); return w; }},
        {"a child widget's deleteLater()", [](QWidget* w) {
             auto* child = new QWidget(w);
             child->deleteLater();
             return child;
         }},
    };
    for (const Case& c : cases) {
        QPointer<QWidget> window = openWindow();
        QPointer<QWidget> closing;
        bool closedAfterFirst = false;
        bool thereAfterMoreWaits = false;
        bool thereAfterBox = false;
        runAsHandler([&] {
            QWidget* held = window; // what handler code holds across its waits
            // The close is queued rather than called, so it runs inside the first waitUntil below,
            // while the handler is waiting.
            QTimer::singleShot(0, held, [&] { closing = c.close(held); });
            bool fired = false;
            QTimer::singleShot(30, qApp, [&] { fired = true; });
            waitUntil([&] { return fired; }, 5000);
            // The guard is made only after the close, so closed() must report a deletion already
            // pending, not only one that happens later.
            closedAfterFirst = WaitGuard(closing).closed() && isClosing(closing);
            // Later waits of the same handler run events again.
            for (int i = 0; i < 5; ++i)
                doEvents();
            waitUntil([] { return false; }, 20);
            thereAfterMoreWaits = !closing.isNull();
            // So does a modal dialog.
            QDialog box;
            QTimer::singleShot(10, &box, [&] { box.accept(); });
            execModal(box);
            thereAfterBox = !closing.isNull();
            closing->setProperty("touched", true); // a use after free here fails under ASan
            // held is the raw pointer taken before the waits; it must still reach a live window in
            // all three cases.
            held->setProperty("touched", true);
        });
        EXPECT_TRUE(closedAfterFirst) << c.name;
        EXPECT_TRUE(thereAfterMoreWaits) << c.name;
        EXPECT_TRUE(thereAfterBox) << c.name;
        // The held-back deletion runs once the handler returns. In the child case closing is the
        // child, so the window stays and is deleted by hand below.
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 5000)) << c.name << ": freed once the handler returned";
        // In the first two cases the window is already gone and data() is null, which delete
        // ignores.
        delete window.data();
    }
}

TEST(WaitScope, OutsideAnyWaitDeletionIsUnchanged)
{
    QPointer<QWidget> window = openWindow();
    // The guard is made outside any handler wait; closed() turns true only once the window is
    // really destroyed.
    const WaitGuard guard(window);
    EXPECT_FALSE(guard.closed());
    EXPECT_EQ(liveWindow(window), window.data());
    runAsHandler([&] { window->close(); });
    // With no wait in progress, the deletion queued by close runs as soon as events run after the
    // handler.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_TRUE(guard.closed());
    EXPECT_EQ(waitDepth(), 0);
}

TEST(WaitScope, AClosingWindowIsHiddenAndNotHandedOutAgain)
{
    QPointer<QWidget> window = openWindow();
    bool hidden = false;
    bool handedOut = true;
    runAsHandler([&] {
        QTimer::singleShot(0, window, [&] { window->close(); });
        waitUntil([] { return false; }, 30);
        // The window must still exist, since its deletion is held back, but must no longer be
        // visible.
        hidden = window && !window->isVisible();
        handedOut = liveWindow(window) != nullptr;
    });
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(handedOut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

TEST(WaitScope, WaitsNestAndReleaseOnlyWhenTheOutermostEnds)
{
    QPointer<QWidget> window = openWindow();
    bool thereAfterInner = false;
    runAsHandler([&] {
        bool innerDone = false;
        QTimer::singleShot(0, qApp, [&] {
            // A handler run by the outer wait waits itself; the window closes inside.
            QTimer::singleShot(0, window, [&] { window->close(); });
            // This wait runs inside the outer wait's event processing, so the close happens two
            // waits deep.
            waitUntil([] { return false; }, 20);
            innerDone = true;
        });
        waitUntil([&] { return innerDone; }, 5000);
        // Both waits have returned, so the depth is 0. The window closed inside them must still
        // survive the further wait below, until the handler returns.
        EXPECT_EQ(waitDepth(), 0);
        waitUntil([] { return false; }, 20);
        thereAfterInner = !window.isNull();
    });
    EXPECT_TRUE(thereAfterInner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

// A window made once and only hidden when it closes.
TEST(WaitScope, AGuardWithHidingSeesAShownWindowClose)
{
    struct Case {
        const char* name;
        bool shown;
        std::function<void(QDialog&)> during;
        bool closed;
    };
    const Case cases[] = {
        {"closed by the program", true, [](QDialog& d) { d.reject(); }, true},
        {"left open", true, [](QDialog&) {}, false},
        {"never shown", false, [](QDialog&) {}, false},
        {"deleted", true, [](QDialog& d) { d.deleteLater(); }, true},
    };
    for (const Case& c : cases) {
        QPointer<QDialog> window = new QDialog;
        if (c.shown)
            window->show();
        // The flag starts opposite to the expected answer, so a handler that never stored a result
        // cannot pass.
        bool closed = !c.closed;
        runAsHandler([&] {
            // Hiding lets a plain hide count as closing, so reject() on a dialog that is never
            // deleted is seen; a dialog never shown must not read as closed.
            const WaitGuard open(window, WaitGuard::Hiding);
            QTimer::singleShot(0, window, [&] { c.during(*window); });
            waitUntil([] { return false; }, 30);
            closed = open.closed();
        });
        EXPECT_EQ(closed, c.closed) << c.name;
        delete window.data();
    }
}

// Closed a moment ago, its deletion not yet run: already closing, inside a
// wait or straight from the event loop, and never deleted under the caller.
TEST(WaitScope, AWindowJustClosedIsClosingAtOnce)
{
    for (const bool insideAWait : {true, false}) {
        QPointer<QWidget> window = openWindow();
        bool closingAtOnce = false;
        bool stillThere = false;
        const auto closeAndAsk = [&] {
            window->close();
            // Both checks run right after close(), before any event, so the queued deletion cannot
            // have happened yet.
            closingAtOnce = isClosing(window) && liveWindow(window) == nullptr;
            stillThere = !window.isNull();
        };
        runAsHandler([&] {
            if (!insideAWait) {
                closeAndAsk();
                return;
            }
            bool asked = false;
            QTimer::singleShot(0, qApp, [&] {
                closeAndAsk();
                asked = true;
            });
            waitUntil([&] { return asked; }, 5000);
        });
        EXPECT_TRUE(closingAtOnce) << insideAWait;
        EXPECT_TRUE(stillThere) << insideAWait;
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000)) << insideAWait;
    }
}
