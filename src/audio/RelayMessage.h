#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qev {

// One relay message between two stations' chat controls, passed on by the
// server: "qevqevcom|" code "|" address [ "|" port ]. Going out, the address
// names the station it is meant for; coming in, the server has put the
// sender's address in its place.
struct RelayMessage {
    int code = 0;
    QString address;
    // Only code 8 carries one: the port the sender's engine moved to.
    std::optional<int> port;
    // The message had a fourth field (whether or not it was a port).
    bool hasFourthField = false;

    // The message as sent, codes 1 to 8 and a port of 1 to 65535 only.
    static QByteArray make(int code, const QString& address, std::optional<int> port = std::nullopt);
    // The message received, whole. Nothing when it holds no code of 1 to 8
    // as one digit, or no address. A fourth field that is no port number
    // leaves `port` empty.
    static std::optional<RelayMessage> parse(const QByteArray& message);
};

} // namespace qev
