#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <set>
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
// An exchange that must reach the far end as one unit (an upload that the
// far end reads as a file from its announcement to its end) opens a Unit:
// from then until the unit closes only the messages written through the unit
// go out. Every other message accepted meanwhile, whoever writes it, is held
// and follows the unit, in order. So no caller can put a byte inside an
// upload, and none has to know that one runs.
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

    // The exchange of one upload, open from openUnit() until close() or its
    // end of life. Move-only; closing twice is harmless.
    class Unit {
    public:
        Unit(Unit&& other) noexcept;
        Unit& operator=(Unit&&) = delete;
        Unit(const Unit&) = delete;
        Unit& operator=(const Unit&) = delete;
        ~Unit() { close(); }

        // One message of the unit, in its order and pace (see write()).
        // False when the unit is closed, the socket is not connected or a
        // write made at once fails.
        bool write(const QByteArray& message, bool counted = false);
        // Ends the unit: the messages held meanwhile follow it.
        void close();
        bool isOpen() const;

    private:
        friend class PacedSocketWriter;
        explicit Unit(PacedSocketWriter& writer);
        QPointer<PacedSocketWriter> writer_;
    };
    // Opens a unit, or nothing while another one is open or the socket is not
    // connected.
    std::optional<Unit> openUnit();
    bool unitOpen() const { return unitOpen_; }
    // The message numbered `number` waits behind an open unit.
    bool holds(quint64 number) const;
    // The message numbered `number` has been accepted and not written yet
    // (it waits for its turn or behind an open unit).
    bool waits(quint64 number) const { return waiting_.contains(number); }

    // Messages numbered `from` to `to` that have not been written yet are
    // given up.
    void withdraw(quint64 from, quint64 to);
    // Every message numbered up to this one has been handed to the socket (or
    // dropped with its connection).
    quint64 writtenNumber() const { return waiting_.empty() ? accepted_ : *waiting_.begin() - 1; }

    // The far end has answered the message numbered `number` (see
    // lastNumber()), so it has read it: when nothing was written after it, the
    // next message need not wait for the gap. For stop-and-wait exchanges.
    void answered(quint64 number);
    // The number of the last message accepted on this connection.
    quint64 lastNumber() const { return accepted_; }

    // Messages waiting for their turn, those held behind a unit included.
    int pending() const { return int(queue_.size() + held_.size()); }

    // Asked again, when its turn comes, for each message written alone that
    // had to wait for it (behind the gap or an upload): one it refuses then
    // is given up. What may go out can change while a message waits, and the
    // answer when it was accepted no longer holds. A run's or a unit's
    // messages leave together and are not asked.
    std::function<bool(QByteArrayView message)> mayLeave;

    // Told the number of each accepted message that was not written: dropped
    // with the connection's end, or refused by mayLeave when its turn came
    // (withdrawn ones are not told); `refused` says which. Runs inside the
    // socket's report of its state or inside a write: it must not wait.
    std::function<void(quint64 number, bool refused)> droppedUnsent;

Q_SIGNALS:
    // A unit opened: from now on it alone goes out.
    void unitOpened();
    // A unit closed; what it held is on its way.
    void unitClosed();

private:
    struct Entry {
        QByteArray bytes;
        bool counted;
        quint64 number;
        // Written alone (write()), not as part of a run or a unit, so it can
        // be given up by itself.
        bool alone = false;
    };

    bool accept(Entry entry);
    void closeUnit();
    bool writeNow(const Entry& entry);
    void writeInTurn(const Entry& entry);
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
    // Accepted while a unit is open: written once it closes.
    std::deque<Entry> held_;
    bool unitOpen_ = false;
    // The numbers of the messages accepted and not yet written or dropped.
    std::set<quint64> waiting_;
    QTimer turn_;
    QElapsedTimer sinceWrite_;
    quint64 accepted_ = 0;
    // The number of the message written last, and whether the far end has
    // answered it.
    quint64 lastWritten_ = 0;
    bool lastAnswered_ = false;
    // The last message written was a counted piece.
    bool lastCounted_ = false;
};

} // namespace qev
