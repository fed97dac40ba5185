/*
 * Tests the client's server link against a scripted fake server. Each test scripts what the server
 * expects and sends, connects, and installs lambdas on the dispatcher's handlers that record what
 * arrives. It then waits for those records and checks them. The cases are a version handshake run
 * nested inside the access answer, a handshake that times out, message framing and receive
 * logging, and a redirect to a new port.
 */
#include "ProtocolFixture.h"

#include "platform/Wait.h"

#include <QElapsedTimer>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The dispatcher reading the client's server socket, against the fake server.
using ServerLinkTest = ProtocolFixture;

// The version answer arrives while the first access answer is still being
// handled: its wait must receive it. Reading inside the socket's data signal
// would never deliver it, and every station would fail the handshake.
TEST_F(ServerLinkTest, HandshakeWaitInsideTheAccessAnswerReceivesTheVersionAnswer)
{
    FakeServer server;
    // The live LGUP is sent only after QEVVEROK, so it may reach its handler only once the nested
    // handshake has returned.
    server.script()
        .expect("QW10.213.13.2 Dana 661")
        .send("FULL")
        .expectMatch(u"QEVARINVERSION\\?[0-9A-F]{3}"_s)
        .send("QEVVEROK")
        .send("LGUP{after}");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    client->hooks.discardFirstRequestId();

    // -1 stays if ApplyAccessLevel never runs, so a missing call fails the level check.
    int levelInHandshake = -1;
    SendLayer::WaitResult handshake{};
    bool inside = false;
    QList<QByteArray> liveAfterHandshake;
    // `inside` is true only while versionHandshake runs, so an LGUP delivered during the wait
    // breaks the expected order.
    dispatcher().handlers.LGUP = [&](const QByteArray& m) {
        EXPECT_FALSE(inside) << "a later message overtook the handshake";
        liveAfterHandshake << m;
    };
    dispatcher().handlers.ApplyAccessLevel = [&](bool showMessage) {
        EXPECT_FALSE(showMessage);
        inside = true;
        // The level is read before the handshake; after the FULL answer it is expected to be 3.
        levelInHandshake = client->shell.AccessLevel;
        ServerLink& link = sender();
        handshake = link.versionHandshake();
        inside = false;
    };

    ASSERT_TRUE(sender().SocSNDLogged("QW10.213.13.2 Dana 661"));
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // LGUP follows the scripted exchange, so the wait for it comes after the server's script has
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !liveAfterHandshake.isEmpty(); }, 10000));

    EXPECT_EQ(levelInHandshake, 3);
    EXPECT_EQ(handshake, SendLayer::WaitResult::Answered);
    // The server records the greeting and the version query back to back; "065" fits the
    // three-hex-digit pattern the script expects.
    EXPECT_EQ(server.connection(0).received, "QW10.213.13.2 Dana 661QEVARINVERSION?065");
    EXPECT_EQ(liveAfterHandshake, QList<QByteArray>{"LGUP{after}"});
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ServerLinkTest, UnansweredHandshakeEndsByTimeOut)
{
    FakeServer server;
    // The version query is expected but never answered, so the wait can only end by its timeout.
    server.script().send("DENIED").expectMatch(u"QEVARINVERSION\\?[0-9A-F]{3}"_s);
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());

    const BoxRequest incompatible{u"Incompatible Version"_s, u"not compatible"_s, BoxIcon::Information};
    std::optional<SendLayer::WaitResult> handshake;
    dispatcher().handlers.ApplyAccessLevel = [&](bool showMessage) {
        EXPECT_TRUE(showMessage);
        handshake = sender().waitForAnswer(state().TeamDataReceived, [&] {
            return sender().sendRequest(kVersionGreeting.toByteArray());
        }, incompatible);
    };
    QElapsedTimer clock;
    clock.start();
    // The 6000 ms limit leaves room above the roughly three-second timeout that the 2990 ms check
    // asserts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handshake.has_value(); }, 6000));
    EXPECT_EQ(*handshake, SendLayer::WaitResult::TimedOut);
    EXPECT_GE(clock.elapsed(), 2990);
    // After DENIED the level is expected to be 1.
    EXPECT_EQ(client->shell.AccessLevel, 1);
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{incompatible});
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
}

// The messages are found in the byte stream, and their bytes arrive
// unchanged: keyword text glued behind a message's free text that is no live
// entry (no RTF document follows it) stays part of that text; a live entry
// written next ends it.
TEST_F(ServerLinkTest, MessagesAreFoundInTheStreamAndArriveUnchanged)
{
    FakeServer server;
    // The explicit length of 10 keeps the NUL and the bytes after it, which a plain C-string
    // constructor would drop.
    const QByteArray binary("NOCUP\x00\x80\xFF\xFA\xFE", 10);
    server.script().send("SNOCUPCall the TOC.LGUP{glued}").send("LGUP{\\rtf1 own}").send(binary);
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    logToDesktop();

    QList<QByteArray> got;
    dispatcher().handlers.SNOCUP = [&](const QByteArray& m) { got << m; };
    dispatcher().handlers.LGUP = [&](const QByteArray& m) { got << m; };
    dispatcher().handlers.NOCUP = [&](const QByteArray& m) { got << m; };
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= 3; }, 5000));
    EXPECT_EQ(got, (QList<QByteArray>{"SNOCUPCall the TOC.LGUP{glued}", "LGUP{\\rtf1 own}", binary}));
    // The byte counts are whole-message sizes, e.g. "SNOCUP" 6 + "Call the TOC." 13 +
    // "LGUP{glued}" 11 = 30.
    EXPECT_EQ(logRecords(), (QList<QByteArray>{" -:- RECIEVE: [SNOCUPCall the TOC.LGUP{glued}]{30 bytes}",
                                               " -:- RECIEVE: [LGUP{\\rtf1 own}]{15 bytes}",
                                               " -:- RECIEVE: [" + binary + "]{10 bytes}",
                                               " ------------> TCP RemoteHostIP: 10.213.13.1"}));
}

TEST_F(ServerLinkTest, RedirectHandsTheSameSocketToTheNewPort)
{
    FakeServer server;
    // The first connection must start with "RD" and is redirected; the greeting is expected on the
    // new connection, which answers PARTIAL.
    server.script().expectPrefix("RD").redirect().expect("QW10.213.13.2 Dana 661").send("PARTIAL");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();

    dispatcher().handlers.Redirect = [&](int port) {
        // The same socket, WS1, is reconnected, and the greeting is sent only if it connects
        // within 3000 ms.
        client->WS1.connectToHost(FakeServer::address(), quint16(port));
        if (waitUntil([&] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 3000))
            sender().SocSNDLogged("QW10.213.13.2 Dana 661");
    };
    std::vector<bool> granted;
    // Each call records whether PARTIAL gave level 2; a single true shows it ran once with the
    // right level.
    dispatcher().handlers.ApplyAccessLevel = [&](bool) { granted.push_back(client->shell.AccessLevel == 2); };

    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(sender().SocSNDLogged("RD10.213.13.2 Dana 661"));
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !granted.empty(); }, 10000));
    EXPECT_EQ(granted, std::vector<bool>{true});
    EXPECT_EQ(state().ServerPort, Script::defaultRedirectPort);
    // Connection 0 is the original one; connection 1 is the redirected one on the default redirect
    // port.
    ASSERT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.connection(1).port, Script::defaultRedirectPort);
}

} // namespace
