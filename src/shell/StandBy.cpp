/*
 * Shows a frameless "Loading Event" dialog that stays on top while an event loads. A row of hidden
 * red squares shows progress: each call to SetTicker reveals the square of one load step. T1
 * closes the dialog by itself after 200 firings, and Escape is swallowed so the user cannot
 * dismiss it.
 */
#include "shell/StandBy.h"
#include "platform/PlainText.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Converts layout sizes from twips at 15 per pixel, so 5400 becomes 360.
constexpr int px(int twips) { return twips / 15; }

} // namespace

// Always sets the stay-on-top hint, whatever `topmost` says, and returns false only for a null
// window.
bool MakeTopmost(bool topmost, QWidget* window)
{
    Q_UNUSED(topmost);
    if (!window)
        return false;
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing a window flag hides the window; put it back where it was.
    if (wasVisible)
        window->show();
    return true;
}

StandBy::StandBy(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(u"StandBy"_s);
    setWindowTitle(u"Loading Event"_s);
    setFixedSize(px(5400), px(2265));

    QLabel* title = plainLabel(u"Loading Event"_s, this);
    QFont big = title->font();
    big.setPointSize(18);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(0, 20, width(), 40);
    QLabel* wait = plainLabel(u"Please stand by"_s, this);
    wait->setAlignment(Qt::AlignCenter);
    wait->setGeometry(0, 64, width(), 24);

    int position = 0;
    // No square is made for step 10, and the squares after it close the gap: step 12 takes
    // position 11, at x = px(600 + 3960) = 304.
    for (int step = 0; step <= 12; ++step) {
        if (step == 10)
            continue;
        auto* square = new QFrame(this);
        square->setObjectName(u"Shape1_%1"_s.arg(step));
        square->setStyleSheet(u"background-color: red;"_s);
        square->setGeometry(px(600 + 360 * position), px(1800), px(135), px(135));
        square->hide();
        Shape1[size_t(step)] = square;
        ++position;
    }

    connect(&T1, &VbTimer::fired, this, &StandBy::T1_Timer);
    T1.setEnabled(true);
    MakeTopmost(true, this);
}

void StandBy::SetTicker(int step)
{
    // Steps outside 0 to 12 are ignored.
    if (step >= 0 && step < 13 && Shape1[size_t(step)])
        Shape1[size_t(step)]->show();
}

void StandBy::T1_Timer()
{
    ++ticks_;
    // The dialog closes after 200 firings, whether or not loading has finished.
    if (ticks_ >= 200) {
        T1.setEnabled(false);
        close();
    }
}

void StandBy::keyPressEvent(QKeyEvent* event)
{
    // Without this, QDialog would reject the dialog on Escape.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void StandBy::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(235, 240, 250));
    painter.setPen(QColor(30, 60, 120));
    // Shrinking the rectangle by one pixel keeps the right and bottom edges of the border inside
    // the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QDialog::paintEvent(event);
}

} // namespace qev
