/*
 * Builds the main window's top row at design places given in twips and turned into pixels with px.
 * ViewButton keeps its back colour in back_ and mirrors it both in a style sheet and in the
 * accessible description. forView maps the view numbers 1 to 5 to their buttons. setNocButtonShown
 * reshapes the ADMIN button around the NOC button's slot.
 */
#include "views/ViewButtons.h"
#include "platform/PlainText.h"

#include "views/ButtonColors.h"
#include "views/Twips.h"

#include <QLabel>
#include <QProgressBar>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr int kButtonTop = 50;
// 375 twips gives (375 + 7) / 15 = 25 px.
constexpr int kButtonHeight = 375;
// 1815 twips is 121 px and 855 twips is 57 px.
constexpr int kWideButton = 1815;
constexpr int kNarrowButton = 855;

// Each button starts disabled; the join hooks enable it later.
ViewButton* viewButton(QWidget* parent, const char* name, const QString& caption, int left, int width)
{
    auto* button = new ViewButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(px(left), px(kButtonTop), px(width), px(kButtonHeight));
    button->setEnabled(false);
    return button;
}

} // namespace

ViewButton::ViewButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent)
{
    QFont f(u"Tahoma"_s);
    f.setPointSizeF(9.75);
    setFont(f);
    // Strong focus lets the keyboard reach the buttons as well as the mouse.
    setFocusPolicy(Qt::StrongFocus);
}

void ViewButton::setBackColor(const QColor& color)
{
    // back_ is kept apart from the style sheet, so backColor and isRed report exactly what was
    // set.
    back_ = color;
    if (color.isValid())
        setStyleSheet(colouredButtonStyle(color));
    else
        setStyleSheet(QString());
    // Only exact green or red gets a description; any other colour clears it.
    if (color == green())
        setAccessibleDescription(u"Current view"_s);
    else if (color == red())
        setAccessibleDescription(u"New entries"_s);
    else
        setAccessibleDescription(QString());
}

void ViewButton::setBold(bool bold)
{
    // font() returns a copy, so only the bold flag changes and is then set back.
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void ViewButtons::build(QWidget* parent)
{
    Command11 = viewButton(parent, "Command11", u"Main Log"_s, 120, kWideButton);
    Command12 = viewButton(parent, "Command12", u"NPP Report"_s, 2040, kWideButton);
    Command13 = viewButton(parent, "Command13", u"ADMIN"_s, 3960, kNarrowButton);
    Command24 = viewButton(parent, "Command24", u"NOC"_s, 4920, kNarrowButton);
    Command14 = viewButton(parent, "Command14", u"Records"_s, 5880, kWideButton);

    PB1 = new QProgressBar(parent);
    PB1->setObjectName(u"PB1"_s);
    PB1->setAccessibleName(u"Download progress"_s);
    PB1->setTextVisible(false);
    PB1->setGeometry(px(7800), px(120), px(3000), px(255));
    PB1->setValue(0);
    PB1->hide();

    // Green digits on black, large enough to read across the room.
    CDown = plainLabel(u"00:00:00"_s, parent, u"Deadline"_s);
    CDown->setObjectName(u"CDown"_s);
    CDown->setAlignment(Qt::AlignCenter);
    CDown->setAutoFillBackground(true);
    QPalette palette = CDown->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(0, 255, 0));
    CDown->setPalette(palette);
    QFont countdownFont(u"Tahoma"_s);
    countdownFont.setPointSizeF(14.25);
    CDown->setFont(countdownFont);
    CDown->setGeometry(px(10800), px(60), px(1215), px(330));
    CDown->hide();
}

ViewButton* ViewButtons::forView(int view) const
{
    switch (view) {
    case 1: return Command11;
    case 2: return Command12;
    case 3: return Command13;
    case 4: return Command24;
    case 5: return Command14;
    default: return nullptr;
    }
}

void ViewButtons::setNocButtonShown(bool shown)
{
    // The widths follow from the places. A narrow ADMIN button at 3960 ends at 4815, before NOC at
    // 4920. A wide one ends at 5775, before Records at 5880. The height is kept.
    Command13->resize(px(shown ? kNarrowButton : kWideButton), Command13->height());
    Command24->setVisible(shown);
    // Hiding does not disable the button, it only takes it off the screen.
    if (shown)
        Command24->setEnabled(true);
}

} // namespace qev
