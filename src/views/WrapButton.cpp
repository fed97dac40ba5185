/*
 * Paints the button frame through the style with its caption blanked, then draws the caption
 * itself centred and word-wrapped in the contents area.
 */
#include "views/WrapButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace qev {

WrapButton::WrapButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent)
{
}

void WrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the option's copy is cleared; text() keeps the caption for drawItemText and for
    // accessibility.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                         QPalette::ButtonText);
}

} // namespace qev
