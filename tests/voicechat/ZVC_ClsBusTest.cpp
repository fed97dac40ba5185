/*
 * Drives the engine's D-Bus object from a separate client connection on the session bus and checks
 * what it offers: the introspected members in order, property reads and writes, the signal each
 * raising method emits, and a full start whose wave output fails to open. SetUp publishes the
 * engine and subscribes a Sink to its signals. TearDown unregisters the service and path and drops
 * the client connection. Every call goes through call(), which keeps events running while it waits
 * because the engine answers on the same thread.
 */
#include "voicechat/EngineBus.h"
#include "voicechat/EngineFixture.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusMessage>
#include <QXmlStreamReader>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

// Notes each event the client receives, with its arguments.
class Sink : public QObject {
    Q_OBJECT
public:
    explicit Sink(QStringList& events) : events_(events) {}
public Q_SLOTS:
    // Builds "member arg arg ..." from the message, so a PortChange carrying 5357 becomes
    // "PortChange 5357", the text the tests compare against.
    void note(const QDBusMessage& m)
    {
        QString e = m.member();
        for (const QVariant& a : m.arguments())
            e += u' ' + a.toString();
        events_ << e;
    }

private:
    // The fixture owns both the list and the Sink. Because sink is declared after events, it is
    // destroyed first and never writes into a destroyed list.
    QStringList& events_;
};

// The engine on the test's session bus, and a client on a connection of its
// own, so every call and signal really crosses the bus.
struct ZVC_ClsOnTheBus : ::testing::Test {
    test::EngineUnderTest e;
    // This is a named connection separate from the one the engine is published on, so messages
    // really cross the bus. TearDown disconnects it by the same name.
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"zvc-client"_s);
    QStringList events;

    void SetUp() override
    {
        // The engine must be on the bus before the client subscribes to its signals.
        ASSERT_TRUE(e.program.publish(QDBusConnection::sessionBus()));
        ASSERT_TRUE(client.isConnected());
        sink = std::make_unique<Sink>(events);
        // Each subscription matches service, path, interface and signal name. note receives the
        // whole message, so any arguments end up in the event text.
        for (const char* name : {"SuccessfulConnect", "SuccessfulLoad", "ZVCUnloaded", "SendSSTXing", "SendSSRXing"})
            client.connect(engine_bus::kService, engine_bus::kPath, engine_bus::kInterface, QString::fromLatin1(name),
                           sink.get(), SLOT(note(QDBusMessage)));
        client.connect(engine_bus::kService, engine_bus::kPath, engine_bus::kInterface, u"PortChange"_s, sink.get(),
                       SLOT(note(QDBusMessage)));
    }

    void TearDown() override
    {
        // Removing the service and object lets the next test's publish register them again.
        QDBusConnection::sessionBus().unregisterService(engine_bus::kService);
        QDBusConnection::sessionBus().unregisterObject(engine_bus::kPath);
        QDBusConnection::disconnectFromBus(u"zvc-client"_s);
    }

    // The engine answers on this same thread, so each call is sent and its
    // answer awaited while events run.
    QDBusMessage call(const QString& method, const QVariantList& args = {},
                      const QString& iface = engine_bus::kInterface)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(engine_bus::kService, engine_bus::kPath, iface, method);
        m.setArguments(args);
        // The call's own timeout of 3000 ms is shorter than the 5000 ms wait, so a call that times
        // out still finishes the watcher, with an error reply.
        QDBusPendingCall pending = client.asyncCall(m, 3000);
        QDBusPendingCallWatcher watcher(pending);
        waitUntil([&] { return watcher.isFinished(); }, 5000);
        return pending.reply();
    }
    QVariant property(const char* name)
    {
        const QDBusMessage r = call(u"Get"_s, {engine_bus::kInterface, QString::fromLatin1(name)},
                                    u"org.freedesktop.DBus.Properties"_s);
        // Get answers with a QDBusVariant, so it is unwrapped twice to reach the plain value. An
        // error reply with no arguments yields an invalid QVariant.
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }
    bool setProperty(const char* name, const QVariant& value)
    {
        // Only a normal reply counts as success; an error reply, such as one for a read-only
        // property, gives false.
        return call(u"Set"_s, {engine_bus::kInterface, QString::fromLatin1(name), QVariant::fromValue(QDBusVariant(value))},
                    u"org.freedesktop.DBus.Properties"_s)
                   .type() == QDBusMessage::ReplyMessage;
    }

    // Waits up to 10 s for at least n events; more may already have arrived.
    bool waitEvents(int n) { return waitUntil([&] { return events.size() >= n; }, 10000); }

    std::unique_ptr<Sink> sink;
};

TEST_F(ZVC_ClsOnTheBus, OffersTheMembersInTheClassOrder)
{
    const QDBusMessage reply = call(u"Introspect"_s, {}, u"org.freedesktop.DBus.Introspectable"_s);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    QStringList methods, properties, signalList;
    QXmlStreamReader xml(reply.arguments().at(0).toString());
    bool inInterface = false;
    QStringList* current = nullptr;
    QString* entry = nullptr;
    QString pending;
    // Appends the gathered "name type type" to the list chosen at the member's start tag. It then
    // resets current so that arg elements outside a method or signal are ignored.
    auto flush = [&] {
        if (current)
            *current << pending;
        current = nullptr;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        if (xml.isStartElement() && name == u"interface"_s)
            inInterface = xml.attributes().value(u"name"_s) == engine_bus::kInterface;
        if (!inInterface)
            continue;
        if (xml.isStartElement() && (name == u"method"_s || name == u"signal"_s)) {
            current = name == u"method"_s ? &methods : &signalList;
            pending = xml.attributes().value(u"name"_s).toString();
        } else if (xml.isStartElement() && name == u"arg"_s && current) {
            // Argument types are appended in document order, so "ChangePort i" means a single
            // int32 argument.
            pending += u' ' + xml.attributes().value(u"type"_s).toString();
        } else if (xml.isEndElement() && (name == u"method"_s || name == u"signal"_s)) {
            flush();
        } else if (xml.isStartElement() && name == u"property"_s) {
            // Properties have no children, so they are recorded at once as "name type access".
            properties << xml.attributes().value(u"name"_s).toString() + u' ' +
                              xml.attributes().value(u"type"_s).toString() + u' ' +
                              xml.attributes().value(u"access"_s).toString();
        } else if (xml.isEndElement() && name == u"interface"_s) {
            inInterface = false;
        }
    }
    Q_UNUSED(entry);
    // The lists are compared exactly, so both the order and the argument types must match.
    EXPECT_EQ(methods, (QStringList{u"Class_Initialize"_s, u"StartItUp s s"_s, u"StartQEVtoQEV s s"_s, u"StartListen"_s,
                                    u"StartConnect"_s, u"SendSuccessfulConnect"_s, u"ChangePort i"_s,
                                    u"SendSuccessfulLoad"_s, u"SendUnloadNotice"_s, u"CloseZVC"_s, u"SetRx"_s,
                                    u"SetTx"_s, u"RaiseEventSSTx"_s, u"RaiseEventSSRx"_s, u"AdvseNewPort i"_s}));
    EXPECT_EQ(properties, (QStringList{u"Kil b readwrite"_s, u"UseIP s readwrite"_s, u"FarEndUser s read"_s,
                                       u"ZVC_Version s read"_s, u"iDie b read"_s}));
    EXPECT_EQ(signalList, (QStringList{u"SuccessfulConnect"_s, u"SuccessfulLoad"_s, u"ZVCUnloaded"_s, u"SendSSTXing"_s,
                                       u"SendSSRXing"_s, u"PortChange i"_s}));
}

TEST_F(ZVC_ClsOnTheBus, PropertiesAndTheEventRaisingMembersWorkAcrossTheBus)
{
    EXPECT_EQ(property("ZVC_Version").toString(), u"1.01"_s);
    EXPECT_FALSE(property("iDie").toBool());
    EXPECT_TRUE(setProperty("UseIP", u"10.1.2.3"_s));
    EXPECT_EQ(property("UseIP").toString(), u"10.1.2.3"_s);

    struct Case {
        QString method;
        QVariantList args;
        QString event;
    };
    // Each method is paired with the one event it must raise; Class_Initialize is expected to
    // raise SuccessfulLoad.
    const Case cases[] = {{u"SendSuccessfulConnect"_s, {}, u"SuccessfulConnect"_s},
                          {u"SendSuccessfulLoad"_s, {}, u"SuccessfulLoad"_s},
                          {u"Class_Initialize"_s, {}, u"SuccessfulLoad"_s},
                          {u"SendUnloadNotice"_s, {}, u"ZVCUnloaded"_s},
                          {u"RaiseEventSSTx"_s, {}, u"SendSSTXing"_s},
                          {u"RaiseEventSSRx"_s, {}, u"SendSSRXing"_s},
                          {u"AdvseNewPort"_s, {5357}, u"PortChange 5357"_s}};
    for (const Case& c : cases) {
        // Events are cleared per case and then compared exactly, so an extra or missing signal
        // fails the case.
        events.clear();
        EXPECT_EQ(call(c.method, c.args).type(), QDBusMessage::ReplyMessage) << c.method.toStdString();
        ASSERT_TRUE(waitEvents(1)) << c.method.toStdString();
        EXPECT_EQ(events, QStringList{c.event}) << c.method.toStdString();
    }

    // A write to Kil shows up in the read-only iDie, in both directions.
    EXPECT_TRUE(setProperty("Kil", true));
    EXPECT_TRUE(property("iDie").toBool());
    EXPECT_TRUE(setProperty("Kil", false));
    EXPECT_FALSE(property("iDie").toBool());
}

TEST_F(ZVC_ClsOnTheBus, AStartAnswersRaisesItsEventsAndShowsItsBoxAfterwards)
{
    // A failing wave player makes the start show the error box checked below.
    e.player->failInit = true;
    setProperty("UseIP", u"10.1.2.3"_s);
    const QDBusMessage reply = call(u"StartQEVtoQEV"_s, {u"10.1.2.3"_s, u"Carol"_s});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The box appears after the reply has come back, so it is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !e.boxes.shown.empty(); }, 10000));
    EXPECT_EQ(e.boxes.shown[0].text, u"Failed to Initialize Wave Out Device"_s);
    ASSERT_TRUE(waitEvents(2));
    // Both events are expected in this order: SendSSRXing first, then SuccessfulLoad.
    EXPECT_EQ(events, (QStringList{u"SendSSRXing"_s, u"SuccessfulLoad"_s}));
    EXPECT_EQ(property("FarEndUser").toString(), u"Carol"_s);
    EXPECT_EQ(e.form.windowTitle(), u"Qevarin Voice COMM (Carol)"_s);

    // The peer's talk state, relayed by the client, shows as text only.
    call(u"SetRx"_s);
    // SetRx sets the label text to "Receiving" and SetTx sets it to "Listening".
    EXPECT_EQ(e.form.Label2()->text(), u"Receiving"_s);
    call(u"SetTx"_s);
    EXPECT_EQ(e.form.Label2()->text(), u"Listening"_s);
    call(u"CloseZVC"_s);
    EXPECT_TRUE(property("iDie").toBool());
    // The engine's end is counted in e.ended some time after CloseZVC has answered.
    ASSERT_TRUE(waitUntil([&] { return e.ended > 0; }, 5000));
    EXPECT_TRUE(events.contains(u"ZVCUnloaded"_s));
}

} // namespace
} // namespace qev

#include "ZVC_ClsBusTest.moc"
