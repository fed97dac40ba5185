#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace qev {

class Client;
class UDPRepFRM;

// The UDP repeater is an outside program: it keeps its own TCP connection to
// the server and echoes the server's UDP broadcasts on this station's subnet.
// It serves one object on the session bus.
inline constexpr char16_t kRepeaterProgram[] = u"KavrelUDPRepeater";
inline constexpr char16_t kRepeaterBusName[] = u"vorn.Qevarin.KavrelUDPRepeater";
inline constexpr char16_t kRepeaterPath[] = u"/UDPRepeater";
inline constexpr char16_t kRepeaterInterface[] = u"vorn.Qevarin.UDPRepeater";
// A repeater that has not answered by then is treated as failing.
inline constexpr int kRepeaterCallTimeoutMs = 3000;

// A failed call, as the error boxes show it.
struct RepeaterError {
    int number = 0;
    QString text;
};

// One repeater object, bound to the bus connection that served it when it was
// made, so a later instance of the program never answers for an earlier one.
// Its members in the repeater interface's order: the address hand-over,
// StartService, the show-window call, the stop call; and the event
// Terminating, also raised when the object's owner leaves the bus.
class UdpRepeaterObject : public QObject {
    Q_OBJECT
public:
    // Nothing, with `error` set, when no program serves the repeater's name.
    static std::unique_ptr<UdpRepeaterObject> create(const QDBusConnection& bus, RepeaterError& error);
    ~UdpRepeaterObject() override;

    std::optional<RepeaterError> SetServerAddress(const QString& serverIp);
    std::optional<RepeaterError> StartService(const QString& serverIp);
    std::optional<RepeaterError> ShowRepeater();
    std::optional<RepeaterError> StopService();

    // True once the program that served this object has left the bus.
    bool isGone() const { return gone_; }

Q_SIGNALS:
    void Terminating();

private Q_SLOTS:
    void onTerminatingSignal();

private:
    UdpRepeaterObject(const QDBusConnection& bus, const QString& owner);
    std::optional<RepeaterError> call(const QString& member, const QVariantList& args);
    void goneFromBus();

    QDBusConnection bus_;
    QString owner_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool gone_ = false;
};

// The repeater's state in the client.
struct UDPRData {
    // The repeater object was made and has not reported that it ends.
    bool UDPREP_Running = false;
};

// The client's side of the repeater: making and starting it (by the data load
// or by hand from its window), showing it, and stopping it at exit; and the
// File menu item that opens the window. While it exists, the client's way out
// stops the repeater through it.
class UdpRepeater : public QObject {
    Q_OBJECT
public:
    explicit UdpRepeater(Client& client, QDBusConnection bus = QDBusConnection::sessionBus(),
                         QObject* parent = nullptr);
    ~UdpRepeater() override;

    UDPRData UDPR_Data;
    // The current repeater object; a new start replaces it.
    std::unique_ptr<UdpRepeaterObject> UDPR;

    // Makes a new repeater object and marks it running; a failure shows the
    // service error box and changes nothing.
    void StartUDPR();
    // The address hand-over and StartService, both with the server socket's
    // remote address, when the repeater runs. A failing call shows the service
    // error box; a repeater found gone is no longer counted as running. True
    // when both calls went through.
    bool startService();
    // The data load's step: when the server asked for the repeater and it does
    // not run yet, start it, let pending events run, and start its service.
    // True when the service start was made (the load logs the address then).
    bool startForDataLoad(bool useRepeater);
    // Shutdown's step: stops and releases a running repeater; errors ignored.
    void stopAtShutdown();

    // The File menu item is offered only while the locator has not found the
    // server.
    void setMenuVisibility();
    void mnuUDPrep_Click();

    // The window while it is made, else null.
    UDPRepFRM* window() const;
    Client& client() { return client_; }

    QString serverAddress() const;
    QString stationAddress() const;

    void UDPR_Terminating();
    // Shows the service error box.
    void reportError(const RepeaterError& error);

private:
    Client& client_;
    QDBusConnection bus_;
    QPointer<UDPRepFRM> window_;
};

// True when the first three octets of both dotted addresses are the same text.
bool SameSubnet(const QString& localIp, const QString& remoteIp);

} // namespace qev
