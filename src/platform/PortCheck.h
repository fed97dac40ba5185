#pragma once

#include <QByteArray>
#include <QHostAddress>

namespace qev {

// True when another socket holds TCP `port` on the IPv4 `address`: one that
// listens, is connected, or is only bound (another copy of the program that
// has not connected yet). A socket that is merely waiting out its close does
// not count, so a new run can bind the port its last run used. The server
// socket binds with address reuse, which on Linux lets two bound sockets share
// a port unnoticed; this asks first.
bool tcpPortHeld(const QHostAddress& address, quint16 port);

// The part of the check that reads the kernel's table (the text of
// /proc/net/tcp): true when a socket on address:port (or on the wildcard
// address) is in any state but TIME_WAIT; `anyEntry` tells whether the table
// named the port at all.
bool tcpTableShowsLiveSocket(const QByteArray& table, const QHostAddress& address, quint16 port, bool& anyEntry);

} // namespace qev
