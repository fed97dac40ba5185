#pragma once

#include "ClientFixture.h"

#include "shell/ServerLocator.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace qev::test {

// The index of the interface that holds `address` in the test namespace.
inline int interfaceIndexOf(const QString& address)
{
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.ip() == QHostAddress(address))
                return nic.index();
    return 0;
}

// Sends datagrams to the station's locator port from the server's side.
class Answerer {
public:
    Answerer() { EXPECT_TRUE(socket_.bind(QHostAddress(kServerEnd), 0)); }

    void unicast(const QByteArray& bytes)
    {
        ASSERT_EQ(socket_.writeDatagram(bytes, QHostAddress(kStation), ServerLocator::kLocalPort), bytes.size());
    }

    // The way the server really answers: a broadcast on its own network.
    // Both ends of the test network are this host's, so the copy that crosses
    // the link is dropped for its local source; the broadcast is put on the
    // station's end, where the server's broadcast comes in.
    void broadcast(const QByteArray& bytes)
    {
        QNetworkDatagram d(bytes, QHostAddress(QHostAddress::Broadcast), ServerLocator::kLocalPort);
        d.setSender(QHostAddress(kServerEnd));
        d.setInterfaceIndex(uint(interfaceIndexOf(kStation)));
        ASSERT_EQ(socket_.writeDatagram(d), bytes.size());
    }

private:
    QUdpSocket socket_;
};

} // namespace qev::test
