/*
 * Builds the engine's fixed-size, stay-on-top window from twip coordinates and serves as the
 * engine's EngineView. Status text goes to two stacked labels, and sample blocks go to the
 * LevelDisplay. An event filter on the display and the hint label turns mouse presses and releases
 * into engine_.setTalkHeld calls. Closing the window is always refused; until unload() runs, each
 * close attempt asks the engine to unload. After unload(), the window stays hidden and close
 * attempts no longer reach the engine.
 */
#include "voicechat/ZVC_Form.h"

#include "voicechat/LevelDisplay.h"
#include "voicechat/VoiceEngine.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>

namespace qev {

using namespace Qt::StringLiterals;

namespace {

// The window was laid out in twips, 15 to a pixel.
constexpr int px(int twips) { return (twips + 7) / 15; }

// Creates a centred Tahoma label with its geometry given in twips. Plain-text format keeps status
// strings from being read as rich text.
QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, qreal points)
{
    auto* label = new QLabel(text, parent);
    // Each twip value passes through px, for example a width of 4095 gives (4095+7)/15 = 273
    // pixels.
    label->setGeometry(px(x), px(y), px(w), px(h));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(points);
    label->setFont(font);
    return label;
}

} // namespace

ZVC_Form::ZVC_Form(VoiceEngine& engine, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      engine_(engine)
{
    setWindowTitle(u"Qevarin Voice COMM"_s);
    // 4305 by 1800 twips gives (4312/15) by (1807/15), which is 287 by 120 pixels.
    setFixedSize(px(4305), px(1800));

    // The shadow first, so the status text is drawn over it.
    label3_ = makeLabel(this, u"Transmitting"_s, 130, 10, 4095, 375, 15.75);
    label3_->setStyleSheet(u"color: black"_s);
    // The shadow sits at (130,10) twips, which is pixel (9,1), and this label sits at (120,0),
    // which is pixel (8,0). The shadow therefore shows one pixel right of and below the text.
    label2_ = makeLabel(this, u"Transmitting"_s, 120, 0, 4095, 375, 15.75);
    label2_->setAccessibleDescription(u"Voice chat status"_s);

    liveGrfx_ = new LevelDisplay(this);
    liveGrfx_->setGeometry(px(120), px(480), px(4035), px(1095));
    liveGrfx_->setAccessibleName(u"Level display"_s);

    label1_ = makeLabel(this, u"Click and hold here to talk"_s, 120, 1560, 3975, 255, 8.25);

    liveGrfx_->installEventFilter(this);
    label1_->installEventFilter(this);
}

void ZVC_Form::setStatus(const QString& text)
{
    // Both labels get the same text, so the shadow always matches the status.
    label2_->setText(text);
    label3_->setText(text);
}

QString ZVC_Form::status() const
{
    return label2_->text();
}

void ZVC_Form::setStatusColour(const QColor& colour)
{
    QPalette palette = label2_->palette();
    // An unchanged colour returns early without resetting the palette. Only label2_ changes
    // colour; the shadow stays black through its style sheet.
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    label2_->setPalette(palette);
}

void ZVC_Form::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void ZVC_Form::drawBlock(const qint16* samples, int count, const QColor& colour)
{
    liveGrfx_->drawBlock(samples, count, colour);
}

void ZVC_Form::flatLine()
{
    liveGrfx_->flatLine();
}

void ZVC_Form::showOnTop()
{
    // Once unloaded, the window is never shown again.
    if (unloaded_)
        return;
    show();
    raise();
}

void ZVC_Form::takeFocus()
{
    if (isVisible())
        activateWindow();
}

void ZVC_Form::unload()
{
    unloaded_ = true;
    hide();
}

bool ZVC_Form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == liveGrfx_ || watched == label1_) {
        // Qt delivers a quick second press as a double-click, so that event also has to hold talk.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            engine_.setTalkHeld(true);
        else if (event->type() == QEvent::MouseButtonRelease)
            engine_.setTalkHeld(false);
    }
    // Returning the base result lets the events still reach the display and the label.
    return QWidget::eventFilter(watched, event);
}

void ZVC_Form::closeEvent(QCloseEvent* event)
{
    // The window stays until the engine's shutdown takes it down.
    event->ignore();
    // The unload request goes only to a form that has not been unloaded, so repeated close
    // attempts after unload() do not ask again.
    if (!unloaded_)
        engine_.unloadRequest();
}

} // namespace qev
