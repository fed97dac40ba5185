#pragma once

#include "platform/Routes.h"
#include "platform/VbTimer.h"
#include "shell/Adapters.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

#include <optional>
#include <vector>

class QNetworkDatagram;

namespace qev {

class MessageBoxes;
struct ShellState;

// What the locator changes in the main window.
class LocatorWindow {
public:
    virtual ~LocatorWindow() = default;
    // Status panel 5.
    virtual void setSearchPanel(const QString& text) = 0;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString& text) = 0;
};

// The chosen adapter's interface and the routing tables, as the locator last
// read them.
struct LocatorLink {
    int interfaceIndex = 0;
    std::vector<Route> routes;
};

// Finds the team's server on the local network: a one-blank probe goes out as
// a broadcast, and the server answers with a tagged datagram that carries its
// address. The locator probes, listens for three seconds, pauses 200 ms with
// the socket closed and probes again, until an answer comes or the station
// has connected.
//
// The probe timer UPDTIM1 and the panel timer HuntTIM belong to the main
// window; their owner calls UPDTIM1_Timer when UPDTIM1 fires, and blanks panel
// 5 when HuntTIM fires. UPDTIM2, the end of a listening window, is the
// locator's own.
class ServerLocator : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kLocalPort = 10625;
    static constexpr quint16 kServerPort = 10626;
    static const QByteArray kAnswerTag;
    // What status panel 5 blinks between two probes.
    static const QString kSearching;

    ServerLocator(ShellState& shell, MessageBoxes& boxes, LocatorWindow& window, VbTimer& UPDTIM1, VbTimer& HuntTIM,
                  QObject* parent = nullptr);
    ~ServerLocator() override;

    // The address an answer carries: everything after the tag, untouched; or
    // nothing when the datagram is no answer of the server.
    static std::optional<QString> answerAddress(const QByteArray& datagram);
    // The address when `text` is one written as the server writes it: four
    // decimal numbers of 0 to 255 with dots between, nothing around them.
    static std::optional<QHostAddress> dottedIPv4(const QString& text);

    // The probe: one blank to the server's locator port as a broadcast, from
    // the adapter's address and out of the interface that carries it now.
    static QNetworkDatagram probeFrom(const std::optional<NetAdapter>& adapter);

    // The interface that carries the adapter now: the one it was listed under
    // while that still holds the adapter's address, else the one that holds it
    // (an adapter unplugged and plugged in again comes back under a new
    // index); 0 when no interface holds the address.
    static int currentInterface(const NetAdapter& adapter);

    // Ends a listening window.
    VbTimer UPDTIM2{3000};
    // The locator's socket: bound to every address on port 10625 while a
    // listening window is open, closed otherwise.
    QUdpSocket WSUDP;

    // Starts the cycle: the next probe goes out when UPDTIM1 fires.
    void Start();
    // Stops the cycle and closes the socket; the panel keeps what it shows.
    void Stop();
    // As Stop, and the panel timer too: for a window that needs the port while
    // it is open.
    void Pause();

    // UPDTIM1 fired: sends a probe and opens a listening window.
    void UPDTIM1_Timer();
    // UPDTIM2 fired: closes the listening window and, unless the station has
    // connected, arms the next probe.
    void UPDTIM2_Timer();

private:
    void WSUDP_DataArrival();
    // The datagram came in through the chosen adapter's interface, from a
    // host that interface reaches directly.
    bool fromChosenLink(const QNetworkDatagram& datagram);
    // `address` is a host the chosen adapter's interface reaches directly.
    // Asked only after fromChosenLink has read the link.
    bool onChosenLink(const QHostAddress& address) const;
    // Binds the socket and sends one probe. On failure gives the error's
    // number and text.
    bool sendProbe(int& errorNumber, QString& errorText);
    void closeSocket();

    ShellState& shell_;
    MessageBoxes& boxes_;
    LocatorWindow& window_;
    VbTimer& UPDTIM1_;
    VbTimer& HuntTIM_;
    // A failure stays reported until a probe goes out again: the cycle goes on
    // every 3.2 s and a box each time would pile up.
    bool failureReported_ = false;
    // Read at the first answer of a listening window, so that a flood of
    // datagrams costs the system no more than one look.
    std::optional<LocatorLink> link_;
};

} // namespace qev
