#include "platform/PacedSocketWriter.h"

#include <QAbstractSocket>
#include <QThread>

#include <algorithm>
#include <utility>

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
    Entry entry{message, false, ++accepted_, true};
    waiting_.insert(entry.number);
    if (unitOpen_) {
        held_.push_back(std::move(entry));
        return true;
    }
    return accept(std::move(entry));
}

bool PacedSocketWriter::accept(Entry entry)
{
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
    std::deque<Entry>& into = unitOpen_ ? held_ : queue_;
    for (const Message& message : messages) {
        into.push_back(Entry{message.bytes, message.counted, ++accepted_});
        waiting_.insert(accepted_);
    }
    if (!unitOpen_)
        writeNext();
    return true;
}

PacedSocketWriter::Unit::Unit(PacedSocketWriter& writer)
    : writer_(&writer)
{
}

PacedSocketWriter::Unit::Unit(Unit&& other) noexcept
    : writer_(std::exchange(other.writer_, nullptr))
{
}

bool PacedSocketWriter::Unit::isOpen() const
{
    return writer_ != nullptr;
}

bool PacedSocketWriter::Unit::write(const QByteArray& message, bool counted)
{
    if (!writer_ || writer_->socket_.state() != QAbstractSocket::ConnectedState)
        return false;
    PacedSocketWriter& writer = *writer_;
    Entry entry{message, counted, ++writer.accepted_};
    writer.waiting_.insert(entry.number);
    return writer.accept(std::move(entry));
}

void PacedSocketWriter::Unit::close()
{
    if (const QPointer<PacedSocketWriter> writer = std::exchange(writer_, nullptr))
        writer->closeUnit();
}

std::optional<PacedSocketWriter::Unit> PacedSocketWriter::openUnit()
{
    if (unitOpen_ || socket_.state() != QAbstractSocket::ConnectedState)
        return std::nullopt;
    unitOpen_ = true;
    Q_EMIT unitOpened();
    return Unit(*this);
}

void PacedSocketWriter::closeUnit()
{
    unitOpen_ = false;
    // What was held goes behind the unit's last message, in the order given.
    for (Entry& entry : held_)
        queue_.push_back(std::move(entry));
    held_.clear();
    writeNext();
    Q_EMIT unitClosed();
}

bool PacedSocketWriter::holds(quint64 number) const
{
    return std::any_of(held_.begin(), held_.end(), [number](const Entry& entry) { return entry.number == number; });
}

void PacedSocketWriter::withdraw(quint64 from, quint64 to)
{
    const auto inRange = [&](const Entry& entry) { return entry.number >= from && entry.number <= to; };
    std::erase_if(queue_, inRange);
    std::erase_if(held_, inRange);
    waiting_.erase(waiting_.lower_bound(from), waiting_.upper_bound(to));
}

void PacedSocketWriter::answered(quint64 number)
{
    // A message still waiting cannot have been answered, and an answer to an
    // older one says nothing of the last.
    if (number == lastWritten_ && !waiting_.contains(number))
        lastAnswered_ = true;
}

int PacedSocketWriter::waitLeftMs(const Entry& next) const
{
    if (!sinceWrite_.isValid() || lastAnswered_)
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
    lastWritten_ = entry.number;
    lastAnswered_ = false;
    waiting_.erase(entry.number);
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

void PacedSocketWriter::writeInTurn(const Entry& entry)
{
    if (!entry.alone || !mayLeave || mayLeave(entry.bytes)) {
        writeNow(entry);
        return;
    }
    waiting_.erase(entry.number);
    if (droppedUnsent)
        droppedUnsent(entry.number, true);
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
        writeInTurn(entry);
        slice += entry.bytes.size();
    }
}

void PacedSocketWriter::dropQueue()
{
    std::deque<Entry> dropped;
    dropped.swap(queue_);
    for (Entry& entry : held_)
        dropped.push_back(std::move(entry));
    held_.clear();
    waiting_.clear();
    if (droppedUnsent)
        for (const Entry& entry : dropped)
            droppedUnsent(entry.number, false);
}

void PacedSocketWriter::connectionEnds()
{
    turn_.stop();
    dropQueue();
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
        writeInTurn(entry);
    }
    // The link went down before they could go; and what a unit still held
    // would reach the far end as part of an upload it never finished.
    dropQueue();
}

} // namespace qev

#include "moc_PacedSocketWriter.cpp"
