#pragma once

#include <QByteArray>
#include <QString>

#include <deque>

namespace qev {

class MessageBoxes;

// A first-in first-out byte queue inside the engine: what is written at one
// end is read, in the same order, at the other. It keeps its own count of the
// bytes that wait, so a reader can decide how much to take. Both ends run on
// the program's one thread, so neither call ever blocks: a read of an empty
// pipe takes nothing and a write to a full one stores what still fits.
class SPipe {
public:
    explicit SPipe(MessageBoxes& boxes);
    ~SPipe();
    SPipe(const SPipe&) = delete;
    SPipe& operator=(const SPipe&) = delete;

    // The three values the owner may also read and set directly.
    qint64 mvarnBytesTotal() const { return bytesTotal_; }
    void setMvarnBytesTotal(qint64 value) { bytesTotal_ = value; }
    qint64 mvarnBytesActual() const { return bytesActual_; }
    void setMvarnBytesActual(qint64 value) { bytesActual_ = value; }
    bool mvarItReady() const { return itReady_; }
    void setMvarItReady(bool value) { itReady_ = value; }

    // The size asked of Crear, as decimal text.
    QString nBytesTotal() const { return QString::number(bytesTotal_); }
    // Makes the pipe, holding at most nBytes; false (and the values cleared)
    // for a size that cannot be had.
    bool Crear(qint64 nBytes);
    // Closes both ends; a second call closes nothing again.
    void Destroy();
    // Reads at most nLar bytes into pBuf; returns the bytes read, 0 when
    // nothing waits or the pipe is closed.
    qint64 toRead(char* pBuf, qint64 nLar);
    // Writes nLar bytes from pBuf; returns the bytes stored (those that fit
    // under the size), 0 when the pipe is closed. A pipe that never had a
    // write end says so in a box.
    qint64 toWrite(const char* pBuf, qint64 nLar);
    qint64 nBytesActual() const { return bytesActual_; }
    // Takes the count of waiting bytes from the queue itself.
    qint64 Written_nBytesActual();
    qint64 Actualizar_nBytesTotal() const { return bytesTotal_; }
    bool ItReady() const { return itReady_; }
    // Non-zero while the pipe is open; it names nothing outside the pipe.
    qintptr GetReadHandle() const { return open_ ? qintptr(this) : 0; }

private:
    MessageBoxes& boxes_;
    qint64 bytesTotal_ = 0;
    qint64 bytesActual_ = 0;
    bool itReady_ = false;
    bool open_ = false;
    bool everOpened_ = false;

    std::deque<QByteArray> chunks_;
    qsizetype headOffset_ = 0; // bytes already read from chunks_.front()
    qint64 queued_ = 0;        // bytes really in chunks_
    qint64 capacity_ = 0;
};

} // namespace qev
