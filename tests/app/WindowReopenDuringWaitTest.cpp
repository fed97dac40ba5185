// A window the user closes and opens again while the program waits (a save,
// an upload, an answer from the server) is a new window that stays: the
// closed one is only deleted once the wait has ended, and must not be the
// one shown again.
#include "app/StartedStation.h"

#include "notations/HKReportFRM.h"
#include "notations/LogReports.h"
#include "platform/Wait.h"
#include "records/RecordAnalyzer.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

using WindowReopenDuringWaitTest = StartedStation;

TEST_F(WindowReopenDuringWaitTest, AWindowClosedAndOpenedAgainInsideAWaitIsANewOneThatStays)
{
    struct Case {
        const char* name;
        std::function<void(Station&)> open; // as the user opens it
        std::function<QWidget*(Station&)> window;
    };
    const Case cases[] = {
        {"hot key report", [](Station& s) { s.client.Main().menus.mnuHKG->trigger(); },
         [](Station& s) { return static_cast<QWidget*>(s.reports.hotKeyReport()); }},
        {"record analyzer", [](Station& s) { s.records.windows.showRecView(); },
         [](Station& s) -> QWidget* {
             // The one on screen: a closed one stays a child until it is deleted.
             for (RecView* view : s.client.Main().findChildren<RecView*>())
                 if (view->isVisible())
                     return view;
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        c.open(s());
        const QPointer<QWidget> first = c.window(s());
        ASSERT_TRUE(first && first->isVisible()) << c.name;
        QPointer<QWidget> reopened;
        bool handled = false;
        // A handler that waits, as a save does; the user acts inside its wait.
        QTimer::singleShot(0, &s().client, [&] {
            bool acted = false;
            QTimer::singleShot(0, &s().client, [&] {
                first->close();
                c.open(s());
                reopened = c.window(s());
                acted = true;
            });
            waitUntil([&] { return acted; }, 5000);
            handled = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 10000)) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000)) << c.name << ": the closed one goes";
        ASSERT_TRUE(reopened) << c.name << ": the one opened again stays";
        EXPECT_TRUE(reopened->isVisible()) << c.name;
        EXPECT_EQ(c.window(s()), reopened.data()) << c.name;
        reopened->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.isNull(); }, 5000)) << c.name;
    }
}

} // namespace
