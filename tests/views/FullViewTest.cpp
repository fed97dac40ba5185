#include "protocol/ProtocolFixture.h"

#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "views/FullView.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTextDocument>

#include <functional>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The views and the log requests as the client has them, with the full view
// following the Main Log, at view-only access on a live link.
class FullViewTest : public ProtocolFixture {
protected:
    std::unique_ptr<MainViews> views;
    std::unique_ptr<LogRequests> logs;
    std::unique_ptr<FullView> full;
    JoinHooks joinHooks;
    FakeServer server;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        views = std::make_unique<MainViews>(*client, *protocol);
        logs = std::make_unique<LogRequests>(*client, *protocol, *views);
        logs->attach(joinHooks);
        full = std::make_unique<FullView>(*client, *views);
        // "Auto Update and Scroll" is ticked from the window's design on.
        client->shell.CaseNumber = u"2026-117"_s;
    }

    void TearDown() override
    {
        full.reset();
        logs.reset();
        views.reset();
        ProtocolFixture::TearDown();
    }

    void joinAt(int level)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        ASSERT_TRUE(connectTo());
        client->shell.IsConnected = true;
        client->shell.AccessLevel = level;
    }

    RichTextBox& mainLog() { return *views->centre.RTB1; }
    RichTextBox& fullBox() { return *full->form()->FVRT; }
    QAction* menuItem() { return client->Main().menus.mnuFSV; }

    void open()
    {
        menuItem()->setEnabled(true);
        menuItem()->trigger();
        ASSERT_TRUE(full->form());
        ASSERT_TRUE(full->form()->isVisible());
    }

    // A Main Log transfer as it arrives whole.
    void load(const QByteArray& body)
    {
        BulkContent content;
        content.endCode = "LOG";
        content.payload = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red128\\green0\\blue0;}\\f0 " + body +
                          "\\par }";
        ASSERT_TRUE(logs->takeLogContent(content));
    }

    // A live update as the server sends it.
    void update(const QByteArray& entry)
    {
        logs->AppendLogFragment("LGUP{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " + entry + "}");
    }

    // Lets the deferred whole copy run, as the event loop does between messages.
    static void settle() { QCoreApplication::processEvents(); }

    // The full view holds the Main Log as it stands, with the caret at its end.
    void expectSameAsMainLog()
    {
        settle();
        EXPECT_EQ(fullBox().textRtf(), mainLog().textRtf());
        EXPECT_EQ(fullBox().text(), mainLog().text());
        EXPECT_EQ(fullBox().selStart(), fullBox().textLength());
    }
};

// Where the full view's document was last written from: a whole copy
// rewrites it from the start, a live update only near its end.
struct Writes {
    explicit Writes(QTextDocument* doc)
        : connection(QObject::connect(doc, &QTextDocument::contentsChange,
                                      [this](int from, int, int) { starts.append(from); }))
    {
    }
    ~Writes() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    QList<int> starts;
    bool fromTheStart() const { return starts.contains(0); }
};

TEST_F(FullViewTest, FollowsTheMainLogThroughLoadsLiveUpdatesAndHighlights)
{
    joinAt(2);
    load("09:00 - Call placed\\par {\\b Demands}\\par he wants a car");
    open();
    expectSameAsMainLog();
    EXPECT_TRUE(fullBox().text().contains(u"he wants a car"_s));

    // Live updates, one of them coloured, one in a colour the log did not
    // have yet: each goes in near the end of the view, not as a new copy.
    const QByteArray updates[] = {
        "09:05 - Notation By Alice: talks of his family",
        "09:07 - Recording - Recording MP3 File: 0907call.mp3 (00:42)",
        "{\\colortbl ;\\red0\\green128\\blue0;}\\cf1 09:09 - green note\\cf0  and plain",
        "09:10 - Attachment - Attachment Added by Bob File Name: map.pdf (12 KB)",
    };
    for (const QByteArray& entry : updates) {
        SCOPED_TRACE(entry.toStdString());
        Writes writes(fullBox().document());
        update(entry);
        EXPECT_TRUE(full->inStep());
        expectSameAsMainLog();
        EXPECT_FALSE(writes.starts.isEmpty());
        EXPECT_FALSE(writes.fromTheStart());
    }

    // A highlight goes in the same way.
    mainLog().addHighlight(3, 4, QColor(255, 255, 0));
    EXPECT_TRUE(full->inStep());
    expectSameAsMainLog();
    update("09:12 - after the highlight");
    expectSameAsMainLog();

    // A full load replaces everything, and updates go on from there.
    load("10:00 - new shift\\par {\\i quiet}");
    expectSameAsMainLog();
    EXPECT_FALSE(fullBox().text().contains(u"he wants a car"_s));
    for (int i = 0; i < 5; ++i)
        update("10:0" + QByteArray::number(i + 1) + " - entry " + QByteArray::number(i));
    expectSameAsMainLog();

    // An update into an empty Main Log goes in at its start, in both.
    load("");
    expectSameAsMainLog();
    mainLog().setText(QString());
    update("first entry");
    expectSameAsMainLog();
}

// The changes the user and the other stations make to the Main Log between
// loads: each is made in the window at its place, which costs what the change
// costs, and leaves the window as a whole copy would.
TEST_F(FullViewTest, HighlightsAndHotKeyLabelsGoInAtTheirPlace)
{
    joinAt(2);
    load("09:00 - Call placed\\par 09:05 - Notation By Alice: \\par he wants a car\\par "
         "09:07 - Notation By Bob: \\par {\\b Threats}\\par the deadline is noon");
    open();
    expectSameAsMainLog();
    RichTextBox& log = mainLog();
    const int aliceLabel = int(log.text().indexOf(u"he wants"_s));
    const int bobLabel = int(log.text().indexOf(u"Threats"_s));
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a highlight", [&] { log.addHighlight(aliceLabel + 3, 5, QColor(255, 255, 0)); }},
        {"a highlight in a new colour over a line break",
         [&] { log.addHighlight(aliceLabel + 9, 12, QColor(0, 128, 255)); }},
        {"part of a highlight removed", [&] { log.removeHighlights(aliceLabel + 3, 2); }},
        {"a label added to a notation",
         [&] {
             log.setSelStart(aliceLabel);
             log.setSelBold(true);
             log.setSelText(u"Weapons\r\n"_s);
         }},
        {"a label changed",
         [&] {
             const int at = int(log.text().indexOf(u"Threats"_s));
             log.select(at, 7);
             log.setSelText(u"Demands"_s);
             log.select(at, 7);
             log.setSelBold(true);
         }},
        {"every highlight removed", [&] { log.removeHighlights(); }},
    };
    ASSERT_GT(bobLabel, aliceLabel);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Writes writes(fullBox().document());
        change.make();
        EXPECT_TRUE(full->inStep());
        EXPECT_FALSE(writes.starts.isEmpty());
        EXPECT_FALSE(writes.fromTheStart());
        expectSameAsMainLog();
    }
}

// Updates that arrive right after a load go in after it.
TEST_F(FullViewTest, UpdatesRightAfterALoadArePartOfTheCopy)
{
    joinAt(2);
    open();
    load("entry one");
    update("entry two");
    expectSameAsMainLog();
    EXPECT_TRUE(full->inStep());
    EXPECT_TRUE(fullBox().text().contains(u"entry two"_s));
}

TEST_F(FullViewTest, TypedTextStaysUntilTheNextChangeOfTheMainLogReplacesIt)
{
    joinAt(2);
    load("09:00 - the log");
    open();
    fullBox().setFocus();
    fullBox().setSelStart(0);
    QTest::keyClicks(&fullBox(), u"my note "_s);
    settle();
    EXPECT_TRUE(fullBox().text().startsWith(u"my note 09:00"_s));
    EXPECT_FALSE(mainLog().text().contains(u"my note"_s));
    EXPECT_FALSE(full->inStep());

    update("09:01 - next");
    expectSameAsMainLog();
    EXPECT_FALSE(fullBox().text().contains(u"my note"_s));
    EXPECT_TRUE(full->inStep());
}

TEST_F(FullViewTest, OnlyAShownWindowFollowsAndClosingItMakesTheNextOneAfresh)
{
    joinAt(2);
    client->shell.CaseNumber.clear();
    // The first change looks at the window and so makes it, hidden, with the
    // event known then; a hidden window takes no copies.
    load("before the case number");
    ASSERT_TRUE(full->form());
    EXPECT_FALSE(full->form()->isVisible());
    EXPECT_EQ(full->form()->windowTitle(), u" Full Screen Viewer  -  EVENT: "_s);
    EXPECT_TRUE(fullBox().text().isEmpty());

    client->shell.CaseNumber = u"2026-117"_s;
    update("later entry");
    settle();
    EXPECT_TRUE(fullBox().text().isEmpty());

    // Opening shows the Main Log as it stands; the caption stays as made.
    open();
    expectSameAsMainLog();
    EXPECT_TRUE(fullBox().text().contains(u"later entry"_s));
    EXPECT_EQ(full->form()->windowTitle(), u" Full Screen Viewer  -  EVENT: "_s);

    // Closing destroys it; the next reference makes it with a fresh caption.
    QPointer<FullViewFRM> closed = full->form();
    closed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(full->form());
    update("entry after closing");
    ASSERT_TRUE(full->form());
    EXPECT_FALSE(full->form()->isVisible());
    EXPECT_EQ(full->form()->windowTitle(), u" Full Screen Viewer  -  EVENT: 2026-117"_s);
    open();
    expectSameAsMainLog();
}

TEST_F(FullViewTest, TheMenuItemNeedsTheLinkAndViewOnlyAccess)
{
    // Not connected: only the box.
    menuItem()->setEnabled(true);
    menuItem()->trigger();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"No Connection"_s);
    EXPECT_EQ(boxes.shown[0].text, u"You are not connected!    "_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Information);
    EXPECT_FALSE(full->form() && full->form()->isVisible());

    // Connected without access: nothing at all.
    joinAt(1);
    menuItem()->trigger();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(full->form() && full->form()->isVisible());

    client->shell.AccessLevel = 2;
    open();
    EXPECT_EQ(full->form()->windowTitle(), u" Full Screen Viewer  -  EVENT: 2026-117"_s);
}

TEST_F(FullViewTest, TheBoxFillsTheWindowAndTheWayOutClosesIt)
{
    joinAt(2);
    open();
    FullViewFRM& form = *full->form();
    EXPECT_EQ(fullBox().pos(), QPoint(px(120), px(120)));
    // The window as designed, 12210 by 9450 twips with its frame.
    EXPECT_EQ(form.size(), QSize(806, 600));
    for (const QSize size : {QSize(806, 600), QSize(1200, 900), QSize(400, 300)}) {
        form.resize(size);
        // 430 twips less wide and 750 less high than the window with its frame.
        EXPECT_EQ(fullBox().size(), QSize(px(twips(size.width()) + 120 - 430), px(twips(size.height()) + 450 - 750)));
    }

    client->closing.windowClosers.at(u"FullViewFRM"_s)();
    EXPECT_FALSE(form.isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(full->form());
}

} // namespace
