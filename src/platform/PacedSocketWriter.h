#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class QAbstractSocket;

namespace qev {

// Writes messages to a socket so that the far end reads each one alone. The
// wire has no framing: a peer that reads once per message takes two messages
// that reach it together as one. So a message leaves at once only when the
// one before it left at least `gapMs` ago (or the far end has answered it);
// otherwise it waits, in order, behind the ones before it, and a timer hands
// it to the socket when its turn comes. Each write is flushed at once.
//
// An upload is handed over whole (writeAll): its messages leave in one run,
// and whatever is written after it waits behind it, so nothing lands between
// its pieces. The pieces the far end reads by count (`counted`) need no gap
// between them: each leaves as soon as the socket has handed the one before
// it to the network, so an upload goes at the link's pace. The messages
// around them keep the gap on both sides.
//
// Messages still waiting when the connection ends or is aborted are dropped,
// and `droppedUnsent` is told of each; when the socket is closed by this side
// they are written first, each after its gap, since the caller was told they
// would go out.
class PacedSocketWriter : public QObject {
    Q_OBJECT
public:
    // The pause a server's reads need between two messages.
    static constexpr int kGapMs = 20;

    explicit PacedSocketWriter(QAbstractSocket& socket, int gapMs = kGapMs, QObject* parent = nullptr);

    // Writes the message now or queues it behind the others. False when the
    // socket is not connected, or a write made at once fails (socket error()
    // says why); a queued message counts as accepted.
    bool write(const QByteArray& message);

    struct Message {
        QByteArray bytes;
        // Read by the far end as part of a byte count, so it may reach it
        // joined with the counted message before it.
        bool counted = false;
    };
    // Accepts the messages as one run, behind what already waits, and starts
    // writing them. False, with nothing accepted, when the socket is not
    // connected. The run's last message is lastNumber() afterwards.
    bool writeAll(const std::vector<Message>& messages);

    // Messages numbered `from` to `to` that have not been written yet are
    // given up.
    void withdraw(quint64 from, quint64 to);
    // The number of the last message handed to the socket (of the last
    // accepted, once a connection has ended: nothing waits any more).
    quint64 writtenNumber() const { return written_; }

    // The far end has answered the message numbered `number` (see
    // lastNumber()), so it has read it: when nothing was written after it, the
    // next message need not wait for the gap. For stop-and-wait exchanges.
    void answered(quint64 number);
    // The number of the last message accepted on this connection.
    quint64 lastNumber() const { return accepted_; }

    // Messages waiting for their turn.
    int pending() const { return int(queue_.size()); }

    // Told the number of each accepted message that the connection's end
    // dropped before it was written (withdrawn ones are not told). Runs
    // inside the socket's report of its state: it must not wait.
    std::function<void(quint64 number)> droppedUnsent;

private:
    struct Entry {
        QByteArray bytes;
        bool counted;
        quint64 number;
    };

    bool writeNow(const Entry& entry);
    void writeNext();
    void armTimer();
    int waitLeftMs(const Entry& next) const;
    bool pieceInSocket() const;
    void connectionEnds();
    void dropQueue();
    void writeBeforeClose();

    QAbstractSocket& socket_;
    int gapMs_;
    std::deque<Entry> queue_;
    QTimer turn_;
    QElapsedTimer sinceWrite_;
    quint64 accepted_ = 0;
    quint64 written_ = 0;
    quint64 answered_ = 0;
    // The last message written was a counted piece.
    bool lastCounted_ = false;
};

} // namespace qev
