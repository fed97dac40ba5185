#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace qev::test {

// What the fake server does on one connection, step by step. Built by
// chaining: script.expectPrefix("RD").redirect().expectPrefix("QW").send("...").
class Script {
public:
    // How long an expect or a redirect waits before the script fails. Generous,
    // because the sanitizers slow the client down.
    static constexpr int defaultWithinMs = 5000;
    // The port the server names in its redirect unless a test picks another.
    static constexpr quint16 defaultRedirectPort = 5215;

    struct Step {
        enum class Kind {
            ExpectPrefix,
            ExpectEquals,
            ExpectMatch,
            AwaitMatch,
            ExpectJoined,
            ExpectUntil,
            Send,
            Pause,
            Redirect,
            Close,
            Serve,
        };
        Kind kind;
        QByteArray bytes;          // prefix, exact message, suffix, or what to send
        QRegularExpression pattern; // ExpectMatch: anchored, the whole message must match; AwaitMatch: anywhere
        QString patternText;        // ExpectMatch, AwaitMatch: as the test wrote it
        int ms = 0;                 // the time limit, or the length of a pause
        quint16 port = 0;           // Redirect

        // One line for failure reports, e.g. expect prefix "RD".
        QString describe() const;
    };

    // The next message (one read) must start with, equal, or wholly match the
    // given text. Messages are bytes; a pattern sees them as code-page text.
    Script& expectPrefix(const QByteArray& prefix, int withinMs = defaultWithinMs);
    Script& expect(const QByteArray& message, int withinMs = defaultWithinMs);
    Script& expectMatch(const QString& pattern, int withinMs = defaultWithinMs);

    // Waits for a message that holds a match of the pattern anywhere, passing
    // over the messages before it that hold none: for a peer that may say more
    // than the script knows of (the demo server plays to the whole station).
    Script& awaitMatch(const QString& pattern, int withinMs = defaultWithinMs);

    // For data the client sends as several messages that may arrive joined or
    // cut anywhere (an upload): gathers reads until as many bytes as `message`
    // has arrived and checks that they equal it; bytes beyond it stay for the
    // next step. The time limit counts from the step's start.
    Script& expectJoined(const QByteArray& message, int withinMs = defaultWithinMs);
    // Gathers reads until what arrived ends with `suffix`.
    Script& expectUntil(const QByteArray& suffix, int withinMs = defaultWithinMs);

    // One write per message, each followed by the server's send pause.
    Script& send(const QByteArray& message);
    Script& sendEach(const QList<QByteArray>& messages);

    Script& pause(int ms);

    // Opens a listener on the port, sends "REDIRECT" and the port's four
    // digits, and goes on with the next step on the connection that arrives there.
    Script& redirect(quint16 port = defaultRedirectPort, int withinMs = defaultWithinMs);

    Script& close();

    // From here on the server's responder answers what arrives on the
    // connection (FakeServer::setResponder); later expects see nothing, while
    // later sends and pauses still run.
    Script& serve();

    const std::vector<Step>& steps() const { return steps_; }
    bool empty() const { return steps_.empty(); }

private:
    std::vector<Step> steps_;
};

// Shows received bytes in a failure report: printable characters as they are,
// the rest as \xNN, long data cut short.
QString printable(const QByteArray& bytes);

} // namespace qev::test
