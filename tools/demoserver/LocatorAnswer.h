#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace qev::demo {

// The server's side of the station's locator: every probe that reaches the
// server's port is answered with the tag and the server's address, sent back
// to the station's locator port on the probe's sender.
class LocatorAnswer final : public QObject {
public:
    static constexpr quint16 kServerPort = 10626;
    static constexpr quint16 kStationPort = 10625;

    explicit LocatorAnswer(const QHostAddress& serverAddress, QObject* parent = nullptr);

    // Bound to every address, so a broadcast probe arrives.
    bool listen();
    QString errorString() const { return socket_.errorString(); }
    int answered() const { return answered_; }

private:
    void answer();

    QHostAddress server_;
    QUdpSocket socket_;
    int answered_ = 0;
};

} // namespace qev::demo
