/*
 * Keeps the pipe's bytes as a deque of chunks in memory. Crear opens the pipe with a capacity.
 * toWrite appends what fits as a new chunk, and toRead consumes across chunks using headOffset_.
 * queued_ is the true count of waiting bytes. bytesActual_ is a second count that the owner may
 * set; reads and writes adjust it and Written_nBytesActual resyncs it. Crear must come before any
 * read or write.
 */
#include "voicechat/SPipe.h"

#include "platform/MessageBox.h"

#include <algorithm>
#include <cstring>

namespace qev {

using namespace Qt::StringLiterals;

namespace {
// What a pipe created with size 0 holds, as the system's own default would.
constexpr qint64 kDefaultPipeSize = 4096;
} // namespace

SPipe::SPipe(MessageBoxes& boxes) : boxes_(boxes) {}

SPipe::~SPipe() { Destroy(); }

bool SPipe::Crear(qint64 nBytes)
{
    // Any earlier content is dropped on a second Crear.
    Destroy();
    if (nBytes < 0) {
        bytesTotal_ = 0;
        bytesActual_ = 0;
        itReady_ = false;
        return false;
    }
    // A size of 0 holds 4096 bytes, while bytesTotal_ still reports 0.
    capacity_ = nBytes == 0 ? kDefaultPipeSize : nBytes;
    open_ = true;
    everOpened_ = true;
    itReady_ = true;
    bytesActual_ = queued_;
    bytesTotal_ = nBytes;
    return true;
}

void SPipe::Destroy()
{
    if (open_) {
        chunks_.clear();
        headOffset_ = 0;
        queued_ = 0;
        open_ = false;
    }
    itReady_ = false;
}

qint64 SPipe::toRead(char* pBuf, qint64 nLar)
{
    if (!open_ || nLar <= 0 || !pBuf)
        return 0;
    qint64 taken = 0;
    while (taken < nLar && !chunks_.empty()) {
        const QByteArray& head = chunks_.front();
        // For example, with a head chunk of 10 bytes, an offset of 4 and 3 bytes wanted, 3 bytes
        // are copied and the offset moves to 7.
        const qint64 n = std::min<qint64>(nLar - taken, head.size() - headOffset_);
        std::memcpy(pBuf + taken, head.constData() + headOffset_, size_t(n));
        taken += n;
        headOffset_ += qsizetype(n);
        if (headOffset_ == head.size()) {
            chunks_.pop_front();
            headOffset_ = 0;
        }
    }
    queued_ -= taken;
    bytesActual_ -= taken;
    return taken;
}

qint64 SPipe::toWrite(const char* pBuf, qint64 nLar)
{
    if (!open_) {
        // The box appears only if the pipe was never opened; a destroyed pipe returns 0 silently.
        if (!everOpened_) {
            boxes_.beep();
            boxes_.show(u"WritePipe Handle = 0"_s, u" Pipe Write Error!! "_s, BoxIcon::Critical);
        }
        return 0;
    }
    if (nLar <= 0 || !pBuf)
        return 0;
    // For example, with a capacity of 4096, 4000 bytes queued and 200 bytes written, 96 bytes are
    // stored.
    const qint64 stored = std::min(nLar, capacity_ - queued_);
    if (stored <= 0)
        return 0;
    chunks_.emplace_back(pBuf, qsizetype(stored));
    queued_ += stored;
    bytesActual_ += stored;
    return stored;
}

qint64 SPipe::Written_nBytesActual()
{
    bytesActual_ = open_ ? queued_ : 0;
    return bytesActual_;
}

} // namespace qev
