#include "audio/AutomationObject.h"

#include "audio/OutsidePrograms.h"
#include "platform/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

qint64 startDetached(const QString& program, QString& reason)
{
    const QString path = findOutsideProgram(program);
    if (path.isEmpty()) {
        reason = u"The program "_s + program + u" was not found"_s;
        return 0;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(path, {}, {}, &pid) || pid <= 0) {
        reason = u"The program "_s + program + u" could not be started"_s;
        return 0;
    }
    return pid;
}

// The end of one process, by a handle that stays with that process even once
// its id is given to another.
class ProcessEnd {
public:
    explicit ProcessEnd(qint64 pid)
        : fd_(int(::syscall(SYS_pidfd_open, pid_t(pid), 0)))
        , goneAlready_(fd_ < 0 && errno == ESRCH)
    {
    }
    ~ProcessEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

    // The process has ended, or was gone before it could be watched. A
    // system that cannot watch it leaves the wait to its limit.
    bool ended() const
    {
        if (fd_ < 0)
            return goneAlready_;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) != 0;
    }

private:
    int fd_;
    bool goneAlready_;
};

bool hasOwner(const QDBusConnection& bus, const QString& service)
{
    QDBusConnectionInterface* names = bus.interface();
    return names && names->isServiceRegistered(service).value();
}

// Waits, letting events run, until the name's presence on the bus is `present`
// or the wait is abandoned; the bus is asked every 20 ms, since no event says
// so on its own.
bool waitForName(const QDBusConnection& bus, const QString& service, bool present, int limitMs,
                 const std::function<bool()>& abandoned)
{
    QTimer tick;
    tick.start(20);
    const auto gaveUp = [&] { return abandoned && abandoned(); };
    waitUntil([&] { return gaveUp() || hasOwner(bus, service) == present; }, limitMs);
    return !gaveUp() && hasOwner(bus, service) == present;
}

} // namespace

QDBusConnection AutomationHost::bus() const
{
    return connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName);
}

std::unique_ptr<AutomationObject> AutomationObject::create(const AutomationClass& cls, const AutomationHost& host,
                                                           Error& error, const std::function<bool()>& abandoned)
{
    const QDBusConnection bus = host.bus();
    auto failed = [&error](const QString& why) {
        error = {kCannotCreate, u"Cannot create object: "_s + why};
        return nullptr;
    };
    if (!bus.isConnected())
        return failed(u"no session bus"_s);
    // A copy that was just ended may still hold the name for a moment; the
    // new one could not take it then.
    const auto gaveUp = [&] { return abandoned && abandoned(); };
    if (!waitForName(bus, cls.service, false, host.leaveLimitMs, abandoned))
        return failed(gaveUp() ? u"the start was abandoned"_s : cls.program + u" is already running"_s);
    QString reason;
    const qint64 pid = host.start ? host.start(cls.program, reason) : startDetached(cls.program, reason);
    if (pid <= 0)
        return failed(reason.isEmpty() ? cls.program + u" could not be started"_s : reason);
    // A program that ends before it answers will never answer: the wait
    // stops there rather than at its limit.
    const ProcessEnd process(pid);
    const auto stopWaiting = [&] { return gaveUp() || process.ended(); };
    if (!waitForName(bus, cls.service, true, host.arriveLimitMs, stopWaiting)) {
        if (gaveUp())
            return failed(u"the start was abandoned"_s);
        return failed(cls.program + (process.ended() ? u" ended before it answered"_s : u" did not answer in time"_s));
    }
    const QString owner = bus.interface()->serviceOwner(cls.service).value();
    if (owner.isEmpty())
        return failed(cls.program + u" left the bus"_s);
    std::unique_ptr<AutomationObject> object(new AutomationObject(cls, host, owner, pid));
    // Its end is watched from here on; one that came before is seen now.
    if (bus.interface()->serviceOwner(cls.service).value() != owner)
        return failed(cls.program + u" left the bus"_s);
    return object;
}

AutomationObject::AutomationObject(const AutomationClass& cls, const AutomationHost& host, QString owner, qint64 pid)
    : cls_(cls), host_(host), owner_(std::move(owner)), pid_(pid)
{
    // A program that ends without its closing report (it crashed, or was
    // ended from outside) has ended all the same: its process's connection
    // leaves the bus, and with it the name.
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(host_.bus());
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_->addWatchedService(owner_);
    watcher_->addWatchedService(cls_.service);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &AutomationObject::ownerChanged);
}

void AutomationObject::ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    if ((name == owner_ && newOwner.isEmpty()) || (name == cls_.service && oldOwner == owner_))
        reportEnd();
}

void AutomationObject::onEnded(std::function<void()> handler)
{
    ended_ = std::move(handler);
}

void AutomationObject::reportEnd()
{
    // The handler may release this object.
    const std::function<void()> handler = std::exchange(ended_, nullptr);
    if (handler)
        handler();
}

AutomationObject::~AutomationObject()
{
    dropEvents();
}

void AutomationObject::dropEvents()
{
    QDBusConnection bus = host_.bus();
    for (const auto& [event, handler] : handlers_)
        bus.disconnect(owner_, cls_.path, cls_.interface, event, this, SLOT(onEvent(QDBusMessage)));
    handlers_.clear();
    ended_ = nullptr;
    if (watcher_)
        watcher_->disconnect(this);
}

void AutomationObject::on(const QString& event, std::function<void(const QVariantList&)> handler)
{
    if (!handlers_.contains(event))
        host_.bus().connect(owner_, cls_.path, cls_.interface, event, this, SLOT(onEvent(QDBusMessage)));
    handlers_[event] = std::move(handler);
}

void AutomationObject::release(std::unique_ptr<AutomationObject>& object)
{
    AutomationObject* released = object.release();
    if (!released)
        return;
    released->dropEvents();
    released->deleteLater();
}

void AutomationObject::onEvent(const QDBusMessage& message)
{
    if (message.service() != owner_)
        return;
    const auto it = handlers_.find(message.member());
    if (it == handlers_.end())
        return;
    // A handler may release this object; it runs on a copy.
    const auto handler = it->second;
    handler(message.arguments());
}

bool AutomationObject::send(const QDBusMessage& message, QVariantList* reply)
{
    QDBusMessage m = message;
    m.setAutoStartService(false);
    const QDBusMessage answer = host_.bus().call(m, QDBus::Block, host_.callLimitMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        lastError_ = {kCallFailed, answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage()};
        return false;
    }
    if (reply)
        *reply = answer.arguments();
    return true;
}

bool AutomationObject::call(const QString& member, const QVariantList& args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(owner_, cls_.path, cls_.interface, member);
    m.setArguments(args);
    return send(m);
}

bool AutomationObject::setProperty(const QString& name, const QVariant& value)
{
    QDBusMessage m = QDBusMessage::createMethodCall(owner_, cls_.path, u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
    m.setArguments({cls_.interface, name, QVariant::fromValue(QDBusVariant(value))});
    return send(m);
}

std::optional<QVariant> AutomationObject::property(const QString& name)
{
    QDBusMessage m = QDBusMessage::createMethodCall(owner_, cls_.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    m.setArguments({cls_.interface, name});
    QVariantList reply;
    if (!send(m, &reply) || reply.isEmpty())
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.first()).variant();
}

} // namespace qev

#include "moc_AutomationObject.cpp"
