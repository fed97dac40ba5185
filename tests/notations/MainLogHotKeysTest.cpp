/*
 * Drives a whole station against a scripted server to check the Main Log's right-click hot key
 * submenu. The fixture joins at an access level, waits until the log, the hot key names and the
 * following REQLUD request have all arrived, then puts the caret somewhere and right clicks. The
 * submenu's title (add, change or locate) follows the access level and the notation under the
 * caret; its visible mnuHK actions are the offered hot keys. Picking an item either sends an
 * ADDCHANGEHK request, whose echo from the server is what relabels the log, or locates the label
 * in the log without sending anything.
 */
#include "MainLogFixture.h"
#include "StationFixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Headers without the trailing blank the log puts after the colon; the label line starts after
// that blank and CR LF.
const QString kBob = u"12:03:10 - Notation By Bob Smith:"_s;
const QString kAlice = u"12:00:01 - (02:05) Notation By Alice:"_s;

class MainLogHotKeysTest : public StationFixture {
protected:
    // Joins at `level` and waits for the event's hot keys and Main Log.
    void joinWithLog(int level)
    {
        join(level);
        // Bob's header stands for the whole log having loaded.
        ASSERT_TRUE(QTest::qWaitFor([this] { return mainLog().text().contains(kBob); }, 20000));
        // The load asks on at its own pace, whether or not the hot keys it
        // asked for before have been read yet.
        ASSERT_TRUE(QTest::qWaitFor([this] { return hotKeys()[3].Name == u"Weapons"_s; }, 20000))
            << hotKeys()[3].Name.toStdString();
        // The recordings list request that follows the log.
        ASSERT_TRUE(QTest::qWaitFor([this] { return received().contains("REQLUD"); }, 20000));
    }

    int at(const QString& marker) const
    {
        // A missing marker is reported but still yields -1, so later positions derived from it are
        // meaningless.
        const qsizetype p = station->views.centre.RTB1->text().indexOf(marker);
        EXPECT_GE(p, 0) << marker.toStdString();
        return int(p);
    }

    // A right click in the Main Log with the caret at `caret`.
    void rightClickAt(int caret)
    {
        // The menu is built from this caret, not from the fixed click point.
        mainLog().setSelStart(caret);
        QTest::mousePress(mainLog().viewport(), Qt::RightButton, {}, QPoint(20, 20));
        QTest::mouseRelease(mainLog().viewport(), Qt::RightButton, {}, QPoint(20, 20));
        // Hiding the popup returns control to the test; the submenu keeps the state it was built
        // with.
        search->mnuMLPop->hide();
    }

    QMenu& submenu() { return *hotKeyMenu->mnuLHK; }

    // The captions of the visible hot key items, in order.
    QStringList items()
    {
        QStringList shown;
        // Unused slots stay hidden, so only visible actions count.
        for (QAction* a : hotKeyMenu->mnuHK)
            if (a->isVisible())
                shown.append(a->text());
        return shown;
    }

    QAction* item(const QString& caption)
    {
        for (QAction* a : hotKeyMenu->mnuHK)
            if (a->isVisible() && a->text() == caption)
                return a;
        // The caller receives nullptr after the failure is recorded.
        ADD_FAILURE() << "no item " << caption.toStdString();
        return nullptr;
    }
};

} // namespace

TEST_F(MainLogHotKeysTest, ALabelIsAddedThroughTheServersEcho)
{
    // Fields after the command: the header to find, the hot key index and the mode; here mode 1
    // adds hot key 3 ("Weapons") to Bob's notation.
    const QByteArray change = "ADDCHANGEHK@" + kBob.toLatin1() + "@3@1";
    // The server expects exactly this request and then sends the same text back as the echo.
    withHotKeysAndLog(mainLogRtf()).expect(change).send(change);
    ASSERT_NO_FATAL_FAILURE(joinWithLog(3));
    const QString before = mainLog().text();

    // Three characters into Bob's body text, so the caret is inside his notation.
    const int caret = at(u"Asked"_s) + 3;
    rightClickAt(caret);
    EXPECT_EQ(submenu().title(), u"Add HotKey to this Notation"_s);
    EXPECT_TRUE(submenu().isEnabled());
    QStringList all;
    // Indices 1 to 11 are every named hot key, which is what an add offers.
    for (int i = 1; i <= 11; ++i)
        all.append(hotKeys()[i].Name);
    EXPECT_EQ(items(), all) << "every hot key, the proof of life included";

    item(u"Weapons"_s)->trigger();
    EXPECT_EQ(mainLog().text(), before) << "the asking station waits for the echo like every other";
    EXPECT_TRUE(hotKeys()[3].Used);

    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return mainLog().text().contains(kBob + u" \r\nWeapons\r\nAsked"_s); }, 10000))
        << mainLog().text().toStdString();
    // Bob's header is 33 characters long, so the label starts at its position plus 36 (blank, CR,
    // LF). Both its first and its seventh letter must be bold.
    const int label = at(kBob) + int(kBob.size()) + 3;
    EXPECT_TRUE(mainLog().boldAt(label));
    EXPECT_TRUE(mainLog().boldAt(label + 6));
    EXPECT_FALSE(mainLog().boldAt(at(u"Asked"_s)));
    // This is the caret's number from before the nine characters "Weapons\r\n" went in ahead of
    // it, so it is not shifted by them.
    EXPECT_EQ(mainLog().selStart(), caret) << "the caret is put back";
    EXPECT_EQ(mainLog().selLength(), 0);

    // Now labelled, the same notation is offered a change.
    rightClickAt(at(u"Asked"_s));
    EXPECT_EQ(submenu().title(), u"Change HotKey"_s);
}

TEST_F(MainLogHotKeysTest, ALabelIsChangedThroughTheServersEcho)
{
    // Mode 0 replaces the existing label: Alice's "Weapons" becomes hot key 2, "Threats".
    const QByteArray change = "ADDCHANGEHK@" + kAlice.toLatin1() + "@2@0";
    withHotKeysAndLog(mainLogRtf()).expect(change).send(change);
    ASSERT_NO_FATAL_FAILURE(joinWithLog(4));
    rightClickAt(at(u"rifle"_s));
    EXPECT_EQ(submenu().title(), u"Change HotKey"_s);
    item(u"Threats"_s)->trigger();
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return mainLog().text().contains(kAlice + u" \r\nThreats\r\nHe has"_s); }, 10000));
    const int label = at(kAlice) + int(kAlice.size()) + 3;
    EXPECT_TRUE(mainLog().boldAt(label) && mainLog().boldAt(label + 6));
    // Case-sensitive count; the lowercase "weapons" in Alice's text does not match.
    EXPECT_EQ(mainLog().text().count(u"Weapons"_s), 0);
    EXPECT_TRUE(hotKeys()[2].Used);
}

TEST_F(MainLogHotKeysTest, EchoesAreAppliedAtAnyLevelAndBadOnesChangeNothing)
{
    const QList<QByteArray> bad{
        "ADDCHANGEHK@12:59:59 - Notation By Nobody:@3@1", // no such header: a beep
        "ADDCHANGEHK@" + kBob.toLatin1() + "@3",          // no mode
        "ADDCHANGEHK@" + kBob.toLatin1() + "@12@1",       // no such hot key
        "ADDCHANGEHK@" + kBob.toLatin1() + "@x@1",
        "ADDCHANGEHK@12:03:10 - Notation@By Bob Smith:@3@1", // a header holding "@"
        "ADDCHANGEHK@" + kBob.toLatin1() + "@0@1",          // entry 0 has no name
        "ADDCHANGEHK@" + kBob.toLatin1() + "@3@2",          // no such mode
        "ADDCHANGEHK@" + kBob.toLatin1() + "@3@0",          // nothing to change there
        "ADDCHANGEHK@Event log@3@1",                        // a hit at the very start
    };
    // The pause lets the test drop the access level and take its snapshot before any echo arrives;
    // the bad echoes come first and the one good echo (hot key 1, add) comes last.
    withHotKeysAndLog(mainLogRtf()).pause(300).sendEach(bad).send("ADDCHANGEHK@" + kBob.toLatin1() + "@1@1");
    ASSERT_NO_FATAL_FAILURE(joinWithLog(3));
    // The operator takes the station's access away before the echoes come.
    client->shell.AccessLevel = 1;
    // The log as it stood before any echo, used to build the expected result.
    const QByteArray rtf = mainLog().textRtf();
    const int beepsBefore = boxes.beeps;
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return mainLog().text().contains(kBob + u" \r\nDemands\r\n"_s); }, 10000))
        << "a station without access still applies a good echo";

    // The expected log is built by applying only the good echo to the snapshot: a bold "Demands"
    // line after Bob's header. Bob's position read from the live log still fits, because the
    // change lies after the header.
    RichTextBox copy;
    copy.setTextRtf(rtf);
    copy.setSelStart(at(kBob) + int(kBob.size()) + 3);
    copy.setSelBold(true);
    copy.setSelText(u"Demands\r\n"_s);
    EXPECT_EQ(mainLog().text(), copy.text()) << "only the good echo changed the log";
    // Only two of the nine bad echoes make a sound; the rest are dropped silently.
    EXPECT_EQ(boxes.beeps - beepsBefore, 2) << "the unknown header and the one at the very start beep";
    EXPECT_TRUE(hotKeys()[1].Used);
}

TEST_F(MainLogHotKeysTest, LocateListsTheUsedHotKeysAndHighlightsWholeWords)
{
    withHotKeysAndLog(mainLogRtf());
    // With UsePOL exactly "1", Proof Of Life is offered among the used hot keys.
    station->globals.GlobalP.UsePOL = u"1"_s;
    ASSERT_NO_FATAL_FAILURE(joinWithLog(2));
    rightClickAt(at(u"Asked"_s));
    EXPECT_EQ(submenu().title(), u"Locate HotKey"_s) << "view-only stations only locate";
    EXPECT_TRUE(submenu().isEnabled());
    EXPECT_EQ(items(), (QStringList{u"Demands"_s, u"Weapons"_s, u"Proof Of Life"_s}))
        << "the used ones fill the first items in index order";

    station->globals.GlobalP.UsePOL = u"1 "_s;
    rightClickAt(at(u"Asked"_s));
    EXPECT_EQ(items(), (QStringList{u"Demands"_s, u"Weapons"_s})) << "the proof of life only for exactly \"1\"";

    item(u"Weapons"_s)->trigger();
    // A whole-word search finds the bold label and the plain "weapons" in Alice's text.
    EXPECT_EQ(station->views.centre.SearchResultText->text(), u"Found 2"_s) << "the label and \"weapons\" in a text";
    QTextCursor c(mainLog().document());
    // Document positions count a line break as one character, not two. The +1 is needed because
    // charFormat reads the character before the cursor.
    c.setPosition(mainLog().toDocPosition(at(u"weapons are"_s)) + 1);
    EXPECT_EQ(c.charFormat().background().color(), search->findHighlightColor());
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
    EXPECT_FALSE(received().contains("ADDCHANGEHK")) << "locating sends nothing";
}

TEST_F(MainLogHotKeysTest, WhenLocateIsTheOnlyMode)
{
    // A log with no bold label, an event without proof of life.
    QByteArray plain = mainLogRtf();
    // Removing every bold run leaves no label, so no hot key is marked used.
    plain.replace("\\b ", "").replace("\\b0", "");
    withHotKeysAndLog(plain);
    station->globals.GlobalP.UsePOL = u"0"_s;
    ASSERT_NO_FATAL_FAILURE(joinWithLog(3));

    // A caret within the log's first ten characters always gives Locate, even at level 3.
    rightClickAt(5);
    EXPECT_EQ(submenu().title(), u"Locate HotKey"_s) << "a caret within the first ten characters";
    EXPECT_FALSE(submenu().isEnabled()) << "no hot key in use";
    EXPECT_TRUE(items().isEmpty());

    mainLog().select(at(u"Asked"_s), 5);
    // Only a press here; with text selected, the selection becomes the text to find.
    QTest::mousePress(mainLog().viewport(), Qt::RightButton, {}, QPoint(20, 20));
    search->mnuMLPop->hide();
    EXPECT_EQ(submenu().title(), u"Locate HotKey"_s) << "with text selected";
    EXPECT_EQ(search->FHLText, u"Asked"_s);

    rightClickAt(at(u"floorplan"_s));
    EXPECT_EQ(submenu().title(), u"Locate HotKey"_s) << "outside a notation";
    rightClickAt(at(u"Asked"_s));
    EXPECT_EQ(submenu().title(), u"Add HotKey to this Notation"_s);
    ASSERT_TRUE(waitScript()) << server.failure().toStdString();
}
