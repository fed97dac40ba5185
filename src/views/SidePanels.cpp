/*
 * Creates the child widgets of the main window's right column and of the player strip. Each widget
 * gets its object name through named(), along with captions, fonts, colours, accessible names and
 * starting states. Inside the column's frames, widgets are placed with numbers passed through
 * px(). Outside them, widgets are at most sized, and the two lone buttons sit at 0, 0. The player
 * strip's widgets get no geometry here at all. Several controls start disabled or hidden, and
 * every pointer of the two structs stays null until its build() runs.
 */
#include "views/SidePanels.h"
#include "platform/PlainText.h"

#include "views/ButtonCheckBox.h"
#include "views/FileListBox.h"
#include "views/Named.h"
#include "views/Twips.h"
#include "views/WindowFont.h"
#include "views/WrapButton.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Every caption button of the column is a WrapButton made here. The height defaults to 495, in the
// same units as the other numbers passed to px().
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                    int height = 495)
{
    QPushButton* b = named(new WrapButton(caption, parent), name);
    b->setGeometry(px(left), px(top), px(width), px(height));
    return b;
}

} // namespace

void RightColumn::build(QWidget* parent)
{
    Frame5 = named(new QGroupBox(u"Search"_s, parent), "Frame5");
    Frame5->resize(px(2415), px(1995));
    Text1 = named(new QLineEdit(Frame5), "Text1");
    Text1->setAccessibleName(u"Search Text"_s);
    Text1->setGeometry(px(120), px(240), px(2175), px(300));
    // The search text starts disabled.
    Text1->setEnabled(false);
    // One button a row, in a smaller type so the long captions fit the column.
    Command4 = button(Frame5, "Command4", u"Find"_s, 120, 585, 2175, 315);
    Command8 = button(Frame5, "Command8", u"Find and Highlight"_s, 120, 930, 2175, 315);
    Command6 = button(Frame5, "Command6", u"Highlight Selected Text"_s, 120, 1275, 2175, 315);
    Command7 = button(Frame5, "Command7", u"Remove Selected Highlight"_s, 120, 1620, 2175, 315);
    for (QPushButton* b : {Command4, Command8, Command6, Command7}) {
        // Each button's own font is copied and only its size is changed, so family and weight stay
        // as the button had them.
        QFont f = b->font();
        f.setPointSizeF(7.5);
        b->setFont(f);
    }

    Frame4 = named(new QGroupBox(u"Last Proof of Life"_s, parent), "Frame4");
    // As high as the room above the search frame, for a stamp of two lines.
    Frame4->resize(px(2415), px(600));
    // The group box's title uses this bold 8.25 pt Tahoma. Label8 sets its own font, so it does
    // not take this one.
    QFont frameFont(u"Tahoma"_s);
    frameFont.setPointSizeF(8.25);
    frameFont.setBold(true);
    Frame4->setFont(frameFont);
    // The caption sits on the frame's top line, so the box below it has room
    // for a stamp of two lines.
    Frame4->setStyleSheet(u"QGroupBox { border: 1px solid #b4b4b4; border-radius: 2px; margin-top: 7px; }"
                          u" QGroupBox::title { color: #c00000; subcontrol-origin: margin; left: 6px;"
                          u" padding: 0px 2px; }"_s);
    // The stamp label starts empty.
    Label8 = named(plainLabel(QString(), Frame4, u"Last Proof of Life"_s), "Label8");
    QFont stampFont(u"Tahoma"_s);
    stampFont.setPointSizeF(9.75);
    stampFont.setBold(true);
    // A narrow face stands in where the designed one is missing.
    stampFont.setFamilies({u"Tahoma"_s, u"DejaVu Sans Condensed"_s});
    Label8->setFont(stampFont);
    Label8->setWordWrap(true);
    Label8->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Its top at 210 leaves the caption band above it, and 210 + 360 = 570 stays inside the
    // frame's height of 600.
    Label8->setGeometry(px(75), px(210), px(2265), px(360));
    Frame4->hide();

    // Both lone buttons take the default height, sit at 0, 0 of the parent and start disabled.
    Text_Button = button(parent, "Text_Button", u"Text Conversations"_s, 0, 0, 2175);
    Text_Button->setEnabled(false);
    IntULbtn = button(parent, "IntULbtn", u" Intel Upload Files"_s, 0, 0, 2175);
    IntULbtn->setEnabled(false);

    Label1 = named(plainLabel(u"Recordings"_s, parent), "Label1");
    Label1->resize(px(2415), px(300));
    LV = named(new QTreeWidget(parent), "LV");
    LV->setAccessibleName(u"Recordings"_s);
    // Rows are flat: with no root decoration, no indent is reserved for expand marks.
    LV->setRootIsDecorated(false);
    LV->setHeaderLabels({u"File Name"_s, u"Duration"_s});
    Label1->setBuddy(LV);
    File1 = named(new FileListBox(u"*.mp3"_s, parent), "File1");

    Frame8 = named(new QFrame(parent), "Frame8");
    Frame8->resize(px(2295), px(975));
    Frame8->setAutoFillBackground(true);
    // A palette built from one colour derives its other roles from it; with auto-fill on, the
    // Window role paints the panel.
    Frame8->setPalette(QPalette(QColor(255, 255, 0)));
    Frame8->setAccessibleName(u"New Intel Upload File"_s);
    // setFont() copies noticeFont, so raising it to 11.25 pt for the name leaves the caption at
    // 9.75 pt.
    QFont noticeFont(u"Tahoma"_s);
    noticeFont.setPointSizeF(9.75);
    Label2 = named(new QLabel(u"New Intel Upload File:"_s, Frame8), "Label2");
    Label2->setFont(noticeFont);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setGeometry(px(60), px(60), px(2175), px(300));
    Label3 = named(new QLabel(Frame8), "Label3");
    // Plain text, so a file name is never read as rich-text markup.
    Label3->setTextFormat(Qt::PlainText);
    Label3->setAccessibleDescription(u"New intel upload file name"_s);
    noticeFont.setPointSizeF(11.25);
    Label3->setFont(noticeFont);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setFrameShape(QFrame::Box);
    Label3->setAutoFillBackground(true);
    // The name box fills with the Base role and draws with Text, both from the palette it inherits
    // from the yellow frame, so it stands apart from the panel's Window fill.
    Label3->setBackgroundRole(QPalette::Base);
    Label3->setForegroundRole(QPalette::Text);
    Label3->setGeometry(px(60), px(420), px(2175), px(435));
    Frame8->hide();
}

void PlayerStrip::build(QWidget* parent)
{
    Frame3 = named(new QGroupBox(parent), "Frame3");
    Frame3->setAccessibleName(u"Player"_s);
    PlayGRFX = named(new QFrame(Frame3), "PlayGRFX");
    PlayGRFX->setAccessibleName(u"Waveform"_s);
    PlayGRFX->setAutoFillBackground(true);
    // A dark blue background, painted because auto-fill is on.
    PlayGRFX->setPalette(QPalette(QColor(0, 0, 0x40)));
    PlayGRFX->setCursor(Qt::IBeamCursor);

    // Each media button shows only the style's standard icon; the word goes to the accessible name
    // and the tooltip. Frame3 is reached through this, so it must exist before the lambda is
    // called.
    const auto mediaButton = [this](const char* name, const QString& what, QStyle::StandardPixmap icon) {
        QPushButton* b = named(new QPushButton(Frame3), name);
        b->setIcon(b->style()->standardIcon(icon));
        b->setAccessibleName(what);
        b->setToolTip(what);
        return b;
    };
    PlayButton = mediaButton("PlayButton", u"Play"_s, QStyle::SP_MediaPlay);
    PauseButton = mediaButton("PauseButton", u"Pause"_s, QStyle::SP_MediaPause);
    // Only Play is enabled at the start.
    PauseButton->setEnabled(false);
    StopButton = mediaButton("StopButton", u"Stop"_s, QStyle::SP_MediaStop);
    StopButton->setEnabled(false);

    lblTime = named(plainLabel(u"0:00/0:00"_s, Frame3, u"Position and duration"_s), "lblTime");
    QFont timeFont(u"Tahoma"_s);
    timeFont.setPointSizeF(11.25);
    lblTime->setFont(timeFont);
    lblTime->setAlignment(Qt::AlignCenter);
    lblTime->setFrameShape(QFrame::Box);
    lblTime->setAutoFillBackground(true);
    // The time display starts from its own palette and changes only Window to black and WindowText
    // to green.
    QPalette timePalette = lblTime->palette();
    timePalette.setColor(QPalette::Window, Qt::black);
    timePalette.setColor(QPalette::WindowText, QColor(0, 255, 0));
    lblTime->setPalette(timePalette);

    VolLable = named(plainLabel(u"Vol"_s, Frame3), "VolLable");
    Vol = named(new QFrame(Frame3), "Vol");
    Vol->setAccessibleName(u"Volume"_s);
    Vol->setAutoFillBackground(true);
    Vol->setPalette(QPalette(Qt::black));
    VolLable->setBuddy(Vol);

    // The status text starts empty and centred.
    NPLabel = named(plainLabel(QString(), Frame3, u"Player status"_s), "NPLabel");
    NPLabel->setAlignment(Qt::AlignCenter);
    QFont statusFont(u"Tahoma"_s);
    statusFont.setPointSizeF(12);
    NPLabel->setFont(statusFont);
    Check4 = named(new ButtonCheckBox(u"Listen to Live Stream"_s, Frame3), "Check4");
    Check4->setFont(tahoma(12));
    Command19 = named(new WrapButton(u"Catch Up"_s, Frame3), "Command19");
    // "Catch Up" starts hidden.
    Command19->hide();
}

} // namespace qev
