#include "platform/QueuedSocketReader.h"

#include <QAbstractSocket>

#include <utility>

namespace qev {

QueuedSocketReader::QueuedSocketReader(QAbstractSocket* socket, Handler handler, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , handler_(std::move(handler))
{
    connect(socket, &QAbstractSocket::readyRead, this, &QueuedSocketReader::readArrived);
}

void QueuedSocketReader::readArrived()
{
    if (!socket_)
        return;
    QByteArray message = socket_->readAll();
    if (message.isEmpty())
        return;
    queue_.push_back({std::move(message), false});
    scheduleNext();
}

void QueuedSocketReader::handBack(QByteArray message)
{
    if (message.isEmpty())
        return;
    queue_.push_front({std::move(message), true});
    scheduleNext();
}

void QueuedSocketReader::scheduleNext()
{
    if (scheduled_ || queue_.empty())
        return;
    scheduled_ = true;
    // Bound to this object: a call still queued when the reader is deleted is dropped.
    QMetaObject::invokeMethod(this, &QueuedSocketReader::dispatchOne, Qt::QueuedConnection);
}

void QueuedSocketReader::dispatchOne()
{
    scheduled_ = false;
    // Too deep already: the handler below takes the queue up again when it
    // returns.
    if (depth_ >= kMaxNesting)
        return;
    const QPointer<QueuedSocketReader> self(this);
    // A copy: the handler may delete the reader, and with it handler_.
    const Handler handler = handler_;
    do {
        if (queue_.empty())
            return;
        const QByteArray message = std::move(queue_.front().message);
        queue_.pop_front();
        // The next message is scheduled before this one is handled, so that
        // a wait inside the handler receives it.
        scheduleNext();
        ++depth_;
        handler(message);
        if (!self)
            return;
        --depth_;
        // What the handler handed back is the rest of the same read: it is
        // handled here, at this level, not inside whatever the next
        // message's handler lets run.
    } while (!queue_.empty() && queue_.front().handedBack);
    // A call refused for depth inside the handler is made again.
    scheduleNext();
}

} // namespace qev
