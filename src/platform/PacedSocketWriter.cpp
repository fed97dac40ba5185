#include "platform/PacedSocketWriter.h"

#include <QAbstractSocket>
#include <QThread>

#include <algorithm>

namespace qev {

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
}

bool PacedSocketWriter::write(const QByteArray& message)
{
    if (socket_.state() != QAbstractSocket::ConnectedState)
        return false;
    ++accepted_;
    if (queue_.empty() && waitLeftMs() == 0)
        return writeNow(message);
    queue_.push_back(message);
    armTimer();
    return true;
}

void PacedSocketWriter::answered(quint64 number)
{
    // A message still waiting cannot have been answered.
    if (number <= written_)
        answered_ = std::max(answered_, number);
}

int PacedSocketWriter::waitLeftMs() const
{
    if (!sinceWrite_.isValid() || answered_ >= written_)
        return 0;
    return int(std::max<qint64>(0, gapMs_ - sinceWrite_.elapsed()));
}

bool PacedSocketWriter::writeNow(const QByteArray& message)
{
    ++written_;
    sinceWrite_.start();
    if (socket_.write(message) != message.size())
        return false;
    // Qt would otherwise hold the bytes until the event loop runs.
    socket_.flush();
    return true;
}

void PacedSocketWriter::armTimer()
{
    if (!turn_.isActive())
        turn_.start(waitLeftMs());
}

void PacedSocketWriter::writeNext()
{
    if (queue_.empty())
        return;
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        connectionEnds();
        return;
    }
    if (waitLeftMs() > 0) {
        armTimer();
        return;
    }
    const QByteArray message = std::move(queue_.front());
    queue_.pop_front();
    writeNow(message);
    if (!queue_.empty())
        armTimer();
}

void PacedSocketWriter::connectionEnds()
{
    turn_.stop();
    queue_.clear();
    written_ = accepted_;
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
        if (const int left = waitLeftMs(); left > 0)
            QThread::msleep(unsigned(left));
        const QByteArray message = std::move(queue_.front());
        queue_.pop_front();
        writeNow(message);
    }
    queue_.clear();
}

} // namespace qev

#include "moc_PacedSocketWriter.cpp"
