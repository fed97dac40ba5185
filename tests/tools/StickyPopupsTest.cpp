/*
 * Tests that sticky notes received from the server open as frameless, always-on-top popup windows
 * in numbered slots, and how those windows size their text, close and move. The fixture's
 * receiving() grants the NOC view and ticks the receive box. receive() feeds a server message
 * straight into the protocol dispatcher, and sized() waits until a popup's text-sizing timer has
 * stopped. One test goes round a FakeServer that answers a sent note with the same note back; the
 * others dispatch "SNOCUP" messages directly. Slots count from zero, while window titles count
 * from one.
 */
#include "tools/StickyFixture.h"

#include "fakeserver/FakeScript.h"
#include "protocol/ServerProtocol.h"
#include "tools/StickyPopup.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev::test {

namespace {

class StickyPopupsTest : public StickyFixture {
protected:
    StickyPopups& popups() { return sticky->popups; }
    // The message skips the socket and goes to the dispatcher as if it had arrived, so a popup it
    // opens is already counted when the call returns; the tests read openCount() at once.
    void receive(const QByteArray& message) { station->protocol.dispatcher.WS1_DataArrival(message); }

    // The NOC view granted and "Receive Sticky Notes" ticked.
    void receiving()
    {
        standInNocView(2);
        station->views.centre.Check2->setChecked(true);
    }

    // The window in `slot` once its text has been sized.
    StickyPopup* sized(int slot)
    {
        StickyPopup* popup = popups().window(slot);
        // Null means either no window in the slot or a sizing timer still running after ten
        // seconds, so callers assert on the result before using it.
        if (!popup || !QTest::qWaitFor([popup] { return !popup->Timer1.enabled(); }, 10000))
            return nullptr;
        return popup;
    }
};

// The global position is mapped from the widget point, so a drag that works from global positions
// sees the same offset as the local one; the event is delivered synchronously.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST_F(StickyPopupsTest, ANoteSentComesBackAsAPopup)
{
    FakeServer server;
    // The server expects the preset text of the selected row and replies with it as a received
    // note, so one round trip checks the send and also opens the popup.
    server.script().expect("STNOTERelax").send("SNOCUPRelax");
    ASSERT_TRUE(connectTo(server)) << server.failure().toStdString();
    startUpLoad();
    receiving();
    selectRow(2);
    station->views.centre.Command22->click();
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popups().openCount() == 1; }, 10000));

    StickyPopup* popup = sized(0);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->windowTitle(), u"Sticky Note # 1"_s);
    EXPECT_EQ(popup->Label5->text(), u"Sticky Note # 1"_s);
    EXPECT_EQ(popup->Label3->text(), u"0"_s);
    EXPECT_EQ(popup->Label1->text(), u"Relax"_s);
    EXPECT_EQ(popup->Label1->font().pointSize(), 45);
    EXPECT_EQ(popup->Label1->palette().color(QPalette::WindowText), QColor(5, 5, 5));
    EXPECT_EQ(popup->size(), QSize(240, 201));
    const Qt::WindowFlags flags = popup->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    // Only the note is part of the window: its corners are not.
    EXPECT_FALSE(popup->mask().contains(QPoint(0, 0)));
    // For a 240 by 201 window this is the bottom-right pixel, the counterpart of the top-left one
    // above.
    EXPECT_FALSE(popup->mask().contains(QPoint(239, 200)));
    EXPECT_TRUE(popup->mask().contains(QPoint(120, 100)));
    EXPECT_TRUE(popup->mask().contains(popup->Label4->geometry().center()));
}

TEST_F(StickyPopupsTest, NoPopupWithoutTheNocViewOrTheTick)
{
    startUpLoad();
    standInNocView(2);
    // Three messages change one condition at a time: tick missing, then NOC button hidden, then
    // both present. Only the last should open a window.
    receive("SNOCUPnot ticked");
    EXPECT_EQ(popups().openCount(), 0);

    station->views.centre.Check2->setChecked(true);
    station->views.buttons.setNocButtonShown(false);
    receive("SNOCUPno NOC view");
    EXPECT_EQ(popups().openCount(), 0);

    station->views.buttons.setNocButtonShown(true);
    // A note with nothing after the prefix still opens a window, with an empty label at 45 points,
    // the size the table gives for length 0.
    receive("SNOCUP");
    ASSERT_EQ(popups().openCount(), 1);
    StickyPopup* empty = sized(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Label1->text(), QString());
    EXPECT_EQ(empty->Label1->font().pointSize(), 45);
}

TEST_F(StickyPopupsTest, NotesTakeTheLowestFreeSlotAndShowTheirTextPlainly)
{
    receiving();
    // The markup must reach the label as literal text, and the single byte 0xE9 must arrive as é.
    receive("SNOCUP<b>one</b>");
    receive("SNOCUPtwo");
    receive("SNOCUPthree \xE9");
    ASSERT_EQ(popups().openCount(), 3);
    EXPECT_EQ(popups().window(0)->Label1->textFormat(), Qt::PlainText);
    EXPECT_EQ(popups().window(0)->Label1->text(), u"<b>one</b>"_s);
    EXPECT_EQ(popups().window(2)->Label1->text(), u"three \u00e9"_s);
    EXPECT_EQ(popups().window(2)->windowTitle(), u"Sticky Note # 3"_s);

    // A click on the red cross closes number 2 and frees its slot.
    StickyPopup* second = popups().window(1);
    QTest::mouseClick(second->Label4, Qt::LeftButton);
    EXPECT_EQ(popups().window(1), nullptr);
    // With slot 1 freed, the new note takes slot 1 rather than slot 3, and its title follows the
    // slot, "# 2".
    receive("SNOCUPfour");
    ASSERT_TRUE(popups().window(1));
    EXPECT_EQ(popups().window(1)->windowTitle(), u"Sticky Note # 2"_s);
    EXPECT_EQ(popups().window(1)->Label1->text(), u"four"_s);
    EXPECT_EQ(popups().openCount(), 3);

    // A right-button click on the cross closes nothing.
    QTest::mouseClick(popups().window(0)->Label4, Qt::RightButton);
    EXPECT_TRUE(popups().window(0));
}

TEST_F(StickyPopupsTest, TheTextSizeFollowsTheLength)
{
    // Each pair is a note length and its point size, taken at both edges of each band. For
    // example, 5 gives 45 and 6 gives 36, and 55 through 75 all give 18.
    const std::pair<int, int> sizes[] = {{0, 45},  {5, 45},  {6, 36},  {9, 36},  {10, 28}, {14, 28}, {15, 26},
                                         {31, 26}, {32, 20}, {54, 20}, {55, 18}, {75, 18}, {76, 14}, {500, 14}};
    for (const auto& [length, points] : sizes)
        EXPECT_EQ(stickyNoteFontSize(length), points) << length;

    receiving();
    receive("SNOCUP" + QByteArray(55, 'x'));
    StickyPopup* popup = popups().window(0);
    ASSERT_TRUE(popup);
    // Drawn at the design size first, sized 5 ms later.
    EXPECT_DOUBLE_EQ(popup->Label1->font().pointSizeF(), 21.75);
    ASSERT_TRUE(sized(0));
    EXPECT_EQ(popup->Label1->font().pointSize(), 18);
}

TEST_F(StickyPopupsTest, TheLeftButtonDragsTheNote)
{
    receiving();
    receive("SNOCUPdrag me");
    StickyPopup* popup = popups().window(0);
    ASSERT_TRUE(popup);
    popup->move(300, 200);
    const QPoint start = popup->pos();
    // The press at (100, 20) and the move to (130, 45) should shift the window by their
    // difference, (30, 25).
    sendMouse(popup, QEvent::MouseButtonPress, {100, 20}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(popup, QEvent::MouseMove, {130, 45}, Qt::NoButton, Qt::LeftButton);
    sendMouse(popup, QEvent::MouseButtonRelease, {130, 45}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(popup->pos(), start + QPoint(30, 25));

    const QPoint moved = popup->pos();
    sendMouse(popup, QEvent::MouseButtonPress, {100, 20}, Qt::RightButton, Qt::RightButton);
    sendMouse(popup, QEvent::MouseMove, {150, 60}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(popup->pos(), moved);
}

TEST_F(StickyPopupsTest, At501OpenNotesFurtherNotesAreDropped)
{
    receiving();
    // Every slot is filled. The asserts below show that kSlots is 501 here, with the last title "#
    // 501".
    for (int i = 0; i < StickyPopups::kSlots; ++i)
        receive("SNOCUPnote " + QByteArray::number(i));
    ASSERT_EQ(popups().openCount(), 501);
    EXPECT_EQ(popups().window(500)->windowTitle(), u"Sticky Note # 501"_s);
    // A note beyond the last slot is dropped without any message box.
    receive("SNOCUPone too many");
    EXPECT_EQ(popups().openCount(), 501);
    EXPECT_TRUE(boxes.shown.empty());
    popups().closeAll();
    // closeAll() may finish later, so the count is polled until it reaches zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popups().openCount() == 0; }, 10000));
}

} // namespace qev::test
