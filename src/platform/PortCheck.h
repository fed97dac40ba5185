#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

namespace qev {

// One row of the kernel's TCP table (/proc/net/tcp).
struct TcpTableRow {
    quint32 localAddress = 0; // IPv4, host order
    quint16 localPort = 0;
    int state = 0;            // the kernel's state number: 1 established ... 10 listen
    quint64 inode = 0;        // 0 when no process owns the socket any more
    quint32 remoteAddress = 0; // IPv4, host order; 0 for a listening socket
};

// The rows of the table's text; lines that do not read as a row are left out.
QList<TcpTableRow> parseTcpTable(const QByteArray& table);

// What the table says of one local address and port (rows on the wildcard
// address count too).
enum class TcpPortUse {
    None,          // no row
    LeftoversOnly, // only sockets whose program has closed them and that the
                   // kernel keeps while their connections finish closing
    Owned,         // at least one socket that a running process owns
};
TcpPortUse tcpPortUse(const QList<TcpTableRow>& rows, const QHostAddress& address, quint16 port);

// True when something alive holds TCP `port` on the IPv4 `address`: a socket
// a running process owns (listening, connecting, connected, or closing while
// still open in its program), or one that is only bound (a program that has
// not connected yet, which the table does not list). What a closed program
// left behind, in whatever state the server left its link, does not count,
// so a new run binds the port at once. The server socket binds with address
// reuse, which on Linux lets two bound sockets share a port unnoticed; this
// asks first. A bound-only socket beside such leftovers cannot be told from
// them here: a copy of this program is seen by its PortClaim instead.
bool tcpPortHeld(const QHostAddress& address, quint16 port);

// True when, in the network of the process `pid`, a connection with the IPv4
// `peer` is established on a local port from `firstPort` to `lastPort`.
// False when the process's table cannot be read (the process is gone).
bool tcpConnectedWith(qint64 pid, const QHostAddress& peer, quint16 firstPort, quint16 lastPort);

} // namespace qev
