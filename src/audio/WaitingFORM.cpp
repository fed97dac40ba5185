/*
 * Shows a small always-on-top cyan window whose red dot bounces sideways on Timer1 until Denied
 * swaps the dot for the "DENIED" label and starts Timer2, whose first tick closes it. Every way
 * out runs through closeEvent, which stops both timers and calls unloaded; the Cancel button calls
 * cancelled first, so a cancel reports both. Positions are written in twips and turned into pixels
 * by px, and the window deletes itself once closed.
 */
#include "audio/WaitingFORM.h"

#include "views/Twips.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Builds one centred plain-text Tahoma caption spanning the window's full 1770-twip width, 375
// twips tall, at the given top.
QLabel* label(QWidget* parent, const char* name, const QString& text, qreal points, int top)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    QFont f(u"Tahoma"_s);
    f.setPointSizeF(points);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(0, px(top), px(1770), px(375));
    return l;
}

} // namespace

WaitingFORM::WaitingFORM(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"WaitingFORM"_s);
    // Once closed, the form is deleted, so any pointer held to it is stale after unloaded has been
    // called.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(px(1770), px(1605));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 255, 255));
    setPalette(p);

    Label1 = label(this, "Label1", u"Waiting for"_s, 12, 60);
    Label2 = label(this, "Label2", u"Permission"_s, 12, 360);
    DeniedLabel = label(this, "Label3", u"DENIED"_s, 15.75, 720);
    DeniedLabel->setStyleSheet(u"color: rgb(255, 0, 0);"_s);
    DeniedLabel->hide();

    DT = new QLabel(this);
    DT->setObjectName(u"DT"_s);
    DT->setAccessibleDescription(u"Waiting"_s);
    DT->setGeometry(px(kDotStart), px(780), px(255), px(255));
    // A radius of half the 255-twip side rounds the square label into a circle.
    DT->setStyleSheet(u"background-color: rgb(255, 0, 0); border-radius: %1px;"_s.arg(px(255) / 2));

    Command1 = new QPushButton(u"Cancel"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(px(360), px(1140), px(1050), px(375));
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (cancelled)
            cancelled();
        close();
    });

    connect(&Timer1, &VbTimer::fired, this, &WaitingFORM::Timer1_Timer);
    connect(&Timer2, &VbTimer::fired, this, [this] {
        Timer2.setEnabled(false);
        close();
    });

    if (owner)
        move(owner->geometry().center() - rect().center());
    Timer1.setEnabled(true);
    Timer2.setEnabled(false);
}

void WaitingFORM::Timer1_Timer()
{
    if (rightward_) {
        // The dot runs from 120 to 1320 twips: from kDotStart it reaches 1320 after 20 steps and
        // turns back to 1260, and on the way left it turns at 120, since 180 is still above 130.
        if (dotLeft_ < 1320) {
            dotLeft_ += kDotStep;
        } else {
            rightward_ = false;
            dotLeft_ -= kDotStep;
        }
    } else {
        if (dotLeft_ > 130) {
            dotLeft_ -= kDotStep;
        } else {
            rightward_ = true;
            dotLeft_ += kDotStep;
        }
    }
    DT->move(px(dotLeft_), DT->y());
}

void WaitingFORM::Denied()
{
    DT->hide();
    DeniedLabel->show();
    Timer1.setEnabled(false);
    Timer2.setEnabled(true);
}

void WaitingFORM::closeEvent(QCloseEvent* event)
{
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    if (unloaded)
        unloaded();
    event->accept();
}

} // namespace qev
