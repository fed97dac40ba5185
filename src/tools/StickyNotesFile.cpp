#include "tools/StickyNotesFile.h"

#include "shell/ReceivedFiles.h"

#include <QFile>

#include <cstring>

namespace qev {

namespace {

// Where the line that starts at `at` ends (its CR or LF), or `stop`.
const char* lineEnd(const char* at, const char* stop)
{
    // Searched for with the library's scan rather than byte by byte: a note
    // can be megabytes long.
    const auto* lf = static_cast<const char*>(std::memchr(at, '\n', size_t(stop - at)));
    const char* before = lf ? lf : stop;
    const auto* cr = static_cast<const char*>(std::memchr(at, '\r', size_t(before - at)));
    return cr ? cr : before;
}

} // namespace

std::optional<StickySlots> readStickyNotesFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A settings file of 100 lines, which imports can make megabytes long:
    // it is read a stretch at a time into one buffer, and each note's bytes
    // are copied once, into the note. Memory touched for the first time is
    // what a large file costs; so no more is touched than the notes keep.
    // Nothing far beyond what 100 notes could need is read.
    constexpr qint64 kMostRead = 64 * 1024 * 1024;
    constexpr qint64 kStretch = 256 * 1024;
    QByteArray stretch(kStretch, Qt::Uninitialized);
    StickySlots slots;
    int slot = 1;
    qint64 read = 0;
    // The last stretch ended on a CR, whose LF may open the next one.
    bool afterCr = false;
    while (slot <= kStickySlots && read < kMostRead) {
        const qint64 n = file.read(stretch.data(), qMin(kStretch, kMostRead - read));
        if (n <= 0)
            break;
        read += n;
        const char* at = stretch.constData();
        const char* const stop = at + n;
        if (afterCr && *at == '\n')
            ++at;
        afterCr = false;
        while (at < stop && slot <= kStickySlots) {
            const char* end = lineEnd(at, stop);
            slots[slot].append(at, end - at);
            if (end == stop)
                break; // the line goes on in the next stretch
            at = end + 1;
            if (*end == '\r') {
                if (at == stop)
                    afterCr = true;
                else if (*at == '\n')
                    ++at;
            }
            ++slot;
        }
    }
    if (file.error() != QFileDevice::NoError || read == 0)
        return std::nullopt;
    // A last line with no line end holds its note; the slots after the
    // file's last line are blank.
    if (slot <= kStickySlots && !slots[slot].isEmpty())
        ++slot;
    for (; slot <= kStickySlots; ++slot)
        slots[slot] = " ";
    return slots;
}

QByteArray stickyNotesFileBytes(const StickySlots& slots)
{
    QByteArray bytes;
    for (int slot = 1; slot <= kStickySlots; ++slot) {
        bytes += plainNote(slots[slot]);
        bytes += "\r\n";
    }
    return bytes;
}

bool writeStickyNotesFile(const QString& path, const StickySlots& slots)
{
    return ReplaceFileWhole(path, stickyNotesFileBytes(slots));
}

} // namespace qev
