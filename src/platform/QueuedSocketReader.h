#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

class QAbstractSocket;

namespace qev {

// How far a framer has looked into the message at the reader's position
// without finding its end, and what it carries from there (a nesting depth,
// say). The reader keeps it while the message waits for more reads and
// starts it afresh for the next message, so the framer goes on where it
// stopped instead of looking at the same bytes again at every read.
struct FramingProgress {
    qsizetype scanned = 0;
    qint64 carried = 0;
    // What the framer found the message to be, once it found its end; the
    // handler reads it with kind().
    int kind = 0;
    // No byte has come for a while (kSettleMs): a message that could still
    // go on in the next read is taken as it stands.
    bool settled = false;
    // Once settled, a framer that still waits may ask to be shown the bytes
    // again after this many milliseconds, even when no read comes (0: only
    // when one does).
    int recheckMs = 0;
};

// Reads a socket at once whenever data arrives (a bounded amount per turn of
// the event loop, the rest at the next) and hands the messages found in the
// bytes to the handler, from queued calls, never inside the socket's
// readyRead. So a handler that waits for an answer (waitUntil) or shows a
// modal box still gets the next message while it waits; Qt would not emit
// readyRead again while a readyRead slot runs.
//
// Where a message ends the framer says, given the bytes not yet handed over
// up to the end of a read: the size of the next message, or 0 while the
// bytes that complete it have not arrived (then it is shown the bytes of the
// next read too, once they come, and only the new bytes are framed: what it
// found so far it keeps in a FramingProgress). Without a framer every read is
// one message. The bytes are held in one buffer with a position; a message is
// copied out of it once (a large one leaves as the buffer itself, and the
// few bytes behind it are copied instead) and the buffer is compacted only
// when most of it has been handed over, so the cost stays linear in the bytes
// however they are joined or cut.
//
// The messages of one read are handled one after another at the same level,
// before the next read (for a few milliseconds at a time; then the thread's
// other events run and the rest follows). A handler that lets events run may take messages
// inside that, but only kMaxNesting deep: beyond, they wait until the
// handlers below return. So however many messages one read holds, or however
// fast they come, the stack never grows with their number.
//
// The handler may delete the reader. Messages already read are still handed
// over after the socket is gone; clear() drops them.
class QueuedSocketReader : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QByteArray&)>;
    using Framer = std::function<qsizetype(QByteArrayView pending, FramingProgress& progress)>;

    // How many handlers of this reader may run inside one another (a wait
    // inside a handler takes the next message, whose handler may wait too).
    static constexpr int kMaxNesting = 8;
    // How long a message that may go on waits for the next read before it
    // is taken as it stands (FramingProgress::settled).
    static constexpr int kSettleMs = 250;

    QueuedSocketReader(QAbstractSocket* socket, Handler handler, QObject* parent = nullptr);

    void setFramer(Framer framer) { framer_ = std::move(framer); }

    // A message handed over next, before any other: the part of a message
    // that its handler found to be a message of its own, or one it kept.
    void handBack(QByteArray message, int kind = 0);

    // What the framer said the message being handed to the handler is (0
    // without a framer); valid when the handler is called, before it lets
    // any events run.
    int kind() const { return kind_; }

    // Reads (and handed back messages) not yet wholly handed to the handler.
    int pending() const { return int(handedBack_.size() + readEnds_.size()); }
    // Messages that arrived are still to be handed over (one is due, handed
    // back, waiting to settle, or still in the socket's buffer): a socket
    // that closed right after them has not been heard out yet.
    bool holdsMessages() const;
    void clear();

private:
    void readArrived();
    void scheduleNext();
    void dispatchOne();
    // The next whole message, if one is there; sets `endsRead` when it took
    // the last bytes of a read.
    bool takeNext(QByteArray& message, int& kind, bool& endsRead);
    qsizetype frame(QByteArrayView pending);
    void settled();

    QPointer<QAbstractSocket> socket_;
    Handler handler_;
    Framer framer_;
    std::deque<std::pair<QByteArray, int>> handedBack_;
    int kind_ = 0;
    // The bytes read and not yet handed over start at pos_ of the stream;
    // buffer_ holds the stream from bufferStart_ on.
    QByteArray buffer_;
    qint64 bufferStart_ = 0;
    qint64 pos_ = 0;
    // Where each read not yet wholly handed over ends in the stream.
    std::deque<qint64> readEnds_;
    // For the message at pos_: the stream position up to which the framer
    // found no end, and how far it got.
    qint64 framedTo_ = 0;
    FramingProgress progress_;
    bool scheduled_ = false;
    QTimer settle_;
    // Frames the bytes again when the framer asked for it (recheckMs).
    QTimer recheck_;
    // Handlers of this reader running now, one inside another.
    int depth_ = 0;
};

} // namespace qev
