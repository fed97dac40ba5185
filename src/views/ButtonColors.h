#pragma once

#include <QColor>
#include <QString>

namespace qev {

// The style sheet of a push button with a back colour of its own. Enabled,
// it shows the colour. Disabled, the colour fades most of the way to the
// button face and the caption turns dark grey: the button looks plainly
// disabled, unlike a full colour with a pale caption, and the caption stays
// readable on it.
QString colouredButtonStyle(const QColor& back);

} // namespace qev
