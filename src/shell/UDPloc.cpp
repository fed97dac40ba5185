/*
 * Runs a dialog that listens on the locator's port for server broadcasts and types each datagram
 * into a log, one character per T2 tick. While the server is not yet found, CoolTIM animates
 * Label1. A server answer shows its address, counts a ping and flashes Label4, which T1 then fades
 * back. ErrTIM counts quiet ticks and, after eight seconds, rebinds the socket and probes again.
 * LocatorTool opens one window at a time from the menu. It calls Form_Load before the modal run
 * and Form_Unload after it. The unloaded_ flag lets code that was paused for pending events see
 * that the window was closed meanwhile.
 */
#include "shell/UDPloc.h"
#include "platform/PlainText.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/SoundPlayer.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/ServerLocator.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kFlash(234, 50, 50);
// Eight seconds of silence in half-second ticks.
constexpr int kSilentTicks = 16;
// The log is emptied a while after this many lines.
constexpr int kLinesPerScreen = 11;
// The search animation has frames 1 to 13.
constexpr int kFrames = 13;

QString rgb(const QColor& c)
{
    return u"rgb(%1, %2, %3)"_s.arg(c.red()).arg(c.green()).arg(c.blue());
}

void setBackground(QWidget* w, const QColor& c)
{
    // The rule names the widget's own class, so it does not reach children of other types, such as
    // the Clear button inside Frame1.
    w->setStyleSheet(QLatin1StringView(w->metaObject()->className()) + u" { background-color: "_s + rgb(c) + u"; }"_s);
}

} // namespace

// Every frame is 29 characters wide: 2(14 - k) + 2(k - 1) + 3. Frame 1 is "(O)" with 13 blanks on
// each side; frame 13 has one blank outside and twelve on each side of the "O".
QString UDPloc::frame(int k)
{
    const QString outer(kFrames + 1 - k, u' ');
    const QString inner(k - 1, u' ');
    return outer + u'(' + inner + u'O' + inner + u')' + outer;
}

UDPloc::UDPloc(Client& client, QWidget* parent) : QDialog(parent), client_(client)
{
    setObjectName(u"UDPloc"_s);
    setWindowTitle(u" Corvel Technologies - UDP Utility"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setAutoFillBackground(true);

    Label2 = plainLabel(QString(), this);
    Label2->setObjectName(u"Label2"_s);
    Label2->setAlignment(Qt::AlignCenter);
    Label3 = plainLabel(QString(), this);
    Label3->setObjectName(u"Label3"_s);
    Label3->setAlignment(Qt::AlignCenter);
    Label1 = plainLabel(u"-----"_s, this, u"Server search"_s);
    Label1->setObjectName(u"Label1"_s);
    Label1->setAlignment(Qt::AlignCenter);
    // A fixed-width font keeps the blanks of each frame as wide as the letters, so the frame's
    // width stays the same from tick to tick.
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    Label1->setFont(mono);
    RTB1 = new QTextEdit(this);
    RTB1->setObjectName(u"RTB1"_s);
    RTB1->setReadOnly(true);
    RTB1->setAccessibleName(u"Datagrams received"_s);
    RTB1->setMinimumSize(420, 200);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(u"Frame1"_s);
    Frame1->setFrameShape(QFrame::Box);
    Label4 = plainLabel(u"Pings Received = 0"_s, Frame1);
    Label4->setObjectName(u"Label4"_s);
    Clear = new QPushButton(u"Clear"_s, Frame1);
    Clear->setObjectName(u"Clear"_s);
    // A right click on Clear opens the menu with the Sound switch (see the connection below).
    Clear->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* frameRow = new QHBoxLayout(Frame1);
    frameRow->addWidget(Label4, 1);
    frameRow->addWidget(Clear);

    mnuPOP = new QMenu(u"PopUp1"_s, this);
    mnuPOP->setObjectName(u"mnuPOP"_s);
    mnuSound = mnuPOP->addAction(u"Sound"_s);
    mnuSound->setObjectName(u"mnuSound"_s);
    mnuSound->setCheckable(true);
    mnuSound->setChecked(false);

    auto* column = new QVBoxLayout(this);
    column->addWidget(Label2);
    column->addWidget(Label3);
    column->addWidget(Label1);
    column->addWidget(RTB1, 1);
    column->addWidget(Frame1);
    column->setSizeConstraint(QLayout::SetFixedSize);

    setLabel1Color(kRed);
    setLabel4Back(BackTint);

    connect(&WSUDP, &QUdpSocket::readyRead, this, &UDPloc::WSUDP_DataArrival);
    connect(&CoolTIM, &VbTimer::fired, this, &UDPloc::CoolTIM_Timer);
    connect(&ErrTIM, &VbTimer::fired, this, &UDPloc::ErrTIM_Timer);
    connect(&T2, &VbTimer::fired, this, &UDPloc::T2_Timer);
    connect(&T1, &VbTimer::fired, this, &UDPloc::T1_Timer);
    connect(&ClrTim, &VbTimer::fired, this, &UDPloc::ClrTim_Timer);
    connect(Clear, &QPushButton::clicked, this, &UDPloc::Clear_Click);
    connect(Clear, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mnuPOP->popup(Clear->mapToGlobal(pos)); });
}

UDPloc::~UDPloc()
{
    // The window's slots are cut off from the socket before it is aborted, while the window is
    // being destroyed.
    WSUDP.disconnect(this);
    WSUDP.abort();
}

void UDPloc::Form_Load()
{
    // Cleared on every load, so a window that was unloaded before can listen again.
    unloaded_ = false;
    // Both sockets use the locator's port: the client's own locator rests
    // while this window listens.
    if (client_.hooks.pauseLocator)
        client_.hooks.pauseLocator();
    client_.HuntTIM.setEnabled(false);
    client_.UPDTIM1.setEnabled(false);
    // The pending events may close the window, which runs Form_Unload and sets the flag checked
    // next.
    doEvents();
    // Closed meanwhile: nothing of it may listen or send any more.
    if (unloaded_)
        return;

    PingCount = 0;
    Label2->setText(u"Listening to your Network"_s);
    Label3->setText(u"for the VORN Tessivane Server"_s);
    FrameNo = 1;
    CoolTIM.setEnabled(true);
    ErrTIM.setEnabled(true);
    setLabel1Color(kRed);
    QPalette p = palette();
    p.setColor(QPalette::Window, BackTint);
    setPalette(p);
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3), static_cast<QWidget*>(Frame1)})
        setBackground(w, BackTint);
    setLabel4Back(BackTint);
    setTypingColor(kGreen);

    // The first probe. Later probes come only from the silence watch.
    SendProbe();
}

// Runs once per load. Both closeEvent and LocatorTool call it, so the second call returns.
void UDPloc::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    for (VbTimer* t : {&CoolTIM, &ErrTIM, &T2, &T1, &ClrTim})
        t->setEnabled(false);
    WSUDP.abort();
    // Once access was granted the station is joined and needs no locator.
    if (!client_.shell.AccessInitDone)
        client_.UPDTIM1.setEnabled(true);
}

void UDPloc::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QDialog::closeEvent(event);
}

void UDPloc::SendProbe()
{
    // Every failure here is ignored: the silence watch tries again.
    WSUDP.abort();
    // Bound to every address, as the client's locator is: Linux hands
    // broadcasts only to a socket bound to the wildcard.
    if (!WSUDP.bind(QHostAddress(QHostAddress::AnyIPv4), ServerLocator::kLocalPort,
                    QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return;
    // The probe is built from the adapter the station selected.
    WSUDP.writeDatagram(ServerLocator::probeFrom(client_.shell.SelectedAdapter));
}

void UDPloc::PlayClick()
{
    if (playSound)
        playSound(u"mk.wav"_s);
}

void UDPloc::PlayGClick()
{
    if (playSound)
        playSound(u"mg.wav"_s);
}

void UDPloc::WSUDP_DataArrival()
{
    // Reading stops as soon as the socket leaves the bound state.
    while (WSUDP.state() == QAbstractSocket::BoundState && WSUDP.hasPendingDatagrams())
        datagramArrived(WSUDP.receiveDatagram().data());
}

void UDPloc::datagramArrived(const QByteArray& data)
{
    const QString text = cp1252::decode(data);
    SilenceTicks = 0;
    // Any datagram replaces the line being typed; the new line starts again from its first
    // character.
    PendingLine = u"UDP: "_s + text;
    TypePos = 1;
    countLine();
    setTypingColor(kGreen);
    T2.setEnabled(true);
    PlayGClick();
    if (mnuSound->isChecked())
        client_.boxes().beep();

    // Datagrams that are not a server answer are only logged. An answer stops the animation and
    // counts a ping.
    const std::optional<QString> address = ServerLocator::answerAddress(data);
    if (!address)
        return;
    CoolTIM.setEnabled(false);
    setLabel1Color(kYellow);
    LocatedIP = *address;
    Label1->setText(u"Server Located at: "_s + LocatedIP);
    // The located line replaces the raw datagram line before T2 types it.
    PendingLine = u"UDP: DUDURode Server At "_s + LocatedIP;
    ++PingCount;
    Label4->setText(u"Pings Received = "_s + QString::number(PingCount));
    T1.setEnabled(true);
    setLabel4Back(kFlash);
    // The fade starts from kFlash (234, 50, 50).
    FadeGreen = 50;
    FadeBlue = 50;
}

// TypePos counts from 1. For a six-character line, ticks 1 to 6 add a blank and then each
// character, and tick 7 ends the line and stops the timer.
void UDPloc::T2_Timer()
{
    if (TypePos <= PendingLine.size()) {
        setTypingColor(ErrorLine ? kRed : kGreen);
        if (TypePos == 1)
            appendText(u" "_s);
        appendText(PendingLine.mid(TypePos - 1, 1));
        ++TypePos;
        return;
    }
    T2.setEnabled(false);
    appendText(u"\n"_s);
    TypePos = 1;
    PendingLine.clear();
    ErrorLine = false;
}

void UDPloc::T1_Timer()
{
    // From 50 in steps of 10, blue is capped at 216 on tick 17 and green at 234 on tick 19. The
    // timer then stops at (234, 234, 216).
    FadeBlue = std::min(FadeBlue + 10, 216);
    FadeGreen = std::min(FadeGreen + 10, 234);
    setLabel4Back(QColor(234, FadeGreen, FadeBlue));
    if (FadeBlue == 216 && FadeGreen == 234)
        T1.setEnabled(false);
}

void UDPloc::ErrTIM_Timer()
{
    // Every datagram resets the count, so only 16 quiet ticks in a row reset the socket.
    if (++SilenceTicks < kSilentTicks)
        return;
    SilenceTicks = 0;
    PendingLine = u"  UTL: Resetting UDP Socket"_s;
    TypePos = 1;
    ErrorLine = true;
    T2.setEnabled(true);
    PlayClick();
    countLine();
    WSUDP.abort();
    doEvents();
    // A window closed during the pending events must not bind or send again.
    if (unloaded_)
        return;
    SendProbe();
}

void UDPloc::CoolTIM_Timer()
{
    // Frames run 1 to 13 and start again at 1.
    Label1->setText(frame(FrameNo));
    if (++FrameNo > kFrames)
        FrameNo = 1;
}

// Armed by countLine after every eleventh line. It keeps ticking until T2 has finished the current
// line.
void UDPloc::ClrTim_Timer()
{
    // A line being typed is finished first.
    if (T2.enabled())
        return;
    ClrTim.setEnabled(false);
    RTB1->clear();
    setTypingColor(kGreen);
}

// Also resets the line count, so the automatic clearing counts anew.
void UDPloc::Clear_Click()
{
    T2.setEnabled(false);
    appendText(u"\n"_s);
    TypePos = 1;
    LineCount = 0;
    PendingLine.clear();
    ErrorLine = false;
    RTB1->clear();
    setTypingColor(kGreen);
    RTB1->setFocus();
}

void UDPloc::countLine()
{
    if (++LineCount == kLinesPerScreen) {
        ClrTim.setEnabled(true);
        LineCount = 0;
    }
}

// Only text added later takes the colour; text already in the log keeps its own.
void UDPloc::setTypingColor(const QColor& color)
{
    typing_ = color;
}

void UDPloc::setLabel1Color(const QColor& color)
{
    label1Color_ = color;
    Label1->setStyleSheet(u"QLabel { background-color: black; color: "_s + rgb(color) + u"; }"_s);
}

void UDPloc::setLabel4Back(const QColor& color)
{
    label4Back_ = color;
    setBackground(Label4, color);
}

void UDPloc::appendText(const QString& text)
{
    QTextCursor cursor(RTB1->document());
    cursor.movePosition(QTextCursor::End);
    // A lone newline starts a new block. Any other text is inserted in the current typing colour.
    if (text == u"\n"_s) {
        cursor.insertBlock();
    } else {
        QTextCharFormat format;
        format.setForeground(typing_);
        cursor.insertText(text, format);
    }
    // Putting the cursor at the end keeps the newest text in view.
    RTB1->setTextCursor(cursor);
}

LocatorTool::LocatorTool(Client& client, QObject* parent) : QObject(parent), client_(client)
{
    // Failures are ignored: a missing sound file or sound card plays nothing.
    playSound = [this](const QString& fileName) { client_.sounds().playAsync(Client::programFile(fileName)); };
    connect(client_.Main().menus.mnuUDP, &QAction::triggered, this, &LocatorTool::mnuUDP_Click);
}

LocatorTool::~LocatorTool()
{
    // A window that still exists is deleted here; if there is none, the delete does nothing.
    delete window_.data();
}

void LocatorTool::mnuUDP_Click()
{
    // Only one window at a time: a second menu click while one is open does nothing.
    if (window_)
        return;
    auto* w = new UDPloc(client_, &client_.Main());
    window_ = w;
    w->playSound = playSound;
    w->Form_Load();
    // The way out may close it while it loads.
    if (!w->isUnloaded())
        execModal(*w);
    // Runs even after closeEvent has unloaded the window, because Form_Unload returns at once the
    // second time.
    w->Form_Unload();
    window_.clear();
    // Its socket and timers go with it, once nothing of it is on the stack.
    w->deleteLater();
}

} // namespace qev
