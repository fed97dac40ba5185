#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class QAbstractSocket;

namespace qev {

// Reads a socket the way the old socket control delivered data: whatever has
// arrived is read at once and is one message (never split, never joined with
// the next read). Messages are handed to the handler from queued calls, one per
// call, never inside the socket's readyRead. So a handler that waits for an
// answer (waitUntil) or shows a modal box still gets the next message while it
// waits; Qt would not emit readyRead again while a readyRead slot runs.
//
// A handler may split its message and hand the part that is a message of its
// own back (handBack). That part is handled in the reader's loop as soon as
// the handler returns, before any later read. A handler that lets events run
// may take messages inside that, but only kMaxNesting deep: beyond, they wait
// until the handlers below return. So however many messages one read holds,
// or however fast they come, the stack never grows with their number.
//
// The handler may delete the reader. Messages already read are still handed
// over after the socket is gone; clear() drops them.
class QueuedSocketReader : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QByteArray&)>;

    // How many handlers of this reader may run inside one another (a wait
    // inside a handler takes the next message, whose handler may wait too).
    static constexpr int kMaxNesting = 8;

    QueuedSocketReader(QAbstractSocket* socket, Handler handler, QObject* parent = nullptr);

    // A message handed over next, before those already waiting: the part of
    // a read that its handler found to be a message of its own.
    void handBack(QByteArray message);

    // Messages read but not yet handed to the handler.
    int pending() const { return int(queue_.size()); }
    void clear() { queue_.clear(); }

private:
    void readArrived();
    void scheduleNext();
    void dispatchOne();

    struct Entry {
        QByteArray message;
        // Handed back by a handler: part of the read handled before it.
        bool handedBack;
    };

    QPointer<QAbstractSocket> socket_;
    Handler handler_;
    std::deque<Entry> queue_;
    bool scheduled_ = false;
    // Handlers of this reader running now, one inside another.
    int depth_ = 0;
};

} // namespace qev
