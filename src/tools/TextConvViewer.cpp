#include "tools/TextConvViewer.h"

#include "views/RichTextBox.h"
#include "tools/WindowLooks.h"
#include "views/Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

QLabel* centredLabel(QWidget* parent, const char* name, qreal points)
{
    QLabel* label = plainLabel(parent, name);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(tahoma(points));
    return label;
}

} // namespace

TextConvViewer::TextConvViewer(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(u"TextConvViewer"_s);
    setWindowTitle(u"Text Conversation Viewer"_s);
    setFont(tahoma(8.25));
    setFixedSize(px(8550), px(9855));
    fillBackground(this, QColor(0, 64, 64));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(u"Frame1"_s);
    Frame1->setFrameShape(QFrame::NoFrame);
    Frame1->setGeometry(px(120), px(120), px(8295), px(920));
    Label2 = centredLabel(Frame1, "Label2", 20.25);
    Label2->setGeometry(0, 0, px(8295), px(560));
    Label2->setAccessibleDescription(u"Conversation title"_s);
    Label3 = centredLabel(Frame1, "Label3", 12);
    Label3->setGeometry(0, px(560), px(8295), px(360));
    Label3->setAccessibleDescription(u"Phone number"_s);

    Label1 = centredLabel(this, "Label1", 15.75);
    Label1->setText(u"There are no Text Conversations in progress."_s);
    Label1->setWordWrap(true);
    setTextColour(Label1, Qt::yellow);
    Label1->setGeometry(px(120), px(1120), px(8295), px(8055));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    SSTab1->setGeometry(px(120), px(1120), px(8295), px(8055));
    for (int t = 0; t < 4; ++t) {
        auto* page = new QWidget;
        rtb[t] = new RichTextBox(page);
        rtb[t]->setObjectName(u"rtb(%1)"_s.arg(t));
        rtb[t]->setReadOnly(true);
        // A conversation grows over an event as a log does: only what is
        // shown is laid out.
        rtb[t]->useLogLayout();
        rtb[t]->setGeometry(px(60), px(60), px(8055), px(7575));
        SSTab1->addTab(page, QString());
    }
    for (int i = 0; i < 16; ++i) {
        auto* marker = new QFrame(SSTab1);
        marker->setObjectName(u"Shape1(%1)"_s.arg(i));
        marker->setAccessibleName(u"Unread"_s);
        marker->resize(px(255), px(135));
        marker->setFrameShape(QFrame::Box);
        fillBackground(marker, palette().color(QPalette::Button));
        marker->hide();
        Shape1[i] = marker;
    }
    connect(SSTab1, &QTabWidget::currentChanged, this, [this] { placeMarkers(); });

    const int buttonsTop = px(1120) + px(8055) + px(60);
    Command1 = new QPushButton(u"Reload Current Conversation"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(px(120), buttonsTop, px(2895), px(495));
    Command1->setEnabled(false);
    Command3 = new QPushButton(u"Open TextData Folder"_s, this);
    Command3->setObjectName(u"Command3"_s);
    Command3->setGeometry(px(3135), buttonsTop, px(2295), px(495));
    Command3->hide();
    Command2 = new QPushButton(u"Exit"_s, this);
    Command2->setObjectName(u"Command2"_s);
    Command2->setFont(tahoma(14.25));
    Command2->setGeometry(px(6615), buttonsTop, px(1800), px(495));
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
}

void TextConvViewer::setBannerColours(const QColor& back, const QColor& title, const QColor& phone)
{
    fillBackground(Frame1, back);
    setTextColour(Label2, title);
    setTextColour(Label3, phone);
}

void TextConvViewer::setMarkerColour(int marker, const QColor& colour)
{
    fillBackground(Shape1[marker], colour);
}

QColor TextConvViewer::markerColour(int marker) const
{
    return Shape1[marker]->palette().color(QPalette::Window);
}

void TextConvViewer::setMarkerShown(int marker, bool shown)
{
    markerShown_[marker] = shown;
    placeMarkers();
}

void TextConvViewer::setTabStripShown(bool shown)
{
    SSTab1->setVisible(shown);
    // The notice lies behind the strip; hidden with it, so it is not read out
    // while the conversations cover it.
    Label1->setVisible(!shown);
    placeMarkers();
}

void TextConvViewer::placeMarkers()
{
    const QTabBar* bar = SSTab1->tabBar();
    for (int i = 0; i < 16; ++i) {
        const int tab = i % 4;
        const int page = i / 4;
        const QRect caption = bar->tabRect(tab);
        QFrame* marker = Shape1[i];
        if (caption.isValid()) {
            const QPoint at = bar->mapTo(SSTab1, caption.topLeft());
            marker->move(at.x() + (caption.width() - marker->width()) / 2, std::max(0, at.y() - marker->height() / 2));
        }
        marker->setVisible(markerShown_[i] && SSTab1->currentIndex() == page && caption.isValid());
        marker->raise();
    }
}

void TextConvViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMarkers();
}

void TextConvViewer::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    AlertTIM.setEnabled(false);
    if (onClosed)
        onClosed();
}

} // namespace qev
