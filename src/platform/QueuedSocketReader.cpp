#include "platform/QueuedSocketReader.h"

#include <QAbstractSocket>
#include <QElapsedTimer>

#include <utility>

namespace qev {

namespace {

// The buffer drops the bytes handed over once they are this many and more
// than those still held.
constexpr qint64 kCompactAt = 64 * 1024;
// How long one call hands over messages of the same read before the other
// events of the thread get their turn.
constexpr qint64 kBusyMs = 20;
// The most one read takes off the network. Whatever the system holds for the
// socket (megabytes, when a large transfer comes over a fast link) is taken
// that much at a time, with the thread's other events between: each byte is
// copied a few times on its way to its message, and a read of megabytes into
// fresh memory held the thread for a tenth of a second.
constexpr qint64 kMostPerRead = 256 * 1024;
// A message this large is handed over without copying it.
constexpr qsizetype kHandOverWhole = 64 * 1024;

} // namespace

QueuedSocketReader::QueuedSocketReader(QAbstractSocket* socket, Handler handler, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , handler_(std::move(handler))
{
    socket->setReadBufferSize(kMostPerRead);
    connect(socket, &QAbstractSocket::readyRead, this, &QueuedSocketReader::readArrived);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &QueuedSocketReader::settled);
    recheck_.setSingleShot(true);
    connect(&recheck_, &QTimer::timeout, this, &QueuedSocketReader::settled);
}

void QueuedSocketReader::settled()
{
    if (readEnds_.empty())
        return;
    // The message is framed again on all the bytes it has, as they stand.
    progress_.settled = true;
    framedTo_ = readEnds_.size() >= 2 ? readEnds_[readEnds_.size() - 2] : pos_;
    scheduleNext();
}

bool QueuedSocketReader::holdsMessages() const
{
    return scheduled_ || !handedBack_.empty() || settle_.isActive() || (socket_ && socket_->bytesAvailable() > 0);
}

void QueuedSocketReader::readArrived()
{
    if (!socket_)
        return;
    const QByteArray read = socket_->readAll();
    if (read.isEmpty())
        return;
    buffer_.append(read);
    readEnds_.push_back(bufferStart_ + buffer_.size());
    if (settle_.isActive())
        settle_.start();
    recheck_.stop();
    scheduleNext();
}

void QueuedSocketReader::handBack(QByteArray message, int kind)
{
    if (message.isEmpty())
        return;
    handedBack_.emplace_front(std::move(message), kind);
    scheduleNext();
}

void QueuedSocketReader::clear()
{
    settle_.stop();
    recheck_.stop();
    handedBack_.clear();
    buffer_ = QByteArray();
    bufferStart_ = pos_;
    readEnds_.clear();
    framedTo_ = pos_;
    progress_ = {};
}

void QueuedSocketReader::scheduleNext()
{
    if (scheduled_ || (handedBack_.empty() && readEnds_.empty()))
        return;
    scheduled_ = true;
    // Bound to this object: a call still queued when the reader is deleted is dropped.
    QMetaObject::invokeMethod(this, &QueuedSocketReader::dispatchOne, Qt::QueuedConnection);
}

qsizetype QueuedSocketReader::frame(QByteArrayView pending)
{
    return framer_ ? framer_(pending, progress_) : pending.size();
}

bool QueuedSocketReader::takeNext(QByteArray& message, int& kind, bool& endsRead)
{
    endsRead = false;
    if (!handedBack_.empty()) {
        message = std::move(handedBack_.front().first);
        kind = handedBack_.front().second;
        handedBack_.pop_front();
        return true;
    }
    // The message may need the bytes of later reads: the view grows a read
    // at a time until the framer finds its end, from the first read the
    // framer has not seen yet.
    qsizetype size = 0;
    for (const qint64 readEnd : readEnds_) {
        if (readEnd <= framedTo_)
            continue;
        const QByteArrayView pending(buffer_.constData() + (pos_ - bufferStart_), qsizetype(readEnd - pos_));
        size = std::min(frame(pending), pending.size());
        if (size > 0)
            break;
        framedTo_ = readEnd;
    }
    if (size <= 0) {
        // A message that waits for more: taken as it stands when no more
        // comes for a while.
        if (!readEnds_.empty() && !progress_.settled && !settle_.isActive())
            settle_.start();
        else if (!readEnds_.empty() && progress_.settled && progress_.recheckMs > 0 && !recheck_.isActive())
            recheck_.start(progress_.recheckMs);
        return false;
    }
    settle_.stop();
    recheck_.stop();
    const qsizetype at = qsizetype(pos_ - bufferStart_);
    if (size >= kHandOverWhole) {
        // A large message leaves as the buffer itself: what came before it
        // is dropped (which moves no byte) and what follows it, at most a
        // read, is copied into a buffer of its own, never the message's
        // megabytes.
        buffer_.remove(0, at);
        QByteArray rest = buffer_.sliced(size);
        buffer_.truncate(size);
        message = std::exchange(buffer_, std::move(rest));
        bufferStart_ = pos_ + size;
    } else {
        message = buffer_.mid(at, size);
    }
    kind = progress_.kind;
    pos_ += size;
    framedTo_ = pos_;
    progress_ = {};
    while (!readEnds_.empty() && readEnds_.front() <= pos_) {
        readEnds_.pop_front();
        endsRead = true;
    }
    const qint64 done = pos_ - bufferStart_;
    if (readEnds_.empty()) {
        buffer_.clear();
        bufferStart_ = pos_;
    } else if (done >= kCompactAt && done * 2 > buffer_.size()) {
        buffer_.remove(0, qsizetype(done));
        bufferStart_ = pos_;
    }
    return true;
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
    QElapsedTimer busy;
    busy.start();
    bool endsRead = false;
    do {
        QByteArray message;
        int kind = 0;
        if (!takeNext(message, kind, endsRead))
            return;
        // The next message is scheduled before this one is handled, so that
        // a wait inside the handler receives it.
        scheduleNext();
        ++depth_;
        kind_ = kind;
        handler(message);
        if (!self)
            return;
        --depth_;
        // The rest of the same read (and what a handler handed back) is
        // handled here, at this level, not inside whatever the next
        // message's handler lets run.
        // A read of many messages lets the other events in now and then.
    } while ((!handedBack_.empty() || !endsRead) && busy.elapsed() < kBusyMs);
    // A call refused for depth inside the handler is made again.
    scheduleNext();
}

} // namespace qev
