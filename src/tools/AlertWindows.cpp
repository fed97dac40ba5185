/*
 * Builds two frameless, always-on-top tool windows that show an alert centred on the screen, with
 * all sizes given in twips and converted to pixels through px. The emergency window lays a pale
 * yellow background label, four thin edge frames and a red title over a second copy that acts as
 * its shadow, and its timer moves one highlighted colour around the edges. Any click on either
 * window closes it, and closing calls the optional onClosed callback.
 */
#include "tools/AlertWindows.h"

#include "tools/WindowLooks.h"
#include "views/Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr auto kAlertFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
const QColor kPaleYellow(255, 255, 192);
const QColor kRed(255, 0, 0);

// Converts each of the rectangle's four twip values separately with px, so negative offsets and
// overshooting sizes carry through unchanged.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect twipsRect)
{
    QLabel* l = plainLabel(parent, name, text);
    l->setGeometry(px(twipsRect.x()), px(twipsRect.y()), px(twipsRect.width()), px(twipsRect.height()));
    return l;
}

} // namespace

// ---- emergency ---------------------------------------------------------------

EmergencyAlertWindow::EmergencyAlertWindow()
    : QWidget(nullptr, kAlertFlags)
{
    setObjectName(u"EMERGENCYALERTfrm"_s);
    setWindowTitle(u"EMERGENCY ALERT"_s);
    setFixedSize(px(5310), px(3045));

    // Back to front in creation order: each later sibling is drawn over the earlier.
    Label1 = label(this, "Label1", QString(), {0, 0, 5295, 3015});
    fillBackground(Label1, kPaleYellow);
    Label1->setAccessibleDescription(u"Background"_s);

    // The edges are 15 pixels wide, centred on their line, and overshoot the window.
    const int w = 15;
    // The thickness w stays in pixels while the positions are in twips: with w = 15, w / 2 is 7,
    // so the bottom edge runs from px(3000) - 7 to px(3000) + 7.
    const struct {
        QRect rect;
    } edges[] = {
        {QRect(px(-120), px(3000) - w / 2, px(5520) - px(-120), w)}, // bottom
        {QRect(px(5280) - w / 2, 0, w, px(3960))},                   // right
        {QRect(px(-240), -w / 2, px(5400) - px(-240), w)},           // top
        {QRect(-w / 2, 0, w, px(3960))},                             // left
    };
    for (int i = 0; i < 4; ++i) {
        auto* line = new QFrame(this);
        line->setObjectName(u"Line1(%1)"_s.arg(i));
        line->setGeometry(edges[i].rect);
        Line1[i] = line;
        setEdgeColour(i, QColor(192, 192, 0));
    }

    Label2 = label(this, "Label2", u"EMERGENCY ALERT"_s, {240, 600, 4815, 2055});
    // Created after Label2, so it is drawn on top of it, 20 twips up and to the left; the black
    // copy underneath shows as a shadow.
    Label3 = label(this, "Label3", u"EMERGENCY ALERT"_s, {220, 580, 4815, 2055});
    for (QLabel* l : {Label2, Label3}) {
        l->setFont(tahoma(36));
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setWordWrap(true);
    }
    setTextColour(Label3, kRed);
    Label2->setAccessibleDescription(u"Shadow"_s);

    connect(&ETim, &VbTimer::fired, this, &EmergencyAlertWindow::ETim_Timer);
    centreOnScreen(this);
}

void EmergencyAlertWindow::setEdgeColour(int edge, const QColor& colour)
{
    edgeColours_[edge] = colour;
    fillBackground(Line1[edge], colour);
}

// Moves the bright colour one edge on, wrapping from edge 3 to edge 0. Only the first bright edge
// found moves, and if no edge holds brightEdge() the call changes nothing.
void EmergencyAlertWindow::ETim_Timer()
{
    for (int i = 0; i < 4; ++i) {
        if (edgeColours_[i] == brightEdge()) {
            setEdgeColour(i, dimEdge());
            setEdgeColour((i + 1) % 4, brightEdge());
            return;
        }
    }
}

void EmergencyAlertWindow::mousePressEvent(QMouseEvent* event)
{
    // Any click anywhere on the window closes it, whichever button is pressed.
    event->accept();
    close();
}

void EmergencyAlertWindow::closeEvent(QCloseEvent* event)
{
    // The base handler runs first, then the timer stops so the edges no longer change, and the
    // callback is called only when one has been set.
    QWidget::closeEvent(event);
    ETim.setEnabled(false);
    if (onClosed)
        onClosed();
}

// ---- general -----------------------------------------------------------------

GeneralAlertWindow::GeneralAlertWindow()
    : QWidget(nullptr, kAlertFlags)
{
    setObjectName(u"GENERALALERTfrm"_s);
    setWindowTitle(u"ALERT"_s);
    setFixedSize(px(5670), px(3450));
    fillBackground(this, kPaleYellow);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(u"Frame1"_s);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setGeometry(px(120), px(1320), px(5415), px(1935));
    fillBackground(Frame1, kPaleYellow);
    Label2 = label(Frame1, "Label2", QString(), {120, 240, 5175, 1575});
    Label2->setFont(tahoma(12));
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setWordWrap(true);

    Label1 = label(this, "Label1", u"***   ALERT   ***"_s, {0, 360, 5655, 735});
    // The same shadow arrangement as the emergency title: the red copy sits 20 twips up and to the
    // left of the black one.
    Label3 = label(this, "Label3", u"***   ALERT   ***"_s, {-20, 340, 5655, 735});
    for (QLabel* l : {Label1, Label3}) {
        l->setFont(tahoma(27.75));
        l->setAlignment(Qt::AlignCenter);
    }
    setTextColour(Label1, Qt::black);
    setTextColour(Label3, kRed);
    Label1->setAccessibleDescription(u"Shadow"_s);
    centreOnScreen(this);
}

void GeneralAlertWindow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void GeneralAlertWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (onClosed)
        onClosed();
}

} // namespace qev
