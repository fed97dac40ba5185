#pragma once

#include <QPushButton>

namespace qev {

// A push button whose caption breaks onto further lines when it is wider
// than the button, as the window's long captions ("Reload the Full ADMIN
// COMM Log File") need in their fixed places. The caption stays the
// button's text, so screen readers read it whole.
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    WrapButton(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qev
