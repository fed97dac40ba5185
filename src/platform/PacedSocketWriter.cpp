#include "platform/PacedSocketWriter.h"

#include <QAbstractSocket>
#include <QThread>

#include <algorithm>

namespace qev {

namespace {

// A run of pieces goes out in slices of about this many bytes per turn of the
// event loop, so server messages, timers and input still run between them.
constexpr qsizetype kSliceBytes = 64 * 1024;

} // namespace

PacedSocketWriter::PacedSocketWriter(QAbstractSocket& socket, int gapMs, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , gapMs_(gapMs)
{
    turn_.setSingleShot(true);
    turn_.setTimerType(Qt::PreciseTimer);
    connect(&turn_, &QTimer::timeout, this, &PacedSocketWriter::writeNext);
    connect(&socket_, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::ConnectedState)
            connectionEnds();
    });
    connect(&socket_, &QIODevice::aboutToClose, this, &PacedSocketWriter::writeBeforeClose);
    // The socket has handed a piece to the network: the next may follow. The
    // write comes from the event loop, where the socket reports the next one
    // again (it stays silent about writes made inside its own report).
    connect(&socket_, &QIODevice::bytesWritten, this, [this] {
        if (!queue_.empty() && !turn_.isActive())
            turn_.start(0);
    });
}

bool PacedSocketWriter::write(const QByteArray& message)
{
    if (socket_.state() != QAbstractSocket::ConnectedState)
        return false;
    Entry entry{message, false, ++accepted_};
    if (queue_.empty() && waitLeftMs(entry) == 0 && !pieceInSocket())
        return writeNow(entry);
    queue_.push_back(std::move(entry));
    armTimer();
    return true;
}

bool PacedSocketWriter::writeAll(const std::vector<Message>& messages)
{
    if (socket_.state() != QAbstractSocket::ConnectedState)
        return false;
    for (const Message& message : messages)
        queue_.push_back(Entry{message.bytes, message.counted, ++accepted_});
    writeNext();
    return true;
}

void PacedSocketWriter::withdraw(quint64 from, quint64 to)
{
    std::erase_if(queue_, [&](const Entry& entry) { return entry.number >= from && entry.number <= to; });
}

void PacedSocketWriter::answered(quint64 number)
{
    // A message still waiting cannot have been answered.
    if (number <= written_)
        answered_ = std::max(answered_, number);
}

int PacedSocketWriter::waitLeftMs(const Entry& next) const
{
    if (!sinceWrite_.isValid() || answered_ >= written_)
        return 0;
    // Pieces read by count may meet on the wire.
    if (next.counted && lastCounted_)
        return 0;
    return int(std::max<qint64>(0, gapMs_ - sinceWrite_.elapsed()));
}

bool PacedSocketWriter::pieceInSocket() const
{
    // After a piece, the next message waits until the socket has handed that
    // piece to the network: pieces go at the link's pace, and the gap before
    // a message read alone starts from a piece that has left.
    return lastCounted_ && socket_.bytesToWrite() > 0;
}

bool PacedSocketWriter::writeNow(const Entry& entry)
{
    written_ = entry.number;
    lastCounted_ = entry.counted;
    // Started before the write too, for a message written from inside the
    // socket's own report of this one.
    sinceWrite_.start();
    const bool whole = socket_.write(entry.bytes) == entry.bytes.size();
    // Qt would otherwise hold the bytes until the event loop runs.
    if (whole)
        socket_.flush();
    // The gap runs from the moment the message was handed to the network: a
    // thread held up inside the write must not shorten the next gap.
    sinceWrite_.start();
    return whole;
}

void PacedSocketWriter::armTimer()
{
    if (!turn_.isActive() && !queue_.empty())
        turn_.start(waitLeftMs(queue_.front()));
}

void PacedSocketWriter::writeNext()
{
    qsizetype slice = 0;
    while (!queue_.empty()) {
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            connectionEnds();
            return;
        }
        // The socket's report of the piece sent brings the writer back.
        if (pieceInSocket())
            return;
        if (waitLeftMs(queue_.front()) > 0) {
            armTimer();
            return;
        }
        if (slice >= kSliceBytes) {
            turn_.start(0);
            return;
        }
        const Entry entry = std::move(queue_.front());
        queue_.pop_front();
        writeNow(entry);
        slice += entry.bytes.size();
    }
}

void PacedSocketWriter::dropQueue()
{
    std::deque<Entry> dropped;
    dropped.swap(queue_);
    if (droppedUnsent)
        for (const Entry& entry : dropped)
            droppedUnsent(entry.number);
}

void PacedSocketWriter::connectionEnds()
{
    turn_.stop();
    dropQueue();
    written_ = accepted_;
    lastCounted_ = false;
    sinceWrite_.invalidate();
}

void PacedSocketWriter::writeBeforeClose()
{
    turn_.stop();
    // An abort has already thrown the socket's own unsent bytes away (and
    // its write channel with them): what waits here goes the same way.
    if (socket_.writeChannelCount() == 0) {
        connectionEnds();
        return;
    }
    while (!queue_.empty() && socket_.state() == QAbstractSocket::ConnectedState) {
        // The window is going or the link is being given up: a short block
        // (a gap per message left) rather than losing what was accepted.
        if (const int left = waitLeftMs(queue_.front()); left > 0)
            QThread::msleep(unsigned(left));
        const Entry entry = std::move(queue_.front());
        queue_.pop_front();
        writeNow(entry);
    }
    // The link went down before they could go.
    dropQueue();
}

} // namespace qev

#include "moc_PacedSocketWriter.cpp"
