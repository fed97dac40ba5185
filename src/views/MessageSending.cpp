#include "views/MessageSending.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/TypedText.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

MessageSending::MessageSending(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
{
    CentrePanel& c = views_.centre;
    c.RTBC2->setMaxLength(kMaxMessageLength);
    c.RTBC2->setCatchEnter(true);
    connect(c.RTBC2, &RichTextBox::enterPressed, this, &MessageSending::Command10_Click);
    connect(c.Command10, &QPushButton::clicked, this, &MessageSending::Command10_Click);

    mnuPopUp3 = new QMenu(c.RTBC1);
    mnuPopUp3->setObjectName(u"mnuPopUp3"_s);
    menuGuard_ = mnuPopUp3;
    mnuSendToNOC = mnuPopUp3->addAction(u"Send Selected Text to the NOC Log"_s);
    mnuSendToNOC->setObjectName(u"mnuSendToNOC"_s);
    connect(mnuSendToNOC, &QAction::triggered, this, &MessageSending::mnuSendToNOC_Click);
    connect(c.RTBC1, &RichTextBox::mousePressed, this, &MessageSending::RTBC1_MouseDown);
}

MessageSending::~MessageSending()
{
    // The menu lives with the log box, which may outlive this object (or
    // already be gone with it).
    delete menuGuard_.data();
}

void MessageSending::Command10_Click()
{
    const ShellState& shell = client_.shell;
    if (shell.AccessLevel < 2)
        return;
    if (!protocol_.receiver.stalledTransferCheck())
        return;
    RichTextBox* input = views_.centre.RTBC2;
    if (input->textLength() == 0)
        return;
    input->select(0, input->textLength());
    const QString text = input->selText();
    const QByteArray keyword = shell.NOCMode ? QByteArrayLiteral("NOCNOTE") : QByteArrayLiteral("ADCOMM");

    const std::optional<QByteArray> sendable = sendableText(client_.boxes(), text);
    if (!sendable) {
        // Kept as typed, for the user to change what cannot go.
        input->setSelStart(input->textLength());
        input->setFocus();
        return;
    }
    if (!shell.IsConnected || !send(keyword + *sendable)) {
        // The text stays for another try; the caret goes to its end so the
        // next key does not type over it.
        input->setSelStart(input->textLength());
        input->setFocus();
        reportNotSent(true);
        return;
    }
    // Accepted is not yet sent: behind a file upload it waits its turn, and
    // a link that ends meanwhile takes it along.
    protocol_.sender.whenLost(this, [this, text] { messageLost(text); });
    if (shell.NOCMode && startSendAnimation)
        startSendAnimation(false);
    input->clear();
    input->setFocus();
    input->clear();
}

bool MessageSending::forwardAllowed() const
{
    return client_.shell.AccessLevel > 2 && !views_.buttons.Command24->isHidden()
           && views_.centre.RTBC1->selLength() >= 2;
}

void MessageSending::RTBC1_MouseDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::RightButton || !forwardAllowed())
        return;
    RichTextBox* log = views_.centre.RTBC1;
    forwardText_ = log->selText();
    mnuPopUp3->popup(log->viewport()->mapToGlobal(pos));
}

void MessageSending::mnuSendToNOC_Click()
{
    if (!client_.shell.IsConnected || forwardText_.isEmpty())
        return;
    if (!send("NOCNOTE" + cp1252::encode(forwardText_))) {
        // The selection stays, so the user can forward it again.
        reportNotSent(false);
        return;
    }
    protocol_.sender.whenLost(this, [this] {
        client_.boxes().show(u"Message Not Sent"_s, lostLinkText() + u"\r\n\r\nThe text was not sent."_s,
                             BoxIcon::Exclamation);
    });
    // The animation's end drops the selection and puts the pointer back;
    // without it nothing would, so the pointer stays as it is.
    if (startSendAnimation) {
        client_.Main().setCursor(Qt::WaitCursor);
        startSendAnimation(true);
    }
}

bool MessageSending::send(const QByteArray& message)
{
    return protocol_.sender.SocSNDLogged(message);
}

QString MessageSending::lostLinkText()
{
    return u"The connection to the VORN Tessivane Server was lost before your message went out."_s;
}

void MessageSending::messageLost(const QString& text)
{
    // The text goes back where it was typed, unless something new has been
    // typed there since: then the box shows it.
    RichTextBox* input = views_.centre.RTBC2;
    const bool keptInBox = input->textLength() == 0;
    if (keptInBox) {
        input->setText(text);
        input->setSelStart(input->textLength());
    }
    client_.boxes().show(u"Message Not Sent"_s,
                         lostLinkText()
                             + (keptInBox ? u"\r\n\r\nYour message was not sent. It is kept for you to send again."_s
                                          : u"\r\n\r\nYour message was not sent:\r\n"_s + text),
                         BoxIcon::Exclamation);
}

void MessageSending::reportNotSent(bool keptInBox)
{
    const QString kept = keptInBox ? u"\r\n\r\nYour message was not sent. It is kept for you to send again."_s
                                   : u"\r\n\r\nThe text was not sent."_s;
    if (!client_.shell.IsConnected) {
        client_.boxes().show(u"No Connection"_s, u"You are not connected to the VORN Tessivane Server."_s + kept,
                             BoxIcon::Exclamation);
        return;
    }
    const SendFailure& failure = protocol_.sender.lastFailure();
    client_.boxes().show(u"TCP/IP Error"_s,
                         u"TCP/IP Communications Error: #"_s + QString::number(failure.number) + u" "_s
                             + failure.description + kept,
                         BoxIcon::Critical);
}

} // namespace qev

#include "moc_MessageSending.cpp"
