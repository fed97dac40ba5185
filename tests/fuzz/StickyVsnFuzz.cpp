// Arbitrary bytes as a sticky note collection file: the reader must end,
// stay within the file, never give more than 100 notes, never give a note
// longer than the record length the file declares or holding a line break,
// and a file it accepts must survive being written back and read again.
#include "fuzz/FuzzCheck.h"
#include "tools/StickyVsnFile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using qev::test::check;

namespace {

qev::StickyCollectionRead readBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return qev::readStickyCollection(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qev::StickyCollectionRead read = readBytes(bytes);
    using Outcome = qev::StickyCollectionRead::Outcome;
    if (read.outcome == Outcome::Failed)
        check(read.errorNumber > 0 && !read.errorText.isEmpty());
    if (read.outcome != Outcome::Read) {
        check(qev::countNotes(read.notes) == 0 || read.outcome == Outcome::Failed);
        return 0;
    }
    check(read.notes[0].isEmpty());
    for (const QByteArray& note : read.notes) {
        check(note.size() <= qev::kMostStickyRecordLength - 2 && note.size() <= bytes.size());
        check(!note.contains('\r') && !note.contains('\n') && !note.contains('\0'));
    }
    // Written back and read again, the same notes in the same order.
    if (const std::optional<QByteArray> again = qev::stickyCollectionBytes(read.notes)) {
        const qev::StickyCollectionRead reread = readBytes(*again);
        check(reread.outcome == Outcome::Read);
        int k = 1;
        for (int slot = 1; slot <= qev::kStickySlots; ++slot) {
            if (!qev::isBlankNote(read.notes[slot]))
                check(reread.notes[k++] == read.notes[slot]);
        }
    }
    return 0;
}
