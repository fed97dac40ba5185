#pragma once

#include <functional>

class QAbstractButton;
class QObject;

namespace qev {

// Runs `click` as an option button's Click: whenever the button becomes the
// chosen one, whoever chose it (the mouse, the keyboard, a screen reader's
// toggle action, which checks it without a click, or code), and when the user
// clicks it again while it is already chosen. Unchecking runs nothing.
void onOptionClick(QAbstractButton* button, QObject* context, std::function<void()> click);

} // namespace qev
