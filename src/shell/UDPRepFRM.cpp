/*
 * Builds a non-modal, fixed-size dialog for starting or viewing the UDP repeater. Form_Load must
 * run before the dialog is shown. It checks the connection, records whether station and server
 * share a subnet, and shows either the warning, the addresses and the start button, or only the
 * view button. Both buttons act through the shared UdpRepeater. After a start or a view, the 50 ms
 * UnloadTIM hides the window. A click that does nothing, or a start that did not leave the
 * repeater running, leaves the window open.
 */
#include "shell/UDPRepFRM.h"
#include "platform/PlainText.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "shell/Client.h"
#include "shell/UdpRepeater.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

UDPRepFRM::UDPRepFRM(UdpRepeater& repeater, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , repeater_(repeater)
{
    setObjectName(u"UDPRepFRM"_s);
    setModal(false);
    // The nineteen blanks push the second part of the title away from the first.
    setWindowTitle(u"UDP Data Packet Repeater for SubNETs"_s + QString(19, u' ') + u"Corvel Technologies"_s);

    auto label = [this](const char* name, const QString& text) {
        QLabel* l = plainLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        return l;
    };
    Label1 = label("Label1",
                   u"If your computer is on a different network (SubNET) than the VORN Tessivane II computer, use this "
                   u"function to acquire all UDP Broadcast data (automatic location functions and live audio "
                   u"streaming).  When this function is running, this computer will establish an isolated TCP "
                   u"connection to the VORN Tessivane II and will echo all UDP Broadcast traffic on this network "
                   u"(SubNET)."_s);
    Label2 = label("Label2", u"**NOTE**  "_s);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    QPalette red = Label2->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label2->setPalette(red);
    Label3 = label("Label3",
                   u"DO NOT run this program on the same network as the VORN Tessivane!!  A positive feedback of UDP "
                   u"Broadcast traffic will occur, which could result in complete network failure (due to severe "
                   u"network traffic overload).   "_s);
    Label4[0] = label("Label4_0", u"This PC's IP Address:"_s);
    Label4[1] = label("Label4_1", u"Remote PC's IP Address:"_s);
    Label4[2] = label("Label4_2", QString());
    Label4[3] = label("Label4_3", QString());
    // The two address labels get a sunken frame and a minimum width, so they stay readable even
    // when they are empty.
    for (QLabel* value : {Label4[2], Label4[3]}) {
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setWordWrap(false);
        value->setMinimumWidth(140);
    }
    // The captions name their values as buddies, so assistive tools tie each caption to its
    // address.
    Label4[0]->setBuddy(Label4[2]);
    Label4[1]->setBuddy(Label4[3]);
    // The values read as themselves; what they are is their description.
    Label4[2]->setAccessibleDescription(Label4[0]->text());
    Label4[3]->setAccessibleDescription(Label4[1]->text());

    Command1 = new QPushButton(u"View UDP Repeater"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command2 = new QPushButton(u"Start Service Manually"_s, this);
    Command2->setObjectName(u"Command2"_s);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0, 1, 2);
    grid->addWidget(Label3, 2, 0, 1, 2);
    grid->addWidget(Label4[0], 3, 0);
    grid->addWidget(Label4[2], 3, 1);
    grid->addWidget(Label4[1], 4, 0);
    grid->addWidget(Label4[3], 4, 1);
    grid->addWidget(Command1, 5, 0, 1, 2);
    grid->addWidget(Command2, 6, 0, 1, 2);
    // The window takes exactly the layout's size. Label1's fixed width sets how far the wrapped
    // texts spread.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    Label1->setFixedWidth(420);

    connect(Command1, &QPushButton::clicked, this, &UDPRepFRM::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &UDPRepFRM::Command2_Click);
    connect(&UnloadTIM, &VbTimer::fired, this, &UDPRepFRM::UnloadTIM_Timer);
}

void UDPRepFRM::Form_Load()
{
    Client& client = repeater_.client();
    // Without a connection only the message shows, and the armed timer hides the window. The
    // labels keep their built-in state.
    if (!client.StatCheck()) {
        client.boxes().show(u"No Connection"_s, u"You are not connected!    "_s, BoxIcon::Information);
        UnloadTIM.setEnabled(true);
        return;
    }
    const QString local = repeater_.stationAddress();
    const QString remote = repeater_.serverAddress();
    // Qualified because the member of the same name hides the free function inside the class.
    SameSubnet = qev::SameSubnet(local, remote);

    // While the repeater runs, only Label1 and the view button stay visible. Otherwise the
    // warning, the addresses and the start button are shown.
    const bool running = repeater_.UDPR_Data.UDPREP_Running;
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                       static_cast<QWidget*>(Label4[0]), static_cast<QWidget*>(Label4[1]),
                       static_cast<QWidget*>(Label4[2]), static_cast<QWidget*>(Label4[3])})
        w->setVisible(!running);
    Command1->setVisible(running);
    Command2->setVisible(!running);
    if (!running) {
        Label4[2]->setText(local);
        Label4[3]->setText(remote);
    }
}

void UDPRepFRM::Command1_Click()
{
    // Nothing is done, and the window stays open, unless the repeater runs and its object exists.
    if (!repeater_.UDPR_Data.UDPREP_Running || !repeater_.UDPR)
        return;
    if (std::optional<RepeaterError> error = repeater_.UDPR->ShowRepeater())
        repeater_.reportError(*error);
    // After a failure too: the window shows the state it read when it
    // opened, which the failure may have changed.
    UnloadTIM.setEnabled(true);
}

void UDPRepFRM::Command2_Click()
{
    Client& client = repeater_.client();
    // The question appears only when the subnets match. Answering No returns and leaves the window
    // open.
    if (SameSubnet
        && client.boxes().show(u"Caution!!"_s,
                               u"Your PC appears to be on the same network as the VORN Tessivane II."_s + u"\r\n"_s
                                   + u"Are you sure you want to start the UDP Repeater?"_s,
                               BoxIcon::None, BoxButtons::YesNo)
               == BoxAnswer::No)
        return;

    // The pending events get a turn before the running flag is read. If the start did not take,
    // the window stays open and no timer is armed.
    repeater_.StartUDPR();
    doEvents();
    if (!repeater_.UDPR_Data.UDPREP_Running)
        return;

    // The repeater is shown only when the service started and the repeater object exists; the
    // window still closes otherwise.
    if (repeater_.startService() && repeater_.UDPR) {
        if (std::optional<RepeaterError> error = repeater_.UDPR->ShowRepeater())
            repeater_.reportError(*error);
    }
    UnloadTIM.setEnabled(true);
}

void UDPRepFRM::UnloadTIM_Timer()
{
    // Disabled first, since the timer is used as a one-shot. The dialog is only hidden and can be
    // loaded again.
    UnloadTIM.setEnabled(false);
    hide();
}

} // namespace qev
