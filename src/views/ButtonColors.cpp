/*
 * Builds a button style sheet from a back colour and a faded copy of it for the disabled state.
 */
#include "views/ButtonColors.h"

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The window's button face, which a disabled colour fades towards.
const QColor kFace(0xEF, 0xEF, 0xEF);
constexpr double kDisabledColourShare = 0.25;

QColor fade(const QColor& colour)
{
    // Each channel keeps a quarter of the colour and three quarters of the face, rounded: red 255
    // gives 255*0.25 + 239*0.75 + 0.5 = 243.5, so 243.
    const auto mix = [](int c, int f) { return int(c * kDisabledColourShare + f * (1 - kDisabledColourShare) + 0.5); };
    return QColor(mix(colour.red(), kFace.red()), mix(colour.green(), kFace.green()),
                  mix(colour.blue(), kFace.blue()));
}

} // namespace

QString colouredButtonStyle(const QColor& back)
{
    return u"QPushButton { background-color: %1; }"
           u" QPushButton:disabled { background-color: %2; color: #595959; border: 1px solid #c0c0c0; }"_s
        .arg(back.name(), fade(back).name());
}

} // namespace qev
