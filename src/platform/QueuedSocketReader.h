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
// The handler may delete the reader. Messages already read are still handed
// over after the socket is gone; clear() drops them.
class QueuedSocketReader : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QByteArray&)>;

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

    QPointer<QAbstractSocket> socket_;
    Handler handler_;
    std::deque<QByteArray> queue_;
    bool scheduled_ = false;
};

} // namespace qev
