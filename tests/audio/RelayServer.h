#pragma once

#include "fakeserver/BulkTransfer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace qev::test {

// The team's server as two stations' chat controls need it: it answers
// "REQSCN" with the station list, and passes each relay message on to the
// station its address field names, with that field turned into the sender's
// address, also where one read holds several. Every read it takes is kept
// with the address it came from.
class RelayServer : public QObject {
public:
    struct Received {
        QString from;
        QByteArray message;
    };
    // The list sent for "REQSCN"; an empty one is never answered.
    QByteArray stationList;
    QList<Received> received;
    // Relay messages passed on, as the receiving station got them.
    QList<Received> delivered;
    // Relay messages this picks are kept back (as a slow link would) until
    // releaseHeld() passes them on, in their order. `from` is the station
    // they are for, as in `delivered`.
    std::function<bool(const QByteArray& message)> hold;
    QList<Received> held;

    // Passes on the held messages that start with `prefix` (all for none).
    void releaseHeld(const QByteArray& prefix = {})
    {
        QList<Received> kept;
        for (const Received& r : std::exchange(held, {})) {
            if (!r.message.startsWith(prefix))
                kept.append(r);
            else if (sendTo(r.from, r.message))
                delivered.append(r);
        }
        held = kept;
    }

    bool listen(const QHostAddress& address, quint16 port)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(this);
                links_.push_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
            }
        });
        return server_.listen(address, port);
    }

    // True once everything sent to the station at `address` has reached its
    // end of the link (that end's system has taken it in).
    bool deliveredTo(const QString& address) const
    {
        for (QTcpSocket* s : links_)
            if (addressOf(s) == address) {
                if (s->socketDescriptor() < 0)
                    return true; // closed: nothing more goes out
                int inFlight = 0;
                return s->bytesToWrite() == 0 && ::ioctl(int(s->socketDescriptor()), SIOCOUTQ, &inFlight) == 0 &&
                       inFlight == 0;
            }
        return false;
    }

    // Sends one message to the station at `address` as the server would.
    bool sendTo(const QString& address, const QByteArray& message)
    {
        for (QTcpSocket* s : links_)
            if (addressOf(s) == address) {
                s->write(message);
                s->flush();
                return true;
            }
        return false;
    }

    // The link to the station at `address` drops: nothing more reaches it,
    // and what it sends is lost.
    void dropLink(const QString& address)
    {
        for (QTcpSocket* s : links_)
            if (addressOf(s) == address)
                s->abort();
    }

    // How often the station at `from` sent `message`. One read may hold
    // several messages: the station writes them apart, but a server that
    // reads late (a busy machine) finds them joined.
    int count(const QString& from, const QByteArray& message) const
    {
        int n = 0;
        for (const Received& r : received)
            n += r.from == from ? int(r.message.count(message)) : 0;
        return n;
    }
    // How often a message starting with `prefix` came in, joined or not.
    int countStarting(const QByteArray& prefix) const
    {
        int n = 0;
        for (const Received& r : received)
            n += int(r.message.count(prefix));
        return n;
    }

private:
    static QString addressOf(const QTcpSocket* s)
    {
        return QHostAddress(s->peerAddress().toIPv4Address()).toString();
    }

    void onRead(QTcpSocket* s)
    {
        const QByteArray read = s->readAll();
        const QString from = addressOf(s);
        received.append({from, read});
        // The version handshake of a station given access, as the server answers it.
        if (read.contains("QEVARINVERSION?")) {
            s->write("QEVVEROK");
            s->flush();
        }
        // A request read together with the message before it is still answered.
        if (read.contains("REQSCN") && !stationList.isEmpty()) {
            s->write(bulkTransfer(stationList, "SCN"));
            s->flush();
        }
        // Each relay message of the read, however many the station's writes
        // a late read joined: it ends behind its address (and a port
        // change's port).
        static const QRegularExpression relay(QStringLiteral("qevqevcom\\|(\\d)\\|([0-9.]+)(\\|\\d+)?"));
        for (auto it = relay.globalMatch(QString::fromLatin1(read)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QByteArray message = m.captured(0).toLatin1();
            const QString to = m.captured(2);
            const QByteArray port = m.captured(1) == u"8" ? m.captured(3).toLatin1() : QByteArray();
            const QByteArray passed = "qevqevcom|" + m.captured(1).toLatin1() + '|' + from.toLatin1() + port;
            if (hold && hold(message)) {
                held.append({to, passed});
                continue;
            }
            if (sendTo(to, passed))
                delivered.append({to, passed});
        }
    }

    QTcpServer server_;
    QList<QTcpSocket*> links_;
};

// Bytes that reached `socket` and that its program has not read yet, in the
// system's buffer and in the socket's own.
inline qint64 unreadBytes(const QAbstractSocket& socket)
{
    int waiting = 0;
    if (socket.socketDescriptor() < 0 || ::ioctl(int(socket.socketDescriptor()), FIONREAD, &waiting) != 0)
        waiting = 0;
    return waiting + socket.bytesAvailable();
}

} // namespace qev::test
