#pragma once

#include <QObject>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QByteArray;

namespace qev {

class Client;
class MainViews;
class ServerProtocol;

// Messages this station writes into the server's ADMIN COMM and NOC logs:
// "Send Message" (and Enter) sends the text of the input box RTBC2 as
// "ADCOMM" + text, or in NOC mode as "NOCNOTE" + text; the ADMIN COMM log's
// right-click popup forwards its selected text to the NOC log. Nothing is
// written into a log box here: the server sends the new entry back.
//
// A message that does not go out (no connection, a file upload holding the
// socket, a failed write, a link that ends while the message waits its turn
// behind an upload) stays in the input box, or goes back into it, and the
// user is told, so typed text is never lost without a word.
class MessageSending : public QObject {
    Q_OBJECT
public:
    MessageSending(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent = nullptr);
    ~MessageSending() override;

    // The most the input box takes, typed or pasted.
    static constexpr int kMaxMessageLength = 500;

    // Runs the send animation of the sticky note strip; with `deselectAfter`
    // its end also drops the ADMIN COMM log's selection and puts the pointer
    // back to normal. Nothing runs while it is empty.
    std::function<void(bool deselectAfter)> startSendAnimation;

    QMenu* mnuPopUp3 = nullptr;     // the ADMIN COMM log's popup
    QAction* mnuSendToNOC = nullptr; // "Send Selected Text to the NOC Log"

    // "Send Message" (Command10), also run by Enter in the input box.
    void Command10_Click();
    // The right button went down in the ADMIN COMM log at `pos` (its
    // viewport's coordinates).
    void RTBC1_MouseDown(Qt::MouseButton button, QPoint pos);
    // Whether the forwarding popup may open: editing or full access, the NOC
    // view open to this station and at least two characters selected.
    bool forwardAllowed() const;
    // Forwards the text that was selected when the popup opened: a log
    // update that arrives while the menu is open moves the box's selection.
    void mnuSendToNOC_Click();

private:
    bool send(const QByteArray& message);
    void reportNotSent(bool keptInBox);
    // A message accepted for sending was dropped with the link.
    void messageLost(const QString& text);
    static QString lostLinkText();

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    QPointer<QMenu> menuGuard_;
    QString forwardText_;
};

} // namespace qev
