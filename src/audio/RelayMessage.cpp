/*
 * Builds and reads the pipe-separated relay messages between stations. make writes the code, the
 * cp1252 address and an optional port, and parse reads fields 1 to 3 back, then an optional port.
 */
#include "audio/RelayMessage.h"

#include "platform/Cp1252.h"

#include <QList>

namespace qev {

QByteArray RelayMessage::make(int code, const QString& address, std::optional<int> port)
{
    QByteArray m = "qevqevcom|" + QByteArray::number(code) + '|' + cp1252::encode(address);
    if (port)
        m += '|' + QByteArray::number(*port);
    return m;
}

std::optional<RelayMessage> RelayMessage::parse(const QByteArray& message)
{
    // Field 0 is not compared with the tag that make writes.
    const QList<QByteArray> fields = message.split('|');
    if (fields.size() < 3)
        return std::nullopt;
    const QByteArray& code = fields[1];
    if (code.size() != 1 || code[0] < '1' || code[0] > '8')
        return std::nullopt;
    RelayMessage relay;
    relay.code = code[0] - '0';
    relay.address = cp1252::decode(fields[2]);
    if (relay.address.isEmpty())
        return std::nullopt;
    if (fields.size() >= 4) {
        relay.hasFourthField = true;
        bool ok = false;
        // A fourth field such as "70000" or "x" sets hasFourthField but leaves port empty.
        const int port = fields[3].toInt(&ok);
        if (ok && port >= 1 && port <= 65535)
            relay.port = port;
    }
    return relay;
}

} // namespace qev
