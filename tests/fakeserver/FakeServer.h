#pragma once

#include "fakeserver/FakeScript.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace qev::test {

// The team's server as the client's tests see it: listens in the test's
// network namespace, answers each connection by its script on the test's own
// event loop, and records everything it receives.
//
//   FakeServer server;
//   server.script().expectPrefix("RD").redirect().expectPrefix("QW").send("...");
//   ASSERT_TRUE(server.listen()) << server.failure();
//   ... let the client run ...
//   EXPECT_TRUE(server.waitFinished()) << server.failure();
//
// Each message the server sends is one write, flushed at once, followed by a
// short pause, so a client that reads promptly gets it as one read, as from
// the real server. Each read the server makes is one message for its expects,
// unless the network joined the station's writes because the server read late
// (a busy machine): a read that starts with the expected message and holds
// more is that message and the rest, which the next step takes; the server's
// log says so.
class FakeServer final : public QObject {
public:
    static constexpr quint16 defaultPort = 5214;
    static constexpr int defaultSendPauseMs = 20;

    // One accepted connection, at the listening port or at a redirect port.
    struct Connection {
        quint16 port = 0;         // the server's port it arrived at
        QByteArray received;      // every byte, in order
        QList<QByteArray> reads;  // the same bytes as they arrived, one entry per read
        QList<qint64> readAtMs;   // when each read arrived, on the server's clock
        QList<QByteArray> sent;   // each message the server wrote, in order
        QList<qint64> sentAtMs;   // when each went out, on the same clock
        bool open = true;         // false once either side closed it
    };

    // Answers what stations send once their scripts have reached serve(). A
    // station is known by the index of its connection (connection(index)).
    class Responder {
    public:
        virtual ~Responder() = default;
        // The station's connection reached its serve step; `soFar` holds what
        // it sent before.
        virtual void joined(int station, const Connection& soFar) = 0;
        // One read, as it arrived.
        virtual void received(int station, const QByteArray& read) = 0;
        // The station's connection closed.
        virtual void left(int station) = 0;
    };

    explicit FakeServer(QObject* parent = nullptr);
    ~FakeServer() override;

    // The server's and the station's addresses inside the test namespace.
    static QHostAddress address();
    static QHostAddress stationAddress();

    // The script for the n-th connection accepted at the listening port (from 0).
    // Connections without a script are accepted and recorded only.
    Script& script(int connection = 0);

    void setSendPause(int ms) { sendPauseMs_ = ms; }
    // The pause after a message that ends a bulk transfer ("END" and its
    // code), when it is longer than the send pause.
    void setTransferEndPause(int ms) { transferEndPauseMs_ = ms; }
    // The pause after any message that ends whole (a short message, or a
    // transfer's end), when it is longer than the send pause: a station reads
    // whatever has arrived as one message, so one that is busy for a moment
    // would take the next message as part of it.
    void setMessageEndPause(int ms) { messageEndPauseMs_ = ms; }
    // A server on a machine of its own keeps its pace whatever the test's
    // thread does: a write the thread held up goes out as soon as it can,
    // with every later one that fell due meanwhile, each pause counted from
    // when the write before was due. A station that was busy then reads them
    // joined, as over a real link.
    void setKeepPace(bool keep) { keepPace_ = keep; }

    // Not owned; set before listen().
    void setResponder(Responder* responder) { responder_ = responder; }
    // One message to a station that is being served: a write of its own, at
    // least the send pause after the connection's previous write (the
    // script's sends included), so the station reads it alone. Dropped once
    // the connection has closed.
    void sendTo(int station, const QByteArray& message);
    // The stations being served whose connections are open, in the order they arrived.
    QList<int> servedStations() const;

    // A failure to listen is also kept in failure().
    bool listen(quint16 port = defaultPort);

    // Every script has run to its end and none failed.
    bool finished() const;
    // The first failure: which script and step, and what arrived instead. Empty
    // while nothing has failed.
    QString failure() const { return failure_; }
    // Lets events run until finished or failed; a time-out is recorded as a
    // failure that says where each unfinished script stands.
    bool waitFinished(int timeoutMs = 10000);

    // Milliseconds since the server was made: the clock of readAtMs.
    qint64 elapsedMs() const { return clock_.elapsed(); }

    int connectionCount() const { return int(links_.size()); }

    // What the server noted while it ran (each line is also printed): the
    // reads it took apart.
    const QStringList& log() const { return log_; }

    // Called after each read of a connection has been recorded and handed to
    // its script: for a test that plays the server's part itself.
    std::function<void(int connection)> received;
    // Writes one message to a connection at once, outside any script.
    void sendNow(int connection, const QByteArray& message);
    // Drops a connection at once, as a server that goes away does.
    void drop(int connection);
    // Closes a connection in order, as a server that ends it does: what it
    // wrote before still arrives first.
    void closeAfterWrites(int connection);
    // A server that stops reading a connection, as over a congested link:
    // what the station sends stays in the network's buffers, made small
    // here, so the station's writes stall after a few kilobytes. Reading
    // starts again with resumeReads, which takes in what waited.
    void holdReads(int connection);
    void resumeReads(int connection);
    // A server slow to close: from here on it keeps its end of every
    // connection, those it has and those to come, open after the station
    // closed its own, until the fake server goes.
    void keepEndsOpen();
    const Connection& connection(int index) const;

private:
    struct Link;
    struct Run;

    QTcpServer* openListener(quint16 port);
    void accept(QTcpServer* listener, quint16 port);
    void onRead(Link& link);
    void advance(Run& run);
    void onTimer(Run& run);
    void fail(Run& run, const QString& what);
    const Run* runOf(int scriptIndex) const;
    bool matches(const Script::Step& step, const QByteArray& message) const;
    qsizetype messageLength(const Run& run, const QByteArray& read) const;
    qsizetype startOf(const Script::Step& step, const QByteArray& read, qsizetype from) const;
    void note(const QString& line);
    int indexOf(const Link& link) const;
    void deliver(Link& link, const QByteArray& message);
    void writeNext(Link& link);
    int pauseAfter(const Link& link) const;
    void keepEnd(const QTcpSocket& socket);

    QElapsedTimer clock_;
    quint16 port_ = 0;
    int sendPauseMs_ = defaultSendPauseMs;
    int transferEndPauseMs_ = 0;
    int messageEndPauseMs_ = 0;
    bool keepPace_ = false;
    Responder* responder_ = nullptr;
    int acceptedAtPort_ = 0;
    QString failure_;
    QStringList log_;
    std::map<int, Script> scripts_;
    std::map<quint16, QTcpServer*> listeners_;
    std::vector<std::unique_ptr<Link>> links_;
    std::vector<std::unique_ptr<Run>> runs_;
    bool keepEndsOpen_ = false;
    // Second descriptors of the connections' sockets, which keep the
    // kernel's end open whatever the socket objects do.
    std::vector<int> keptEnds_;
};

} // namespace qev::test
