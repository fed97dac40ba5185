/*
 * Drives the sticky note organizer and the single-note editor against the slotted note collection,
 * numbered 1 to kStickySlots. Each test registers a whenOpen callback before the click or menu
 * that opens the modal dialog, and checks its results after that call returns. The organizer works
 * on its own copy of the notes. Cancel leaves PresetNotes and the notes file untouched. Save
 * copies the notes back and enables StickySaveTIM, which writes the file a little later. Message
 * boxes are captured in boxes.shown, with answers taken in order from boxes.answers.
 */
#include "tools/StickyFixture.h"

#include "tools/StickyEditor.h"
#include "tools/StickyNotesFile.h"
#include "tools/StickyOrganizer.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev::test {

namespace {

class StickyEditorsTest : public StickyFixture {
protected:
    void SetUp() override
    {
        StickyFixture::SetUp();
        // The startup load fills the collection; most tests then overwrite PresetNotes.
        startUpLoad();
    }

    // The collection's notes, blank slots as "".
    static StickySlots notesAt(std::initializer_list<std::pair<int, QByteArray>> notes)
    {
        StickySlots slots;
        // Every slot starts as a single space, which the organizer counts and shows as blank.
        for (int slot = 1; slot <= kStickySlots; ++slot)
            slots[slot] = " ";
        for (const auto& [slot, text] : notes)
            slots[slot] = text;
        return slots;
    }

    void openOrganizer(std::function<void(SNOrganizer&)> act)
    {
        whenOpen<SNOrganizer>(std::move(act));
        // The trigger comes after whenOpen so the callback is ready when the dialog opens.
        client->Main().menus.mnuStickyOrganizer->trigger();
    }

    static void select(SNOrganizer& o, std::initializer_list<int> slots)
    {
        // Row index is slot minus one; the first listed slot becomes current, with NoUpdate so the
        // selection just made is kept. The list must not be empty.
        o.SV1->clearSelection();
        for (const int slot : slots)
            o.SV1->topLevelItem(slot - 1)->setSelected(true);
        o.SV1->setCurrentItem(o.SV1->topLevelItem(*slots.begin() - 1), 1, QItemSelectionModel::NoUpdate);
    }

    static QByteArray noteIn(SNOrganizer& o, int slot) { return o.SV1->topLevelItem(slot - 1)->text(1).toLatin1(); }
};

} // namespace

TEST_F(StickyEditorsTest, MovesFollowTheNoteAndStopAtTheEndsAndAtBlanks)
{
    // Four notes give "4 Notes in Collection" and 96 free spaces out of 100 slots.
    sticky->PresetNotes = notesAt({{1, "a"}, {2, "b"}, {5, "e"}, {100, "z"}});
    const QByteArray fileBefore = fileBytes(iniPath());
    openOrganizer([&](SNOrganizer& o) {
        EXPECT_EQ(o.windowTitle(), u"Sticky Note Organizer  -  4 Notes in Collection"_s);
        EXPECT_EQ(o.Label1->text(), u"96 Free Spaces Left"_s);
        EXPECT_EQ(o.SV1->currentItem(), o.SV1->topLevelItem(0));
        // Moving up swaps the note with the slot above, so "e" goes to 4 and slot 5 turns blank;
        // both the current row and the selection follow the note.
        select(o, {5});
        o.MoveUp->click();
        EXPECT_EQ(noteIn(o, 4), "e");
        EXPECT_EQ(noteIn(o, 5), " ");
        EXPECT_EQ(o.currentRow, 4);
        EXPECT_TRUE(o.SV1->topLevelItem(3)->isSelected());
        o.MoveUp->click();
        EXPECT_EQ(noteIn(o, 3), "e");
        // Slot 1 up and slot 100 down change nothing, and moving blank slot 50 down leaves 51
        // blank.
        select(o, {1});
        o.MoveUp->click();
        select(o, {100});
        o.MoveDown->click();
        select(o, {50});
        o.MoveDown->click();
        EXPECT_EQ(noteIn(o, 1), "a");
        EXPECT_EQ(noteIn(o, 100), "z");
        EXPECT_EQ(noteIn(o, 51), " ");
        select(o, {1});
        o.MoveDown->click();
        EXPECT_EQ(noteIn(o, 1), "b");
        EXPECT_EQ(noteIn(o, 2), "a");
        // None of these moves raises a message box.
        EXPECT_TRUE(boxes.shown.empty());
        o.CancelExit->click();
    });
    // Cancelled: the collection, the list and the file stay as they were.
    EXPECT_EQ(sticky->PresetNotes[3], " ");
    EXPECT_EQ(sticky->PresetNotes[1], "a");
    // The 200 ms pause gives a wrongly started save time to write before the file is compared.
    QTest::qWait(200);
    EXPECT_EQ(fileBytes(iniPath()), fileBefore);
    EXPECT_FALSE(sticky->StickySaveTIM.enabled());
}

TEST_F(StickyEditorsTest, SortClosesTheGapsAndSaveWritesTheFileSoonAfter)
{
    sticky->PresetNotes = notesAt({{2, "relax"}, {7, "Come Out"}, {9, "Listen"}});
    // An empty string also counts as a gap: after sorting, slot 50 holds a single space like every
    // other blank.
    sticky->PresetNotes[50] = "";
    openOrganizer([&](SNOrganizer& o) {
        o.SortNotes->click();
        o.SaveExit->click();
    });
    const StickySlots expected = notesAt({{1, "Come Out"}, {2, "Listen"}, {3, "relax"}});
    EXPECT_EQ(sticky->PresetNotes, expected);
    EXPECT_TRUE(sticky->StickySaveTIM.enabled());
    // The file is written only when the timer fires, so the wait lasts up to ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileBytes(iniPath()) == stickyNotesFileBytes(expected); }, 10000));
    EXPECT_EQ(list()->topLevelItem(0)->text(1), u"Come Out"_s);
}

TEST_F(StickyEditorsTest, AddEditAndDelete)
{
    // Slot 2 is the first blank, so Add fills it even though row 60 is selected.
    sticky->PresetNotes = notesAt({{1, "one"}, {2, ""}, {3, "three"}});
    // 130 characters is longer than the 95 the single-note editor lets a user type; the organizer
    // takes it whole.
    const QString longText(130, u'w');
    openOrganizer([&](SNOrganizer& o) {
        // "Add" fills the first blank slot, whatever row is selected.
        whenOpen<NoteMOD>([](NoteMOD& m) {
            EXPECT_EQ(m.windowTitle(), u"Add New Sticky Note"_s);
            EXPECT_TRUE(m.Text1->text().isEmpty());
            QTest::keyClicks(m.Text1, u"new note"_s);
            QTest::keyClick(m.Text1, Qt::Key_Return);
        });
        select(o, {60});
        o.AddNew->click();
        EXPECT_EQ(noteIn(o, 2), "new note");

        // "Edit" on a blank row writes that very slot, with no length limit.
        whenOpen<NoteMOD>([&](NoteMOD& m) {
            EXPECT_EQ(m.windowTitle(), u"Edit Sticky Note"_s);
            EXPECT_EQ(m.Text1->text(), u" "_s);
            m.Text1->setText(longText);
            m.Apply->click();
        });
        select(o, {70});
        o.EditSelected->click();
        EXPECT_EQ(o.SV1->topLevelItem(69)->text(1), longText);

        // "Cancel" changes nothing.
        whenOpen<NoteMOD>([](NoteMOD& m) {
            m.Text1->setText(u"dropped"_s);
            m.Cancel->click();
        });
        select(o, {1});
        o.EditSelected->click();
        EXPECT_EQ(noteIn(o, 1), "one");

        // Slot 100 is blank, so removing slots 1 and 100 takes the count from four notes to three.
        select(o, {1, 100});
        o.DeleteSelected->click();
        EXPECT_EQ(noteIn(o, 1), "");
        EXPECT_EQ(o.windowTitle(), u"Sticky Note Organizer  -  3 Notes in Collection"_s);

        // With no row selected the user is told.
        o.SV1->clearSelection();
        o.EditSelected->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"Error"_s);
        EXPECT_EQ(boxes.shown[0].text, u"Error: #91 Object variable or With block variable not set"_s);
        EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
        o.SaveExit->click();
    });
    EXPECT_EQ(sticky->PresetNotes[1], "");
    EXPECT_EQ(sticky->PresetNotes[2], "new note");
    EXPECT_EQ(sticky->PresetNotes[70], QByteArray(130, 'w'));
}

TEST_F(StickyEditorsTest, DeleteAllAsksAndAFullCollectionTakesNoMore)
{
    for (int slot = 1; slot <= kStickySlots; ++slot)
        sticky->PresetNotes[slot] = "n" + QByteArray::number(slot);
    openOrganizer([&](SNOrganizer& o) {
        o.AddNew->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0],
                  (BoxRequest{u"Collection Full"_s, u"Your Sticky Note Collection is full.  "_s, BoxIcon::Information}));

        // The first Delete All gets No, so all 100 notes stay; the second gets Yes and empties the
        // organizer's copy.
        boxes.answers = {BoxAnswer::No, BoxAnswer::Yes};
        o.DeleteAll->click();
        EXPECT_EQ(o.TotalNotes(), 100);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].title, u"Delete ALL Sticky Notes"_s);
        EXPECT_EQ(boxes.shown[1].text, u"This action will remove ALL Sticky Notes from your Collection!\r\n"
                                       u"Are you sure you want to Delete ALL?"_s);
        EXPECT_EQ(boxes.shown[1].buttons, BoxButtons::YesNo);
        o.DeleteAll->click();
        EXPECT_EQ(o.windowTitle(), u"Sticky Note Organizer  -  0 Notes in Collection"_s);
        EXPECT_EQ(o.Label1->text(), u"100 Free Spaces Left"_s);
        o.CancelExit->click();
    });
    // Cancel keeps the full collection.
    EXPECT_EQ(sticky->PresetNotes[100], "n100");
}

TEST_F(StickyEditorsTest, TheSingleNoteEditorLimitsTypingOnly)
{
    sticky->PresetNotes[4] = QByteArray(120, 'L');
    standInNocView(3);

    // A longer stored note is shown and kept whole; typing more is refused.
    selectRow(4);
    whenOpen<StickyEditor>([](StickyEditor& e) {
        EXPECT_EQ(e.windowTitle(), u"Edit this Sticky Note"_s);
        EXPECT_EQ(e.Text1->text().size(), 120);
        // Moves the cursor to the end without selecting, so typed keys would be added after the
        // stored text.
        e.Text1->end(false);
        QTest::keyClicks(e.Text1, u"xyz"_s);
        EXPECT_EQ(e.Text1->text().size(), 120);
        QTest::keyClick(e.Text1, Qt::Key_Return);
    });
    sticky->mnuEdSticky->trigger();
    // The chosen slot is recorded even though the text did not change.
    EXPECT_EQ(client->shell.StickyEditIndex, 4);
    EXPECT_EQ(sticky->PresetNotes[4], QByteArray(120, 'L'));

    // Typing stops at 95 characters; Done stores the text.
    selectRow(3);
    whenOpen<StickyEditor>([](StickyEditor& e) {
        e.Text1->clear();
        QTest::keyClicks(e.Text1, QString(100, u'k'));
        // kMostTyped is 95, as the stored result below shows.
        EXPECT_EQ(e.Text1->text().size(), StickyEditor::kMostTyped);
        e.Command1->click();
    });
    sticky->mnuEdSticky->trigger();
    EXPECT_EQ(sticky->PresetNotes[3], QByteArray(95, 'k'));

    // No row selected: slot 1. An emptied box leaves the slot blank and the
    // list shows an empty row there.
    list()->clearSelection();
    list()->setCurrentItem(nullptr);
    whenOpen<StickyEditor>([](StickyEditor& e) {
        EXPECT_EQ(e.Text1->text(), u"Stay Calm"_s);
        e.Text1->clear();
        e.Command1->click();
    });
    sticky->mnuEdSticky->trigger();
    EXPECT_EQ(client->shell.StickyEditIndex, 1);
    EXPECT_EQ(sticky->PresetNotes[1], "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return list()->topLevelItem(0)->text(1).isEmpty(); }, 10000));
    // The saved file's first line is empty for slot 1, and lines end in CRLF.
    EXPECT_TRUE(fileBytes(iniPath()).startsWith("\r\nRelax\r\n"));

    // "Access Denied" opens no editor.
    client->Main().StBar1->setPanelText(3, u"Access Denied"_s);
    selectRow(2);
    sticky->mnuEdSticky->trigger();
    // No editor opens, but StickyEditIndex still moves to the selected slot.
    EXPECT_EQ(sticky->editor(), nullptr);
    EXPECT_EQ(client->shell.StickyEditIndex, 2);
}

// A note the server could not take as typed is not stored: the user is told
// which characters, and the box keeps them to change.
TEST_F(StickyEditorsTest, ANoteThatCannotGoToTheServerIsNamedAndKept)
{
    sticky->PresetNotes = notesAt({{1, "one"}});
    openOrganizer([&](SNOrganizer& o) {
        whenOpen<NoteMOD>([&](NoteMOD& m) {
            m.Text1->setText(u"Exit \u2192 north"_s);
            m.Apply->click();
            // Apply with text that cannot be sent leaves the dialog open; the message lists the
            // offending character after ": ".
            EXPECT_TRUE(m.isVisible());
            EXPECT_EQ(m.Text1->text(), u"Exit \u2192 north"_s);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].title, u"Text Not Sent"_s);
            EXPECT_TRUE(boxes.shown[0].text.contains(u": \u2192\r\n"_s)) << boxes.shown[0].text.toStdString();
            // Plain text applied a second time is accepted and closes the dialog.
            m.Text1->setText(u"Exit north"_s);
            m.Apply->click();
        });
        select(o, {1});
        o.EditSelected->click();
        EXPECT_EQ(noteIn(o, 1), "Exit north");
        o.SaveExit->click();
    });
    EXPECT_EQ(sticky->PresetNotes[1], "Exit north");
}

} // namespace qev::test
