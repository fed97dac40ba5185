#include "views/ProofOfLife.h"
#include "platform/PlainText.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/DebugLogLines.h"
#include "views/MainViews.h"
#include "views/Twips.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace qev {

namespace {

constexpr QByteArrayView kNone = "(None)";

constexpr qreal kStampPointSize = 9.75;
constexpr qreal kSmallestStampPointSize = 7;

// The stamp's font was chosen for a narrow face that this system may not
// have, and a stamp may say more than the time (how the proof came in). The
// label keeps its place and breaks the stamp onto a second line where it
// must; it takes the largest size up to the designed one at which the whole
// stamp fits, and the tooltip shows all of it.
void fitStampFont(QLabel* label)
{
    QFont font = label->font();
    const QRect room = label->contentsRect();
    for (qreal size = kStampPointSize;; size -= 0.25) {
        font.setPointSizeF(size);
        const QRect needed =
            QFontMetrics(font).boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, label->text());
        if (size <= kSmallestStampPointSize || (needed.width() <= room.width() && needed.height() < room.height()))
            break;
    }
    label->setFont(font);
}

// Moves `w` to `top` twips, keeping its left and size.
void moveTop(QWidget* w, int top)
{
    w->move(w->x(), px(top));
}

} // namespace

ProofOfLife::ProofOfLife(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
{
    MessageHandlers& h = protocol_.dispatcher.handlers;
    h.NPOLUPDATE = [this](const QByteArray& m) { NPOLUPDATE(m); };
    h.SETNEWPOL = [this](const QByteArray& m) { SETNEWPOL(m); };
}

ProofOfLife::~ProofOfLife()
{
    MessageHandlers& h = protocol_.dispatcher.handlers;
    h.NPOLUPDATE = {};
    h.SETNEWPOL = {};
}

void ProofOfLife::ActivatePOL(const QByteArray& stamp)
{
    if (stamp.endsWith(kNone))
        return;
    RightColumn& r = views_.right;
    // The list starts lower, under the frame, and ends where the layout ends
    // it, at the window's height less 2670, whatever its height was before.
    moveTop(r.LV, 4320);
    if (const int height = views_.outerH() - 6990; height >= 0)
        r.LV->resize(r.LV->width(), px(height));
    // The new-upload notice rests on the list, 480 below its top.
    moveTop(r.Frame8, 4320 + 480);
    moveTop(r.Label1, 3840);
    moveTop(r.Frame5, 840);
    moveTop(r.Frame4, 240);
    r.Frame4->show();
    r.Frame4->resize(r.Frame5->width(), r.Frame4->height());
    r.Label8->setText(cp1252::decode(stamp));
    fitStampFont(r.Label8);
    // A stamp longer than the frame still shows whole when pointed at.
    r.Label8->setToolTip(plainToolTip(r.Label8->text()));
    r.Frame4->move(r.Frame5->x(), r.Frame4->y());
    moveTop(r.Text_Button, twips(r.Frame5->y()) + 2040);
    moveTop(r.IntULbtn, twips(r.Frame5->y()) + 2640);
    r.POLVisible = true;
}

void ProofOfLife::NPOLUPDATE(const QByteArray& message)
{
    ActivatePOL(message.mid(10));
    if (!client_.debugLog.DebugLogAppend(NoteLine(" LoadParms(2) = True")))
        client_.boxes().beep();
    protocol_.state.LoadParms[2] = true;
}

void ProofOfLife::SETNEWPOL(const QByteArray& message)
{
    ActivatePOL(message.mid(9));
}

} // namespace qev
