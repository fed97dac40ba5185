/*
 * Builds the intel upload log window, a locked rich text box with a "Refresh" button laid out in
 * twips, and hands its closing to whoever set onClosed. The resize handler keeps the log filling
 * the window less fixed margins and keeps the button pinned near the lower right corner, over the
 * log.
 */
#include "team/InUpLogViewer.h"

#include "views/RichTextBox.h"
#include "views/Twips.h"
#include "views/WindowFont.h"

#include <QCloseEvent>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

InUpLogViewer::InUpLogViewer(QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(u"InUpLogViewer"_s);
    setWindowTitle(u"Intel Upload Lof File Viewer"_s);
    setFont(tahoma(8.25));

    rtb = new RichTextBox(this);
    rtb->setObjectName(u"rtb"_s);
    rtb->setAccessibleName(u"Intel Upload Log"_s);
    rtb->setLocked(true);
    rtb->setGeometry(px(120), px(120), px(10455), px(8055));

    Command1 = new QPushButton(u"Refresh"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setFont(tahoma(9.75));
    Command1->resize(px(1095), px(375));
    Command1->setAutoDefault(false);

    resize(px(10935), px(8535));
}

void InUpLogViewer::closeEvent(QCloseEvent* event)
{
    // onClosed is optional; when it is empty the close just goes on to the base handler.
    if (onClosed)
        onClosed();
    QWidget::closeEvent(event);
}

void InUpLogViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button floats over the log's lower right corner; a size that would
    // go negative leaves that control where it was.
    const int w = twips(width());
    const int h = twips(height());
    // For a window of 10935 by 8535 twips, the log becomes 10535 by 7785 and the button moves to
    // left 9075, top 7335. Each axis is checked on its own.
    if (w - 400 > 0)
        rtb->resize(px(w - 400), rtb->height());
    if (h - 750 > 0)
        rtb->resize(rtb->width(), px(h - 750));
    if (h - 1200 >= 0)
        Command1->move(Command1->x(), px(h - 1200));
    if (w - 1860 >= 0)
        Command1->move(px(w - 1860), Command1->y());
    // The button's place lies inside the log's area, so it is raised to stay drawn above the log.
    Command1->raise();
}

} // namespace qev
