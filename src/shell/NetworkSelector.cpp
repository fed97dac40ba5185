/*
 * Shows a frameless yellow dialog listing the adapters in the shell's adapter table, and on a
 * double-click checks the chosen adapter and binds the client's server socket to its address on a
 * fixed port. The constructor fills the list and picks its wording from NetSelectFromMenu. Each
 * row's Key column holds the adapter's position in the table, which the double-click handler uses
 * to find the adapter again. A successful bind sets the main window's caption and closes the
 * dialog; the exit button closes it and, in start-up mode, marks the selection cancelled.
 */
#include "shell/NetworkSelector.h"
#include "platform/PlainText.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "shell/AboutBox.h"
#include "shell/Client.h"
#include "shell/NetworkSelector.h"
#include "shell/MainWindow.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Converts twips at 15 to the pixel, so the 9600 x 5400 size becomes 640 x 360 pixels.
constexpr int px(int twips) { return twips / 15; }
// Every bind made from this window uses this one port.
constexpr quint16 kSelectorPort = 5214;
const QString crlf = u"\r\n"_s;

} // namespace

NetworkSelector::NetworkSelector(Client& client, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , client_(client)
{
    setObjectName(u"NetworkSelector"_s);
    setWindowTitle(u"Network Connection Problem"_s);
    setStyleSheet(u"QDialog#NetworkSelector { background-color: yellow; }"_s);
    resize(px(9600), px(5400));

    Label1 = plainLabel(
        u"The VORN Qevarin Program was unable to find a valid IPv4 Address in which to start Networking Service.  "
        u"This may be due to several reasons:   Your laptop might not be connected to a network or Miocrosoft "
        u"Windows has turned on a Virtual Adapter. "_s,
        this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setWordWrap(true);
    Label2 = plainLabel(u"Double click an Adapter to start service"_s, this);
    Label2->setObjectName(u"Label2"_s);

    LV1 = new QTreeWidget(this);
    LV1->setObjectName(u"LV1"_s);
    LV1->setRootIsDecorated(false);
    LV1->setHeaderLabels({u"IPv4 Address"_s, u"Description"_s, u"Index"_s, u"Key"_s});
    LV1->setAccessibleName(u"Adapters"_s);
    connect(LV1, &QTreeWidget::itemDoubleClicked, this, [this] { LV1_DblClick(); });

    Command1 = new QPushButton(u"Exit Program"_s, this);
    Command1->setObjectName(u"Command1"_s);
    connect(Command1, &QPushButton::clicked, this, &NetworkSelector::Command1_Click);
    Command8 = new QPushButton(u"How To Set Public IP back to Dynamic (192.168.137.n)"_s, this);
    Command8->setObjectName(u"Command8"_s);
    connect(Command8, &QPushButton::clicked, this, &NetworkSelector::Command8_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(LV1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command8);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    layout->addLayout(buttons);

    // Command8 starts hidden; in start-up mode only an adapter whose octet(2) reads 137 shows it,
    // and menu mode always shows it.
    Command8->hide();
    FillAdapterList();
    // Widths are set after filling: 1395, 5625 and 800 twips give 93, 375 and 53 pixels, and the
    // Key column keeps its default width.
    LV1->setColumnWidth(0, px(1395));
    LV1->setColumnWidth(1, px(5625));
    LV1->setColumnWidth(2, px(800));
    if (client_.shell.NetSelectFromMenu) {
        Command1->setText(u"Exit"_s);
        Label1->setText(u"Here are the Adapters located on this PC.  Double click an adapter to start service on its IP "
                        u"Address."_s);
        Command8->show();
    }
}

void NetworkSelector::FillAdapterList()
{
    LV1->clear();
    const std::vector<NetAdapter>& adapters = client_.shell.Adapters.Adapters;
    for (size_t i = 0; i < adapters.size(); ++i) {
        const NetAdapter& a = adapters[i];
        // The fourth column stores the row's index in the adapter table as text, e.g. "2" for the
        // third adapter.
        auto* row = new QTreeWidgetItem(LV1, {a.IPAddress, a.Description, a.AdapterIndex, QString::number(i)});
        Q_UNUSED(row);
        if (!client_.shell.NetSelectFromMenu && a.octet(2) == u"137"_s)
            Command8->show();
    }
}

void NetworkSelector::LV1_DblClick()
{
    // cannotOpen captures address by reference, so its message shows the address that was set
    // before it is called; the no-row case shows an empty address.
    MessageBoxes& boxes = client_.boxes();
    QString address;
    const auto cannotOpen = [&](int number, const QString& text) {
        boxes.show(u"DUDUrode Server Error"_s,
                   u"Cannot Open Adapter:"_s + address + crlf + QString::number(number) + u" - "_s + text,
                   BoxIcon::Critical);
    };

    // The row's key is its position in the table this window was filled from;
    // a row that no longer matches an adapter is treated like no row at all.
    const QTreeWidgetItem* row = LV1->currentItem();
    bool keyOk = false;
    const int position = row ? row->text(3).toInt(&keyOk) : -1;
    const std::vector<NetAdapter>& adapters = client_.shell.Adapters.Adapters;
    if (!row || !keyOk || position < 0 || size_t(position) >= adapters.size()) {
        cannotOpen(91, u"No adapter is selected"_s);
        return;
    }
    // A copy, so the adapter stays intact while doEvents below runs other events.
    const NetAdapter adapter = adapters[size_t(position)];
    address = adapter.IPAddress;

    // Only Accept, or Virtual with a Yes answer, goes on to the bind; every other verdict shows
    // its box and stops.
    switch (judgeAdapterChoice(adapter, client_.shell.ConnectAttempted)) {
    case AdapterVerdict::CannotChange:
        boxes.show(u"Cannot Change IP"_s,
                   u"You have already established a Socket with the VORN Tessivane Server. To start service on an "
                   u"alternate IP address, close this program and select the IP before connecting to an event."_s,
                   BoxIcon::Information);
        return;
    case AdapterVerdict::Inactive:
        boxes.show(u"Inactive Adapter"_s, u"This Adapter is not active."_s, BoxIcon::Information);
        return;
    case AdapterVerdict::Virtual:
        if (boxes.show(u"Virtual IP"_s,
                       u"This is a Virtual IPv4 address used by Microsoft for Web Sharing Services."_s + crlf
                           + u"We do not recommend using this IP with the VORN Tessivane II System."_s + crlf + crlf
                           + u"Do you still want to use it?"_s,
                       BoxIcon::None, BoxButtons::YesNo)
            != BoxAnswer::Yes)
            return;
        break;
    case AdapterVerdict::Loopback:
        boxes.show(u"Not Usable"_s, u"The adaper you selected is a Loopback IP."_s, BoxIcon::Information);
        return;
    case AdapterVerdict::Accept:
        break;
    }

    // Stored before the bind, so a failed bind still leaves this adapter as the selected one.
    client_.shell.SelectedAdapter = adapter;
    if (client_.shell.NetSelectFromMenu) {
        // In menu mode the existing socket is aborted and pending events run before the new bind,
        // with the dialog hidden meanwhile.
        const WaitGuard open(this, WaitGuard::Hiding);
        client_.WS1.abort();
        doEvents();
        // The way out closed it meanwhile: no socket is opened for a station that is ending.
        if (!open)
            return;
    }
    int errorNumber = 0;
    QString errorText;
    // On failure the dialog stays open with the bind's error number and text shown, so another
    // adapter can be tried.
    if (!client_.bindServerSocket(adapter.IPAddress, kSelectorPort, true, errorNumber, errorText)) {
        cannotOpen(errorNumber, errorText);
        return;
    }
    // The server's address is added to the caption only once the server has been found.
    QString caption = client_.startCaption();
    if (client_.shell.ServerFound)
        caption += u"     VORN Tessivane IP: "_s + client_.shell.ServerIP;
    client_.Main().setWindowTitle(caption);
    close();
}

void NetworkSelector::Command1_Click()
{
    // Menu mode only closes the window; start-up mode also records the cancel.
    if (!client_.shell.NetSelectFromMenu)
        client_.shell.NetSelectCancelled = true;
    close();
}

void NetworkSelector::Command8_Click()
{
    // The setup guide the build writes beside the client.
    client_.Examine(Client::programFile(u"ZORA.pdf"_s));
}

void NetworkSelector::keyPressEvent(QKeyEvent* event)
{
    // The window has no close box; Escape must not close it behind the
    // exit button's back.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Keys other than Escape keep the dialog's usual handling.
    QDialog::keyPressEvent(event);
}

} // namespace qev
