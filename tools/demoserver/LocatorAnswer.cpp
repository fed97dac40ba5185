/*
 * Answers locator probes over UDP. Each datagram that is a single blank from a known sender gets
 * back a fixed tag and the server's address as text, sent to kStationPort on that sender.
 * answered_ counts only the replies written in full.
 */
#include "demoserver/LocatorAnswer.h"

#include <QNetworkDatagram>

namespace qev::demo {

LocatorAnswer::LocatorAnswer(const QHostAddress& serverAddress, QObject* parent)
    : QObject(parent)
    , server_(serverAddress)
{
    connect(&socket_, &QUdpSocket::readyRead, this, &LocatorAnswer::answer);
}

bool LocatorAnswer::listen()
{
    // ShareAddress and ReuseAddressHint let other sockets bind the same port.
    return socket_.bind(QHostAddress(QHostAddress::AnyIPv4), kServerPort,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

void LocatorAnswer::answer()
{
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram probe = socket_.receiveDatagram();
        // The station's probe is one blank; anything else is not ours to answer.
        if (probe.data() != " " || probe.senderAddress().isNull())
            continue;
        const QByteArray reply = "VORNComSERVCTL" + server_.toString().toLatin1();
        if (socket_.writeDatagram(reply, probe.senderAddress(), kStationPort) == reply.size())
            ++answered_;
    }
}

} // namespace qev::demo
