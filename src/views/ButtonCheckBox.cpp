/*
 * Draws a check box as a push button: hitButton lets the whole rectangle take clicks, and
 * paintEvent draws the push-button control with a caption shrunk by captionPointSize until it fits
 * the style's contents rectangle.
 */
#include "views/ButtonCheckBox.h"

#include <QFontMetricsF>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace qev {

namespace {

constexpr qreal kSmallestPointSize = 6;
constexpr qreal kPointStep = 0.25;

} // namespace

ButtonCheckBox::ButtonCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent)
{
}

bool ButtonCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

qreal ButtonCheckBox::captionPointSize() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    const qreal room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    QFont f = font();
    qreal size = f.pointSizeF();
    // Tries the font's own size first, then a quarter point less each time; if nothing above 6
    // fits, 6 is returned without being measured.
    for (; size > kSmallestPointSize; size -= kPointStep) {
        f.setPointSizeF(size);
        if (QFontMetricsF(f).horizontalAdvance(text()) <= room)
            break;
    }
    return size;
}

void ButtonCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QFont f = font();
    f.setPointSizeF(captionPointSize());
    painter.setFont(f);
    QStyleOptionButton option;
    option.initFrom(this);
    option.fontMetrics = painter.fontMetrics();
    option.text = text();
    // Pressed or ticked draws sunken, so a ticked box stays down.
    option.state |= (isChecked() || isDown()) ? QStyle::State_Sunken : QStyle::State_Raised;
    if (isChecked())
        option.state |= QStyle::State_On;
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace qev
