#pragma once

#include <QCheckBox>

namespace qev {

// A check box in the look of a push button that stays down while ticked. It
// stays a check box to the keyboard and to screen readers (ticked or not,
// toggled by their toggle action), and the whole face takes the click. Where
// the stand-in for the designed type is wider, the caption is drawn smaller
// rather than cut off; the box's font stays the designed one.
class ButtonCheckBox : public QCheckBox {
public:
    ButtonCheckBox(const QString& caption, QWidget* parent);

    // The point size the caption is drawn at in the box's present width.
    qreal captionPointSize() const;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qev
