/*
 * Runs the copy box of an add in two single-shot timer steps: Timer1 hands the box to the caller's
 * copy function, which can move the bar over 0 to 1000, and Timer2, armed only after the copy
 * returns, accepts the dialog.
 */
#include "team/AttCopySave.h"

#include "views/Twips.h"

#include <QProgressBar>

using namespace Qt::StringLiterals;

namespace qev {

AttCopySave::AttCopySave(std::function<void(AttCopySave&)> copy, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"AttCopySave"_s);
    setWindowTitle(u"Copying attachment"_s);
    setFixedSize(px(4245), px(1440));
    setModal(true);
    setStyleSheet(u"AttCopySave { border: 1px solid palette(dark); }"_s);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setGeometry(px(240), px(960), px(3765), px(255));
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    connect(&Timer1, &VbTimer::fired, this, [this, copy = std::move(copy)] {
        // Turned off first so a copy that lets events run is not started twice.
        Timer1.setEnabled(false);
        copy(*this);
        Timer2.setEnabled(true);
    });
    connect(&Timer2, &VbTimer::fired, this, [this] {
        Timer2.setEnabled(false);
        accept();
    });
    Timer1.setEnabled(true);
}

} // namespace qev
