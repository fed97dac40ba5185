/*
 * Checks the message box layer in three ways. boxDisplayText's line break rewriting is tested on
 * its own. A recording box is shown from a VbTimer handler while an outer waitUntil spins the
 * event loop. The real QtMessageBoxes is driven by a BoxClicker that finds the open modal box,
 * reads what it shows and clicks a chosen button. The clicker has to exist before show is called,
 * because show does not return until the box closes.
 */
#include "platform/MessageBox.h"
#include "platform/VbTimer.h"
#include "platform/Wait.h"
#include "support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace qev;
using namespace Qt::StringLiterals;

TEST(MessageBox, DisplayTextTurnsCarriageReturnsIntoLineBreaks)
{
    struct Case { QString text; QString shown; };
    const Case cases[] = {
        {u"one\r\ntwo"_s, u"one\ntwo"_s},
        {u"Unable to load Setup Guide file.    \r\nFile not found"_s, u"Unable to load Setup Guide file.    \nFile not found"_s},
        {u"a\r\n\r\nb\r\n"_s, u"a\n\nb\n"_s},
        {u"lone\rcr"_s, u"lone\ncr"_s},
        {u"already\nsplit"_s, u"already\nsplit"_s},
        {u"  trailing blanks kept  "_s, u"  trailing blanks kept  "_s},
    };
    // Both CRLF pairs and lone carriage returns become a single newline, and blanks are left
    // untouched.
    for (const Case& c : cases)
        EXPECT_EQ(boxDisplayText(c.text), c.shown) << c.text.toStdString();
}

TEST(MessageBox, ABoxShownDuringANestedWaitIsRecordedAndTheWaitEndsRight)
{
    // Its one queued answer, No, is spent by the first box; the second show below is expected to
    // answer Ok.
    test::RecordingMessageBoxes boxes;
    boxes.answers.push_back(BoxAnswer::No);
    const BoxRequest expected{u"No Connection"_s, u"You are not connected to the VORN Tessivane Server."_s,
                              BoxIcon::Exclamation, BoxButtons::YesNo};

    // While the box is "open" the user takes longer than the outer wait allows.
    boxes.whileOpen = [](const BoxRequest&) { waitUntil([] { return false; }, 250); };

    VbTimer timer(30);
    BoxAnswer answer = BoxAnswer::Ok;
    bool handled = false;
    QObject::connect(&timer, &VbTimer::fired, &timer, [&] {
        // Disabling the timer first stops it from firing again, and opening a second box, while
        // the open box's nested wait runs the event loop.
        timer.setEnabled(false);
        answer = boxes.show(expected);
        handled = true;
    });
    timer.setEnabled(true);

    // The outer deadline passes while the box is open: the handler still ends,
    // and then so does the wait, without its flag.
    bool neverSet = false;
    // The box stays open for 250 ms against a 150 ms deadline; the wait returns false only after
    // the handler has finished.
    EXPECT_FALSE(waitUntil([&] { return neverSet; }, 150));
    EXPECT_TRUE(handled);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown.front(), expected);
    EXPECT_EQ(answer, BoxAnswer::No);

    // A wait whose flag the handler sets ends with it.
    boxes.whileOpen = nullptr;
    handled = false;
    timer.setEnabled(true);
    // With whileOpen cleared the box returns at once, and the wait ends as soon as the handler
    // sets its flag.
    EXPECT_TRUE(waitUntil([&] { return handled; }, 10000));
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(answer, BoxAnswer::Ok);
}

namespace {

// What the real box showed, read while it was open.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Waits for the real box to open, reads it and clicks the given button.
// Gives up after a few seconds by closing whatever modal window is open.
class BoxClicker {
public:
    // Polls every 10 ms, because show blocks in the box's own event loop and only timers can reach
    // it.
    BoxClicker(QMessageBox::StandardButton click, SeenBox& seen)
    {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this, click, &seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll_.stop();
            // The box is read before the click, since it closes once a button is pressed.
            seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->textFormat()};
            if (QAbstractButton* button = box->button(click))
                button->click();
            else
                box->done(-1);
        });
        poll_.start(10);
        // A fallback after 5000 ms closes whatever modal window is open, in case no message box is
        // ever found.
        QObject::connect(&giveUp_, &QTimer::timeout, &giveUp_, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        giveUp_.start(5000);
    }

private:
    // The timers are members, so they stop when each case's clicker goes out of scope.
    QTimer poll_;
    QTimer giveUp_;
};

} // namespace

TEST(MessageBox, TheRealBoxShowsExactlyWhatWasAskedAndReturnsTheClickedButton)
{
    struct Case {
        BoxIcon icon;
        BoxButtons buttons;
        QMessageBox::StandardButton click;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButtons qtButtons;
        BoxAnswer answer;
    };
    const Case cases[] = {
        {BoxIcon::Exclamation, BoxButtons::YesNo, QMessageBox::No, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, BoxAnswer::No},
        {BoxIcon::Critical, BoxButtons::Ok, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, BoxAnswer::Ok},
        {BoxIcon::Information, BoxButtons::OkCancel, QMessageBox::Cancel, QMessageBox::Information,
         QMessageBox::Ok | QMessageBox::Cancel, BoxAnswer::Cancel},
        {BoxIcon::None, BoxButtons::AbortRetryIgnore, QMessageBox::Retry, QMessageBox::NoIcon,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, BoxAnswer::Retry},
        {BoxIcon::Question, BoxButtons::YesNoCancel, QMessageBox::Yes, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, BoxAnswer::Yes},
        {BoxIcon::None, BoxButtons::RetryCancel, QMessageBox::Retry, QMessageBox::NoIcon,
         QMessageBox::Retry | QMessageBox::Cancel, BoxAnswer::Retry},
    };
    const QString title = u"File Load Error "_s;
    // The text carries both a CRLF and markup, so the case checks line break conversion and
    // plain-text display together.
    const QString text = u"Unable to load Setup Guide file.    \r\n<b>File not found</b>"_s;
    QtMessageBoxes boxes;
    for (const Case& c : cases) {
        SeenBox seen;
        // The clicker is built before show, so its polling is already running when the box opens.
        BoxClicker clicker(c.click, seen);
        EXPECT_EQ(boxes.show(title, text, c.icon, c.buttons), c.answer);
        EXPECT_EQ(seen.title, title);
        EXPECT_EQ(seen.text, u"Unable to load Setup Guide file.    \n<b>File not found</b>"_s);
        EXPECT_EQ(seen.icon, c.qtIcon);
        EXPECT_EQ(seen.buttons, c.qtButtons);
        // With plain text format, the <b> tags appear as typed instead of making the text bold.
        EXPECT_EQ(seen.format, Qt::PlainText) << "markup in a text must show as typed";
    }
}
