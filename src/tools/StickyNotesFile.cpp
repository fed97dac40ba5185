#include "tools/StickyNotesFile.h"

#include "shell/ReceivedFiles.h"

#include <QFile>

namespace qev {

std::optional<StickySlots> readStickyNotesFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A settings file of 100 short lines: anything far beyond what 100 notes
    // could need is not read into memory whole.
    constexpr qint64 kMostRead = 64 * 1024 * 1024;
    const QByteArray bytes = file.read(kMostRead);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    if (bytes.isEmpty())
        return std::nullopt;
    StickySlots slots;
    qsizetype at = 0;
    for (int slot = 1; slot <= kStickySlots; ++slot) {
        if (at >= bytes.size()) {
            slots[slot] = " ";
            continue;
        }
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        slots[slot] = bytes.mid(at, end - at);
        at = end;
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at < bytes.size() && bytes[at] == '\n')
            ++at;
    }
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
