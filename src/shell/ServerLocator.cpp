#include "shell/ServerLocator.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "shell/Client.h"
#include "shell/ShellState.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kCaptionLabel = u"     VORN Tessivane IP: "_s;
const QString crlf = u"\r\n"_s;
// The name the failure box gives as the device that reported the error.
const QString kSocketName = u"WSUDP"_s;

} // namespace

const QByteArray ServerLocator::kAnswerTag = QByteArrayLiteral("VORNComSERVCTL");
const QString ServerLocator::kSearching = u"Searching for Server"_s;

ServerLocator::ServerLocator(ShellState& shell, MessageBoxes& boxes, LocatorWindow& window, VbTimer& UPDTIM1,
                             VbTimer& HuntTIM, QObject* parent)
    : QObject(parent)
    , shell_(shell)
    , boxes_(boxes)
    , window_(window)
    , UPDTIM1_(UPDTIM1)
    , HuntTIM_(HuntTIM)
{
    connect(&UPDTIM2, &VbTimer::fired, this, &ServerLocator::UPDTIM2_Timer);
    connect(&WSUDP, &QUdpSocket::readyRead, this, &ServerLocator::WSUDP_DataArrival);
}

ServerLocator::~ServerLocator()
{
    UPDTIM2.setEnabled(false);
    WSUDP.disconnect(this);
    WSUDP.abort();
}

std::optional<QString> ServerLocator::answerAddress(const QByteArray& datagram)
{
    // The address may be a single character; an answer without one is no
    // answer. The rest is taken as it came, blanks and all.
    if (datagram.size() <= kAnswerTag.size() || !datagram.startsWith(kAnswerTag))
        return std::nullopt;
    return cp1252::decode(QByteArrayView(datagram).sliced(kAnswerTag.size()));
}

std::optional<QHostAddress> ServerLocator::dottedIPv4(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString& part : parts) {
        // Decimal digits only, and no leading zero: "010" is octal to some
        // readers of addresses and decimal to others.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
            return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        const int value = part.toInt();
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | quint32(value);
    }
    return QHostAddress(address);
}

QNetworkDatagram ServerLocator::probeFrom(const std::optional<NetAdapter>& adapter)
{
    QNetworkDatagram probe(QByteArray(1, ' '), QHostAddress(QHostAddress::Broadcast), kServerPort);
    if (adapter) {
        const QHostAddress source(adapter->IPAddress);
        if (!source.isNull())
            probe.setSender(source);
        // Looked up afresh: an adapter plugged in again since it was chosen
        // has the same address under a new index, and the old one is gone.
        if (const int index = currentInterface(*adapter); index > 0)
            probe.setInterfaceIndex(uint(index));
    }
    return probe;
}

int ServerLocator::currentInterface(const NetAdapter& adapter)
{
    const QHostAddress address(adapter.IPAddress);
    if (address.isNull() || address == QHostAddress(QHostAddress::AnyIPv4))
        return 0;
    return interfaceHolding(address, adapter.AdapterIndex.toInt());
}

void ServerLocator::Start()
{
    UPDTIM1_.setEnabled(true);
}

void ServerLocator::Stop()
{
    UPDTIM1_.setEnabled(false);
    UPDTIM2.setEnabled(false);
    closeSocket();
}

void ServerLocator::Pause()
{
    HuntTIM_.setEnabled(false);
    Stop();
}

void ServerLocator::UPDTIM1_Timer()
{
    UPDTIM1_.setEnabled(false);
    UPDTIM2.setEnabled(true);

    int errorNumber = 0;
    QString errorText;
    if (sendProbe(errorNumber, errorText)) {
        failureReported_ = false;
        return;
    }
    // The listening window is already timed, so the cycle goes on and keeps
    // probing; the user hears of the trouble once, not every 3.2 s.
    if (failureReported_)
        return;
    failureReported_ = true;
    boxes_.show(u"UDP Service"_s,
                u"Error Starting UDP Service!"_s + crlf + crlf + u"Error #:"_s + QString::number(errorNumber) + u"  "_s
                    + errorText + crlf + u"Reporting Device: "_s + kSocketName,
                BoxIcon::Critical);
}

void ServerLocator::UPDTIM2_Timer()
{
    UPDTIM2.setEnabled(false);
    closeSocket();
    // Joined meanwhile: the search is over, and the panel names the server
    // the station joined.
    if (shell_.HasConnected)
        return;
    window_.setSearchPanel(kSearching);
    HuntTIM_.setEnabled(true);
    UPDTIM1_.setEnabled(true);
}

bool ServerLocator::sendProbe(int& errorNumber, QString& errorText)
{
    // A socket binds once; every probe starts from a closed one.
    closeSocket();

    // Bound to every address: Linux hands a broadcast answer only to a socket
    // bound to the wildcard, never to one bound to the adapter's own address.
    // The probe still leaves from the chosen adapter, named per datagram.
    if (!WSUDP.bind(QHostAddress(QHostAddress::AnyIPv4), kLocalPort,
                    QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        errorNumber = socketErrorNumber(WSUDP.error());
        errorText = WSUDP.errorString();
        closeSocket();
        return false;
    }

    if (WSUDP.writeDatagram(probeFrom(shell_.SelectedAdapter)) == 1)
        return true;
    // The socket stays bound: an answer the server sends on its own can
    // still arrive in this listening window.
    errorNumber = socketErrorNumber(WSUDP.error());
    errorText = WSUDP.errorString();
    return false;
}

void ServerLocator::WSUDP_DataArrival()
{
    while (WSUDP.state() == QAbstractSocket::BoundState && WSUDP.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = WSUDP.receiveDatagram();
        const std::optional<QString> address = answerAddress(datagram.data());
        if (!address || !fromChosenLink(datagram))
            continue;
        // The address goes into the caption and the connect dialog, and the
        // station sends its greeting, with the user's name, there: anything
        // but a plain address of a host on the chosen link is a stray
        // datagram, and the cycle goes on listening for the server.
        const std::optional<QHostAddress> server = dottedIPv4(*address);
        if (!server || !onChosenLink(*server))
            continue;

        shell_.ServerIP = *address;
        if (!shell_.ServerFound) {
            window_.setCaption(window_.caption() + kCaptionLabel + shell_.ServerIP);
            shell_.ServerFound = true;
        }
        // Found: the first accepted answer ends the cycle, later ones go
        // unread with the socket.
        closeSocket();
        UPDTIM2.setEnabled(false);
        return;
    }
}

bool ServerLocator::fromChosenLink(const QNetworkDatagram& datagram)
{
    // The socket listens on every address (see sendProbe), so it also hears
    // the station's other networks: another cable, Wi-Fi, a VPN. Only the
    // chosen adapter's link may name the server; that is where the server
    // and the UDP repeater broadcast. A host counts as on that link when the
    // adapter's interface reaches it without a gateway: through one of its
    // subnets, as its point-to-point peer, or by a route on the link (an
    // address of /32 with the network routed to the interface). A host that
    // the routing tables send elsewhere, or through a gateway, does not.
    if (!shell_.SelectedAdapter)
        return false;
    if (!link_) {
        link_.emplace();
        link_->interfaceIndex = currentInterface(*shell_.SelectedAdapter);
        // Tables that cannot be read hold no route: nothing is taken.
        readRoutes(link_->routes);
    }
    const int arrivedOn = int(datagram.interfaceIndex());
    return arrivedOn > 0 && arrivedOn == link_->interfaceIndex
           && reachesDirectly(link_->routes, arrivedOn, datagram.senderAddress());
}

bool ServerLocator::onChosenLink(const QHostAddress& address) const
{
    return link_ && reachesDirectly(link_->routes, link_->interfaceIndex, address);
}

void ServerLocator::closeSocket()
{
    WSUDP.abort();
    link_.reset();
}

} // namespace qev
