#pragma once

#include "platform/Wait.h"
#include "voicechat/EngineBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <functional>
#include <memory>
#include <vector>

namespace qev::test {

// Waits, letting events run, until done() holds, looking every 10 ms also
// when no event comes (for conditions outside this process).
inline bool pollUntil(const std::function<bool()>& done, int timeoutMs)
{
    QTimer tick;
    tick.start(10);
    return waitUntil(done, timeoutMs);
}

// What the last failed run() said, for the test's failure message.
inline QString& lastRunError()
{
    static QString why;
    return why;
}

// Runs a short command and answers whether it succeeded. A loaded machine can
// refuse a new process for a moment; that is retried, a failing command is not.
inline bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    const QString command = program + u' ' + args.join(u' ');
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted(10000)) {
            lastRunError() = command + QStringLiteral(": did not start: ") + p.errorString();
            QThread::msleep(250);
            continue;
        }
        if (!p.waitForFinished(20000)) {
            lastRunError() = command + QStringLiteral(": did not end");
            p.kill();
            p.waitForFinished(3000);
            return false;
        }
        if (out)
            *out = p.readAllStandardOutput();
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        lastRunError() = command + QStringLiteral(": exit %1: ").arg(p.exitCode()) +
                         QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return false;
    }
    return false;
}

// What one engine raises, as its client would see it.
class EngineEvents : public QObject {
    Q_OBJECT
public:
    QStringList seen;
    QList<int> ports;
    std::function<void(const QString&, int)> relay;

public Q_SLOTS:
    void SuccessfulLoad() { note(QStringLiteral("SuccessfulLoad")); }
    void SuccessfulConnect() { note(QStringLiteral("SuccessfulConnect")); }
    void ZVCUnloaded() { note(QStringLiteral("ZVCUnloaded")); }
    void SendSSTXing() { note(QStringLiteral("SendSSTXing")); }
    void SendSSRXing() { note(QStringLiteral("SendSSRXing")); }
    void PortChange(int port)
    {
        ports << port;
        note(QStringLiteral("PortChange"), port);
    }

public:
    int count(const QString& event) const { return int(seen.count(event)); }

private:
    void note(const QString& event, int port = 0)
    {
        seen << event;
        if (relay)
            relay(event, port);
    }
};

// One station: a network namespace with its own address, its own session bus
// and home (with a microphone that plays a file), and the engine program run
// in it, its sound output paced and written to a file.
struct Station {
    Station(QString n, QString addr) : name(std::move(n)), address(std::move(addr)) {}
    QString name;
    QString address;
    QString home;
    qint64 holderPid = 0; // keeps the namespace alive
    std::unique_ptr<QProcess> holder;
    std::unique_ptr<QProcess> bus;
    QString busAddress;
    std::unique_ptr<QProcess> engine;
    QString connectionName;
    std::unique_ptr<QDBusInterface> zvc;
    std::unique_ptr<EngineEvents> events;

    QString netns() const { return QStringLiteral("--net=/proc/%1/ns/net").arg(holderPid); }
    QString playedPath() const { return home + QStringLiteral("/played.raw"); }
    QString micPath() const { return home + QStringLiteral("/mic.raw"); }

    // Runs a command inside the station's namespace.
    bool inside(const QStringList& command, QByteArray* out = nullptr) const
    {
        return run(QStringLiteral("nsenter"), QStringList{netns(), QStringLiteral("--")} + command, out);
    }

    QDBusConnection connection() const { return QDBusConnection(connectionName); }

    QVariant property(const char* name) const { return zvc->property(name); }
    bool call(const QString& method, const QVariantList& args = {}) const
    {
        const QDBusMessage reply = zvc->callWithArgumentList(QDBus::Block, method, args);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    bool engineRunning() const { return engine && engine->state() != QProcess::NotRunning; }
};

// Two stations joined by a veth pair, on one private X server so that a test
// can hold the mouse button on an engine window as a user would.
class TwoStationsNet {
public:
    std::unique_ptr<QProcess> xserver;
    QString display;
    QTemporaryDir root;
    Station a{QStringLiteral("Alice"), QStringLiteral("10.231.0.1")};
    Station b{QStringLiteral("Bob"), QStringLiteral("10.231.0.2")};
    QString error;

    bool setUp()
    {
        if (!startX())
            return false;
        for (Station* s : {&a, &b}) {
            s->home = root.path() + u'/' + s->name;
            QDir().mkpath(s->home);
            QFile::setPermissions(s->home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            s->holder = std::make_unique<QProcess>();
            // The holder says "ready" only after it has left for its own
            // namespace: a device sent to its pid before then would land in
            // the test's namespace and stay there.
            s->holder->start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("sh"),
                                                         QStringLiteral("-c"), QStringLiteral("echo ready && exec sleep 100000")});
            if (!s->holder->waitForStarted(5000))
                return fail(QStringLiteral("unshare did not start"));
            s->holderPid = s->holder->processId();
        }
        // The links read "net:[inode]"; Qt gives them as paths in each
        // process's folder, so only the last part compares.
        const auto namespaceOf = [](const QString& pid) {
            return QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid)).section(u'/', -1);
        };
        const QString mine = namespaceOf(QStringLiteral("self"));
        for (Station* s : {&a, &b}) {
            if (!pollUntil([&] { return s->holder->canReadLine() || s->holder->state() == QProcess::NotRunning; }, 10000) ||
                s->holder->readLine().trimmed() != "ready")
                return fail(QStringLiteral("no namespace for ") + s->name);
            const QString theirs = namespaceOf(QString::number(s->holderPid));
            if (mine.isEmpty() || theirs.isEmpty() || theirs == mine)
                return fail(QStringLiteral("no namespace of its own for ") + s->name);
        }
        // The pair is made inside the two namespaces at once, so no device
        // ever shows in the test's own namespace, where a pair of an earlier
        // case may still be on its way out.
        const QString ip = QStringLiteral("ip");
        if (!run(ip, {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("qevsta"), QStringLiteral("netns"),
                      QString::number(a.holderPid), QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                      QStringLiteral("name"), QStringLiteral("qevstb"), QStringLiteral("netns"), QString::number(b.holderPid)}))
            return fail(QStringLiteral("no veth pair: ") + lastRunError());
        for (auto [s, dev] : {std::pair{&a, QStringLiteral("qevsta")}, std::pair{&b, QStringLiteral("qevstb")}}) {
            if (!s->inside({ip, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}) ||
                !s->inside({ip, QStringLiteral("addr"), QStringLiteral("add"), s->address + QStringLiteral("/24"),
                            QStringLiteral("dev"), dev}) ||
                !s->inside({ip, QStringLiteral("link"), QStringLiteral("set"), dev, QStringLiteral("up")}))
                return fail(QStringLiteral("addresses not set in ") + s->name + QStringLiteral(": ") + lastRunError());
            if (!startBus(*s))
                return false;
        }
        return true;
    }

    // Adds another address to a station's link (a stranger on the same wire).
    bool addAddress(Station& s, const QString& address)
    {
        const QString dev = &s == &a ? QStringLiteral("qevsta") : QStringLiteral("qevstb");
        return s.inside({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/24"),
                         QStringLiteral("dev"), dev});
    }

    ~TwoStationsNet()
    {
        for (Station* s : {&a, &b}) {
            stopEngine(*s);
            if (s->zvc)
                s->zvc.reset();
            QDBusConnection::disconnectFromBus(s->connectionName);
            for (QProcess* p : {s->bus.get(), s->holder.get()})
                if (p) {
                    p->kill();
                    p->waitForFinished(3000);
                }
        }
        if (xserver) {
            // Asked to end, the X server removes its lock and socket, so the
            // next server (this test's next case, or another test) does not
            // trip over them.
            xserver->terminate();
            if (!xserver->waitForFinished(3000)) {
                xserver->kill();
                xserver->waitForFinished(3000);
            }
        }
    }

    // Writes the station's microphone: the given sound, as its file device plays it.
    static bool writeMicrophone(Station& s, const QByteArray& sound)
    {
        QFile mic(s.micPath());
        if (!mic.open(QIODevice::WriteOnly | QIODevice::Truncate) || mic.write(sound) != sound.size())
            return false;
        mic.close();
        QFile rc(s.home + QStringLiteral("/.asoundrc"));
        if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        rc.write("pcm.!default {\n    type file\n    slave.pcm \"null\"\n    file \"/dev/null\"\n"
                 "    infile \"" + s.micPath().toUtf8() + "\"\n    format \"raw\"\n}\n");
        return true;
    }

    // Starts the station's engine program in its namespace, on its bus and
    // the shared X server, its sound paced into the station's played file.
    bool launchEngine(Station& s, const QString& enginePath)
    {
        QFile::remove(s.playedPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), s.home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), s.busAddress);
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QEV_WAVE_OUTPUT"), QStringLiteral("paced"));
        env.insert(QStringLiteral("QEV_WAVE_PACED_FILE"), s.playedPath());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s.home);
        // The X keyboard library hands strndup() a buffer without an end mark,
        // as strndup allows; the strict string check would take it for an overflow.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
        s.engine = std::make_unique<QProcess>();
        s.engine->setProcessEnvironment(env);
        s.engine->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        s.engine->start(QStringLiteral("nsenter"), {s.netns(), QStringLiteral("--"), enginePath});
        if (!s.engine->waitForStarted(5000))
            return fail(QStringLiteral("engine did not start"));
        return true;
    }

    // Starts the station's engine as the client does and waits for its name on the bus.
    bool startEngine(Station& s, const QString& enginePath)
    {
        if (!launchEngine(s, enginePath))
            return false;
        QDBusConnection bus = s.connection();
        if (!pollUntil([&] { return bus.interface()->isServiceRegistered(engine_bus::kService).value(); }, 15000))
            return fail(QStringLiteral("engine name never appeared for ") + s.name);
        // Its events are taken from the process that owns the name now, and no other.
        const QString owner = bus.interface()->serviceOwner(engine_bus::kService).value();
        s.zvc = std::make_unique<QDBusInterface>(owner, engine_bus::kPath, engine_bus::kInterface, bus);
        s.zvc->setTimeout(3000);
        s.events = std::make_unique<EngineEvents>();
        for (const char* event : {"SuccessfulLoad", "SuccessfulConnect", "ZVCUnloaded", "SendSSTXing", "SendSSRXing"})
            bus.connect(owner, engine_bus::kPath, engine_bus::kInterface, QString::fromLatin1(event), s.events.get(),
                        (QByteArray("1") + event + "()").constData());
        bus.connect(owner, engine_bus::kPath, engine_bus::kInterface, QStringLiteral("PortChange"), s.events.get(),
                    SLOT(PortChange(int)));
        return true;
    }

    static void stopEngine(Station& s)
    {
        if (s.engine && s.engine->state() != QProcess::NotRunning) {
            s.engine->kill();
            s.engine->waitForFinished(3000);
        }
    }

    // Plays both clients: each engine's reports reach the other engine as
    // the clients relay them through the server.
    void relayBetweenStations()
    {
        auto relayTo = [](Station& to) {
            return [&to](const QString& event, int port) {
                if (!to.zvc)
                    return;
                if (event == QStringLiteral("SendSSTXing"))
                    to.zvc->asyncCall(QStringLiteral("SetRx"));
                else if (event == QStringLiteral("SendSSRXing"))
                    to.zvc->asyncCall(QStringLiteral("SetTx"));
                else if (event == QStringLiteral("PortChange"))
                    to.zvc->asyncCall(QStringLiteral("ChangePort"), port);
                else if (event == QStringLiteral("ZVCUnloaded"))
                    to.zvc->asyncCall(QStringLiteral("CloseZVC"));
            };
        };
        a.events->relay = relayTo(b);
        b.events->relay = relayTo(a);
    }

    // The X window of a station's engine, found by its caption.
    QString windowOf(const Station& s, const QString& peerName) const
    {
        QByteArray out;
        QProcess p;
        p.setProcessEnvironment(xEnv());
        p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                            QStringLiteral("^Qevarin Voice COMM \\(") + peerName + QStringLiteral("\\)$")});
        p.waitForFinished(5000);
        Q_UNUSED(s);
        return QString::fromLatin1(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
    }

    // Moves the window to its place and presses (or releases) the first mouse
    // button over its level display.
    bool mouse(const QString& window, int x, bool down) const
    {
        QProcess p;
        p.setProcessEnvironment(xEnv());
        p.start(QStringLiteral("xdotool"),
                {QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QString::number(x), QStringLiteral("100"),
                 QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("120"), QStringLiteral("60"),
                 down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")});
        return p.waitForFinished(5000) && p.exitCode() == 0;
    }

private:
    QProcessEnvironment xEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        return env;
    }

    bool fail(const QString& why)
    {
        error = why;
        return false;
    }

    // The X server's socket file is shared with every other X server on the
    // machine, also those of other namespaces, so the display number is
    // picked at random far from the ones that servers choose by themselves.
    bool startX()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int number = QRandomGenerator::global()->bounded(2000, 60000);
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            xserver = std::make_unique<QProcess>();
            xserver->setStandardErrorFile(root.path() + QStringLiteral("/xvfb.log"));
            xserver->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"),
                                                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                    QStringLiteral("1024x768x24")});
            if (!xserver->waitForStarted(5000))
                return fail(QStringLiteral("Xvfb did not start"));
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (pollUntil([&] { return QFile::exists(socket) || xserver->state() == QProcess::NotRunning; }, 10000) &&
                xserver->state() == QProcess::Running) {
                display = QStringLiteral(":%1").arg(number);
                return true;
            }
            xserver->kill();
            xserver->waitForFinished(3000);
        }
        return fail(QStringLiteral("no X server"));
    }

    bool startBus(Station& s)
    {
        s.busAddress = QStringLiteral("unix:path=") + s.home + QStringLiteral("/bus");
        s.bus = std::make_unique<QProcess>();
        s.bus->setProcessChannelMode(QProcess::SeparateChannels);
        s.bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--address=") + s.busAddress,
                                                     QStringLiteral("--print-address=1")});
        if (!s.bus->waitForStarted(5000) || !pollUntil([&] { return s.bus->canReadLine(); }, 10000))
            return fail(QStringLiteral("no session bus for ") + s.name);
        s.connectionName = QStringLiteral("station-") + s.name;
        QDBusConnection c = QDBusConnection::connectToBus(s.busAddress, s.connectionName);
        if (!c.isConnected())
            return fail(QStringLiteral("cannot reach the bus of ") + s.name);
        return true;
    }
};

} // namespace qev::test
