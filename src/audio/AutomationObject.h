#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace qev {

// Where an outside automation program's class is found: the program file the
// system starts for it and the names its object answers to on the session bus.
struct AutomationClass {
    QString program;
    QString service;
    QString path;
    QString interface;
};

// How the client reaches automation programs: the bus, how a program is
// started beside the client, and how long each step may take.
struct AutomationHost {
    // The bus connection's name; empty is the user's session bus.
    QString connectionName;
    // Starts the program file and gives its process id; 0 with the reason
    // when it cannot. Empty starts it detached from the client's folder or PATH.
    std::function<qint64(const QString& program, QString& reason)> start;
    // How long an earlier copy may take to leave the bus, and a new one to arrive.
    int leaveLimitMs = 2000;
    int arriveLimitMs = 10000;
    // How long one call may take before it counts as failed.
    int callLimitMs = 3000;

    QDBusConnection bus() const;
};

// One object of an outside automation program, made by starting the program
// and waiting, bounded, for its name on the bus; a program that ends before
// its name appears fails the wait at once. Calls go to the process that
// owned the name when the object was made and to no other, and are never
// started anew by the bus, so a dead program answers every call with an error
// instead of coming back. Its events arrive as the program raises them, on
// the client's one thread; so does the news that the program ended, however
// it ended (its process is gone, or it left its name on the bus).
class AutomationObject : public QObject {
    Q_OBJECT
public:
    // Error number and text of a creation or call that failed.
    struct Error {
        int number = 0;
        QString text;
    };
    static constexpr int kCannotCreate = 429;
    static constexpr int kCallFailed = 440;

    // Makes the object; null with the reason in `error` when the program
    // could not be started or its name did not appear in time. The waits
    // also end, with no object, once `abandoned` turns true (the client is
    // ending): nothing is started after that.
    static std::unique_ptr<AutomationObject> create(const AutomationClass& cls, const AutomationHost& host,
                                                    Error& error, const std::function<bool()>& abandoned = {});
    ~AutomationObject() override;

    // Handler of an event by its name; the event's arguments in order.
    void on(const QString& event, std::function<void(const QVariantList& args)> handler);
    // Handler of the program's end, whatever way it ended, also without a
    // word of its own: its process left the bus, or its name went or passed
    // to another process. Runs at most once.
    void onEnded(std::function<void()> handler);

    // Lets go of the object: no event of it is handled from now on, also
    // one already on its way, and the object goes once the handler that may
    // be releasing it has returned.
    static void release(std::unique_ptr<AutomationObject>& object);

    // A method call; false when it failed (lastError() says why).
    bool call(const QString& member, const QVariantList& args = {});
    bool setProperty(const QString& name, const QVariant& value);
    std::optional<QVariant> property(const QString& name);
    const Error& lastError() const { return lastError_; }
    // The unique bus name of the program's process.
    const QString& owner() const { return owner_; }
    // The id of the process started for it.
    qint64 processId() const { return pid_; }

private Q_SLOTS:
    void onEvent(const QDBusMessage& message);

private:
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void reportEnd();
    AutomationObject(const AutomationClass& cls, const AutomationHost& host, QString owner, qint64 pid);
    bool send(const QDBusMessage& message, QVariantList* reply = nullptr);
    void dropEvents();

    AutomationClass cls_;
    AutomationHost host_;
    QString owner_;
    qint64 pid_ = 0;
    std::map<QString, std::function<void(const QVariantList&)>> handlers_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::function<void()> ended_;
    Error lastError_;
};

} // namespace qev
