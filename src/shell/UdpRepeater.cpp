/*
 * Connects the client to the outside UDP repeater program over D-Bus. UdpRepeaterObject binds to
 * the unique bus name that held the repeater's well-known name when it was made. It sends every
 * method call there and waits for the reply, up to a time limit. It raises Terminating when the
 * program says so or leaves the bus. UdpRepeater keeps at most one such object in UDPR, keeps
 * UDPR_Data.UDPREP_Running in step with it, shows failures in a box, and opens the repeater window
 * from the File menu; startService does nothing and returns false until StartUDPR has made a
 * running object.
 */
#include "shell/UdpRepeater.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/UDPRepFRM.h"

#include <QAction>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The numbers the old automation runtime gave these failures, so the boxes
// read as they always did.
constexpr int kCannotCreateObject = 429;
constexpr int kAutomationError = 440;

QString busName()
{
    return QString::fromUtf16(kRepeaterBusName);
}

} // namespace

// Fails with the cannot-create error when the bus is down or no program holds the repeater's name.
// Otherwise the object is bound to that holder's unique name, so its calls never reach a program
// that takes the name later.
std::unique_ptr<UdpRepeaterObject> UdpRepeaterObject::create(const QDBusConnection& bus, RepeaterError& error)
{
    const RepeaterError cannotCreate{kCannotCreateObject, u"ActiveX component can't create object"_s};
    if (!bus.isConnected() || !bus.interface()) {
        error = cannotCreate;
        return nullptr;
    }
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(busName());
    if (!owner.isValid() || owner.value().isEmpty()) {
        error = cannotCreate;
        return nullptr;
    }
    return std::unique_ptr<UdpRepeaterObject>(new UdpRepeaterObject(bus, owner.value()));
}

UdpRepeaterObject::UdpRepeaterObject(const QDBusConnection& bus, const QString& owner)
    : bus_(bus)
    , owner_(owner)
{
    // Listens for Terminating from this owner only; the destructor removes the match with the same
    // arguments, so the two calls must stay alike.
    bus_.connect(owner_, QString::fromUtf16(kRepeaterPath), QString::fromUtf16(kRepeaterInterface),
                 u"Terminating"_s, this, SLOT(onTerminatingSignal()));
    // A repeater that ends without a word (it crashed, or was ended by name)
    // has ended all the same.
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_->addWatchedService(busName());
    watcher_->addWatchedService(owner_);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& service, const QString& oldOwner, const QString& newOwner) {
                // A unique name losing its owner means the process left the bus; the well-known
                // name leaving owner_ means another program took over. For example, the name
                // passing from ":1.42" (owner_) to ":1.57" arrives as oldOwner ":1.42" and counts
                // as gone.
                if ((service == owner_ && newOwner.isEmpty()) || (service != owner_ && oldOwner == owner_))
                    goneFromBus();
            });
}

UdpRepeaterObject::~UdpRepeaterObject()
{
    bus_.disconnect(owner_, QString::fromUtf16(kRepeaterPath), QString::fromUtf16(kRepeaterInterface),
                    u"Terminating"_s, this, SLOT(onTerminatingSignal()));
}

std::optional<RepeaterError> UdpRepeaterObject::SetServerAddress(const QString& serverIp)
{
    return call(u"SetServerAddress"_s, {serverIp});
}

std::optional<RepeaterError> UdpRepeaterObject::StartService(const QString& serverIp)
{
    return call(u"StartService"_s, {serverIp});
}

std::optional<RepeaterError> UdpRepeaterObject::ShowRepeater()
{
    return call(u"ShowRepeater"_s, {});
}

std::optional<RepeaterError> UdpRepeaterObject::StopService()
{
    return call(u"StopService"_s, {});
}

std::optional<RepeaterError> UdpRepeaterObject::call(const QString& member, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(owner_, QString::fromUtf16(kRepeaterPath),
                                                          QString::fromUtf16(kRepeaterInterface), member);
    message.setArguments(args);
    // Blocks for at most kRepeaterCallTimeoutMs; any reply that is not an error message counts as
    // success.
    const QDBusMessage reply = bus_.call(message, QDBus::Block, kRepeaterCallTimeoutMs);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return std::nullopt;
    // After a failed call the name's owner is asked again; if it is no longer owner_, Terminating
    // is raised before the error is returned.
    if (bus_.interface()) {
        const QDBusReply<QString> owner = bus_.interface()->serviceOwner(busName());
        if (!owner.isValid() || owner.value() != owner_)
            goneFromBus();
    }
    // The box gets the bus error's message, or its name when the message is empty.
    return RepeaterError{kAutomationError, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()};
}

void UdpRepeaterObject::onTerminatingSignal()
{
    // Forwards the program's own signal without setting gone_, so a later departure from the bus
    // still raises Terminating once.
    Q_EMIT Terminating();
}

void UdpRepeaterObject::goneFromBus()
{
    // Both the watcher and a failed call can find the program gone; gone_ lets only the first
    // raise Terminating.
    if (gone_)
        return;
    gone_ = true;
    Q_EMIT Terminating();
}

UdpRepeater::UdpRepeater(Client& client, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , client_(client)
    , bus_(std::move(bus))
{
    connect(client_.Main().menus.mnuUDPrep, &QAction::triggered, this, &UdpRepeater::mnuUDPrep_Click);
    // The client's way out calls this hook; the destructor clears it so it never reaches a
    // destroyed UdpRepeater.
    client_.closing.hooks.stopRepeater = [this] { stopAtShutdown(); };
}

UdpRepeater::~UdpRepeater()
{
    client_.closing.hooks.stopRepeater = nullptr;
    delete window_.data();
}

UDPRepFRM* UdpRepeater::window() const
{
    return window_.data();
}

QString UdpRepeater::serverAddress() const
{
    const QHostAddress address = client_.WS1.peerAddress();
    return address.isNull() ? QString() : address.toString();
}

QString UdpRepeater::stationAddress() const
{
    return client_.localAddress();
}

void UdpRepeater::reportError(const RepeaterError& error)
{
    // Reads, for example, "UDP Repeater Service failed to start!", a line break, then "Error
    // Number 429 - ActiveX component can't create object".
    client_.boxes().show(u"UDP Repeater Service Error"_s,
                         u"UDP Repeater Service failed to start!"_s + u"\r\n"_s + u"Error Number "_s
                             + QString::number(error.number) + u" - "_s + error.text,
                         BoxIcon::Exclamation);
}

void UdpRepeater::StartUDPR()
{
    RepeaterError error;
    std::unique_ptr<UdpRepeaterObject> made = UdpRepeaterObject::create(bus_, error);
    if (!made) {
        reportError(error);
        return;
    }
    // Assigning destroys any earlier object, dropping its signal match; the new object's
    // Terminating clears the running flag.
    UDPR = std::move(made);
    connect(UDPR.get(), &UdpRepeaterObject::Terminating, this, &UdpRepeater::UDPR_Terminating);
    UDPR_Data.UDPREP_Running = true;
}

bool UdpRepeater::startService()
{
    if (!UDPR_Data.UDPREP_Running || !UDPR)
        return false;
    const QString serverIp = serverAddress();
    // StartService is sent only after the address hand-over succeeded, so the box names the first
    // failing call.
    std::optional<RepeaterError> error = UDPR->SetServerAddress(serverIp);
    if (!error)
        error = UDPR->StartService(serverIp);
    if (error) {
        reportError(*error);
        return false;
    }
    return true;
}

bool UdpRepeater::startForDataLoad(bool useRepeater)
{
    if (UDPR_Data.UDPREP_Running || !useRepeater)
        return false;
    StartUDPR();
    // Pending events run here, so a bus notice that the program left can clear the running flag
    // before the service is started.
    doEvents();
    if (!UDPR_Data.UDPREP_Running)
        return false;
    // startService's result is not passed on: a failing StartService still returns true here,
    // after its box.
    startService();
    return true;
}

void UdpRepeater::stopAtShutdown()
{
    if (!UDPR_Data.UDPREP_Running)
        return;
    // StopService's error is dropped; resetting the pointer drops the signal match before the flag
    // is cleared.
    if (UDPR)
        UDPR->StopService();
    UDPR.reset();
    UDPR_Data.UDPREP_Running = false;
}

void UdpRepeater::UDPR_Terminating()
{
    // Only the flag is cleared; UDPR stays until the next StartUDPR or shutdown replaces or
    // releases it.
    UDPR_Data.UDPREP_Running = false;
}

void UdpRepeater::setMenuVisibility()
{
    client_.Main().menus.mnuUDPrep->setVisible(!client_.shell.ServerFound);
}

void UdpRepeater::mnuUDPrep_Click()
{
    if (!client_.StatCheck()) {
        client_.boxes().show(u"No Connection"_s, u"You are not connected!    "_s, BoxIcon::Information);
        return;
    }
    // The window is made once, parented to the main window, and reused; a visible one is only
    // brought to the front, so Form_Load runs each time it is shown again.
    if (!window_)
        window_ = new UDPRepFRM(*this, &client_.Main());
    if (window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    window_->Form_Load();
    window_->show();
}

bool SameSubnet(const QString& localIp, const QString& remoteIp)
{
    return localIp.section(u'.', 0, 2) == remoteIp.section(u'.', 0, 2);
}

} // namespace qev
