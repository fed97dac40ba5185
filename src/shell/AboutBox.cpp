/*
 * Builds a frameless, fixed-size dialog that paints its own gradient background and title, with
 * three white labels and an "X" button placed at fixed pixel positions. A mouse press anywhere
 * closes it. The dialog's own press handler covers its background, and an event filter on each
 * label covers presses on the labels. A 100 ms timer that turns itself off moves the focus once,
 * just after construction.
 */
#include "shell/AboutBox.h"
#include "platform/PlainText.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Integer division truncates, so 7500 twips gives 500 px and 4380 gives 292 px.
constexpr int px(int twips) { return twips / 15; }

QFont tahoma(qreal points)
{
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

} // namespace

AboutBox::AboutBox(const QString& version, const QString& localAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(u"frmAbout"_s);
    setWindowTitle(u"About VORN Qevarin"_s);
    setFixedSize(px(7500), px(4380));

    Label1 = plainLabel(u"v"_s + version, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setFont(tahoma(8.25));
    Label1->setAlignment(Qt::AlignCenter);
    // This relies on setFixedSize having run first: height() is 292 here, so the version line sits
    // at y 252, below the painted title area.
    Label1->setGeometry(0, height() - 40, width(), 20);

    // An address that could not be read shows an error text instead of an empty "My IP:".
    Label2 = plainLabel(localAddress.isEmpty() ? u"IP/Sock Error"_s : u"My IP: "_s + localAddress, this);
    Label2->setObjectName(u"Label2"_s);
    Label2->setFont(tahoma(11.25));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With a width of 500 the label spans x 200 to 460, ending just left of the "X" button at x
    // 468.
    Label2->setGeometry(width() - 300, 8, 260, 24);

    Label3 = plainLabel(u"Station software for crisis negotiation teams"_s, this);
    Label3->setObjectName(u"Label3"_s);
    Label3->setGeometry(16, 40, width() - 32, 20);

    for (QLabel* label : {Label1, Label2, Label3}) {
        label->setStyleSheet(u"color: white;"_s);
        label->installEventFilter(this);
    }

    Command1 = new QPushButton(u"X"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setFont(tahoma(8.25));
    Command1->setStyleSheet(u"background-color: cyan;"_s);
    Command1->setGeometry(width() - 32, 8, 24, 24);
    connect(Command1, &QPushButton::clicked, this, &QDialog::close);

    // Takes the focus away from "X" so a stray Enter does not close the box.
    Command2 = new QPushButton(this);
    Command2->setObjectName(u"Command2"_s);
    Command2->setGeometry(-200, -200, 20, 20);
    connect(&setawayFocusTIMER, &VbTimer::fired, this, [this] {
        setawayFocusTIMER.setEnabled(false);
        Command2->setFocus();
    });
    setawayFocusTIMER.setEnabled(true);
}

void AboutBox::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    // The base handler runs first; a press with any button then closes the box.
    close();
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && (watched == Label1 || watched == Label2 || watched == Label3)) {
        close();
        // Returning true consumes the press, so the label never handles it after the dialog has
        // closed; presses on any other watched object go to the base filter.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(10, 30, 70));
    sky.setColorAt(1, QColor(30, 90, 150));
    painter.fillRect(rect(), sky);
    QFont title(u"Tahoma"_s);
    title.setPointSize(26);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    // The bottom 40 px are left out of the text area, so the title is centred above the version
    // line.
    painter.drawText(rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, u"VORN Qevarin"_s);
}

} // namespace qev
