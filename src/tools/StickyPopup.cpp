/*
 * Shows one received note as a borderless, always-on-top window cut to the shape of a drawn
 * picture. drawNotePicture paints that picture once. shapeOf turns its non-black pixels into the
 * window mask, and paintEvent draws the same image. The text and the close spot are ClickLabels
 * that swallow presses, so only presses on bare paper reach mousePressEvent and start a drag.
 * Timer1 fires once to size the text by its length and set its colour, and closeEvent emits
 * unloaded a single time with the slot.
 */
#include "tools/StickyPopup.h"

#include "views/Named.h"
#include "views/Twips.h"

#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <functional>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// A label that keeps the clicks made on it, so they neither drag the note
// nor reach the window; `clicked` is a press and release of the left button
// on it.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    // Accepting the press keeps it from reaching the window, so no drag starts from the label.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // A click needs a left-button release inside the label; releasing outside after pressing
        // inside does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }
};

// The text colour: a near black that is not the see-through colour.
const QColor kTextColor(5, 5, 5);

QImage drawNotePicture()
{
    // 239 by 206 pixels; pure black is the see-through surround, so nothing
    // inside the note is drawn in it.
    QImage picture(239, 206, QImage::Format_RGB32);
    // The black fill comes first, so every pixel the shapes below leave untouched is surround.
    picture.fill(Qt::black);
    QPainter p(&picture);
    // Without antialiasing, edge pixels are either a note colour or pure black. Blended dark
    // pixels would not be pure black, so shapeOf would add them to the window.
    p.setRenderHint(QPainter::Antialiasing, false);

    // The paper, with its lower right corner turned up.
    QPainterPath paper;
    paper.moveTo(3, 6);
    paper.lineTo(233, 3);
    paper.lineTo(235, 168);
    paper.lineTo(202, 198);
    paper.lineTo(6, 196);
    paper.closeSubpath();
    p.fillPath(paper, QColor(255, 240, 120));
    // The strip that held it to the pad, a shade darker.
    QPainterPath strip;
    strip.moveTo(3, 6);
    strip.lineTo(233, 3);
    strip.lineTo(233, 30);
    strip.lineTo(3, 32);
    strip.closeSubpath();
    p.fillPath(strip, QColor(246, 222, 92));
    // The turned-up corner.
    QPainterPath curl;
    curl.moveTo(235, 168);
    curl.lineTo(206, 172);
    curl.lineTo(202, 198);
    curl.closeSubpath();
    p.fillPath(curl, QColor(214, 190, 70));
    p.setPen(QPen(QColor(190, 165, 60), 1));
    p.drawLine(235, 168, 206, 172);
    p.drawLine(206, 172, 202, 198);

    // The red cross over the close spot (184, 3, 25 by 25 pixels).
    p.setBrush(QColor(200, 30, 30));
    p.setPen(QPen(QColor(120, 10, 10), 1));
    p.drawEllipse(QRect(186, 5, 20, 20));
    p.setPen(QPen(QColor(255, 255, 255), 3));
    p.drawLine(191, 10, 201, 20);
    p.drawLine(201, 10, 191, 20);
    return picture;
}

// Every pixel that is not pure black, as runs along each row.
QRegion shapeOf(const QImage& picture, const QSize& window)
{
    QRegion shape;
    // The scan is clipped to both the picture and the window, so the mask never extends beyond
    // either.
    const int width = std::min(picture.width(), window.width());
    const int height = std::min(picture.height(), window.height());
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        int x = 0;
        while (x < width) {
            // Only the colour bits are tested; the alpha byte is ignored.
            while (x < width && (row[x] & 0xFFFFFF) == 0)
                ++x;
            const int start = x;
            while (x < width && (row[x] & 0xFFFFFF) != 0)
                ++x;
            // Each run becomes a one-pixel-high rectangle: paper at x 3 to 232 on row y gives
            // QRect(3, y, 230, 1).
            if (x > start)
                shape += QRect(start, y, x - start, 1);
        }
    }
    return shape;
}

} // namespace

int stickyNoteFontSize(qsizetype length)
{
    // For example, 5 characters give 45 points, 20 give 26, and 76 or more give 14.
    if (length <= 5)
        return 45;
    if (length <= 9)
        return 36;
    if (length <= 14)
        return 28;
    if (length <= 31)
        return 26;
    if (length <= 54)
        return 20;
    if (length <= 75)
        return 18;
    return 14;
}

const QImage& StickyPopup::notePicture()
{
    // The function-local static is drawn on first use and then shared by every popup.
    static const QImage picture = drawNotePicture();
    return picture;
}

StickyPopup::StickyPopup(int slot, const QString& text, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , slot_(slot)
{
    setObjectName(u"NewWindow"_s);
    // Closing deletes the window, so the QPointers that StickyPopups holds read null afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(px(kWidthTwips), px(kHeightTwips));
    QPalette surround = palette();
    surround.setColor(QPalette::Window, Qt::black);
    setPalette(surround);
    setAutoFillBackground(false);
    // The mask is set before the window is shown, so clicks beside the paper fall through from the
    // start.
    setMask(shapeOf(notePicture(), size()));

    // The title counts from 1 while slots count from 0: slot 0 is "Sticky Note # 1".
    const QString title = u"Sticky Note # "_s + QString::number(slot + 1);
    Label5 = named(new QLabel(title, this), "Label5");
    Label5->setTextFormat(Qt::PlainText);
    Label5->hide();
    setWindowTitle(title);

    auto* textLabel = new ClickLabel(this);
    // The cast lets the ClickLabel be stored in the QLabel* field; its click callback is still set
    // through textLabel.
    Label1 = named(static_cast<QLabel*>(textLabel), "Label1");
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(text);
    Label1->setGeometry(px(120), px(600), px(3135), px(2175));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont font(u"Tahoma"_s);
    // This starting size is replaced when Timer1 fires.
    font.setPointSizeF(21.75);
    Label1->setFont(font);
    Label1->setAccessibleDescription(u"Sticky note"_s);

    auto* closeSpot = new ClickLabel(this);
    Label4 = named(static_cast<QLabel*>(closeSpot), "Label4");
    Label4->setGeometry(px(2760), px(40), px(375), px(375));
    Label4->setAccessibleName(u"Close"_s);
    Label4->setCursor(Qt::PointingHandCursor);
    // The close goes through closeEvent, which frees the slot.
    closeSpot->clicked = [this] { close(); };

    // Unlike the title, Label3 holds the slot number as it is, counting from 0.
    Label3 = named(new QLabel(QString::number(slot), this), "Label3");
    Label3->setStyleSheet(u"QLabel { color: blue; }"_s);
    Label3->hide();

    connect(&Timer1, &VbTimer::fired, this, &StickyPopup::Timer1_Timer);
    Timer1.setEnabled(true);
}

void StickyPopup::Timer1_Timer()
{
    // The timer is disabled first, so the sizing runs only once.
    Timer1.setEnabled(false);
    QFont font = Label1->font();
    // The length is counted in characters of the decoded text.
    font.setPointSize(stickyNoteFontSize(Label1->text().size()));
    Label1->setFont(font);
    QPalette ink = Label1->palette();
    ink.setColor(QPalette::WindowText, kTextColor);
    Label1->setPalette(ink);
}

void StickyPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The fill covers any parts of the window the picture does not reach; the mask hides them.
    p.fillRect(rect(), Qt::black);
    p.drawImage(0, 0, notePicture());
}

void StickyPopup::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts a drag. The grab point is stored in window coordinates.
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    dragOrigin_ = event->position().toPoint();
}

void StickyPopup::mouseMoveEvent(QMouseEvent* event)
{
    // A move event without the left button held ends the drag, in case the release was missed.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        dragging_ = false;
        return;
    }
    // The window moves by the cursor's offset from the grab point, so that point stays under the
    // cursor.
    move(pos() + event->position().toPoint() - dragOrigin_);
}

void StickyPopup::closeEvent(QCloseEvent* event)
{
    // A window can receive close more than once, for example from closeAll and from the red cross,
    // so unloaded is emitted only the first time.
    if (!unloaded_) {
        unloaded_ = true;
        Q_EMIT unloaded(slot_);
    }
    event->accept();
}

} // namespace qev

#include "moc_StickyPopup.cpp"
