#include "shell/FrmReqPerm.h"
#include "platform/PlainText.h"

#include "platform/Cp1252.h"
#include "shell/ConnectFormNEW.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/ServerJoin.h"
#include "shell/ServerLink.h"
#include "shell/StatusPanels.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr int px(int twips) { return twips / 15; }
constexpr int kLeftmost = 100;
constexpr int kRightmost = 1500;
constexpr int kStep = 20;

} // namespace

FrmReqPerm::FrmReqPerm(ServerJoin& join, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
    , join_(join)
{
    setObjectName(u"FrmReqPerm"_s);
    setWindowTitle(u" Requesting Permissions"_s);
    setFixedSize(px(5535), px(1140));

    Label1 = plainLabel(u"Waiting for permissions from VORN Tessivane Operator"_s, this);
    Label1->setObjectName(u"Label1"_s);
    QFont font(u"Tahoma"_s, 12);
    font.setBold(true);
    Label1->setFont(font);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, px(150), width(), px(400));

    Shape1 = new QFrame(this);
    Shape1->setObjectName(u"Shape1"_s);
    Shape1->setAccessibleName(u"Progress circle"_s);
    Shape1->setStyleSheet(u"background-color: red; border-radius: %1px;"_s.arg(px(255) / 2));
    Shape1->setGeometry(px(kLeftmost), px(840), px(255), px(255));

    Command1 = new QPushButton(u"Cancel"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(px(4200), px(720), px(1200), px(360));
    connect(Command1, &QPushButton::clicked, this, &FrmReqPerm::Command1_Click);

    connect(&Timer1, &VbTimer::fired, this, &FrmReqPerm::Timer1_Timer);
}

void FrmReqPerm::load()
{
    Client& client = join_.client();
    // An answer or the way out may close the window while the request is sent.
    const WaitGuard open(this, WaitGuard::Hiding);
    if (!client.shell.AccessInitDone) {
        QString digits = client.shell.ClientVersion;
        digits.remove(u'.');
        join_.link().SocSNDLogged("QW" + cp1252::encode(client.localAddress()) + ' '
                                  + cp1252::encode(client.shell.UserName) + ' ' + cp1252::encode(digits));
        doEvents();
        if (!open)
            return;
    }
    rightwards_ = true;
    position_ = kLeftmost;
    Shape1->move(px(position_), Shape1->y());
    Timer1.setEnabled(true);
}

void FrmReqPerm::unload()
{
    Timer1.setEnabled(false);
    if (isVisible())
        done(QDialog::Rejected);
}

void FrmReqPerm::reject()
{
    // Escape or a close from the desktop gives the request up as "Cancel"
    // does. Only hiding the window would leave the join half done: the
    // connect dialog waiting under it, and a later answer taken as a change
    // of access rather than the first one, so no data would ever load.
    Command1_Click();
}

void FrmReqPerm::Timer1_Timer()
{
    // The operator's answer can only come on the link: once it is gone the
    // wait is over, though no level has started the link watchdog yet.
    const Client& client = join_.client();
    if (!client.shell.AccessInitDone && !client.StatCheck() && !join_.handshaking()) {
        Timer1.setEnabled(false);
        join_.permissionWaitLinkLost();
        return;
    }
    if (rightwards_) {
        if (position_ + kStep > kRightmost) {
            rightwards_ = false;
            position_ -= kStep;
        } else {
            position_ += kStep;
        }
    } else {
        if (position_ - kStep < kLeftmost) {
            rightwards_ = true;
            position_ += kStep;
        } else {
            position_ -= kStep;
        }
    }
    Shape1->move(px(position_), Shape1->y());
}

void FrmReqPerm::Command1_Click()
{
    Client& client = join_.client();
    // The user's own close of the link is no lost link to report.
    Timer1.setEnabled(false);
    client.WS1.close();
    client.setPanel(6, u"Not Connected"_s);
    if (client.hooks.stopLocator)
        client.hooks.stopLocator();
    doEvents();
    unload();
    join_.closeConnectForm();
}

} // namespace qev
