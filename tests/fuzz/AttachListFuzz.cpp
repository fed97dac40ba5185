// Arbitrary bytes as ATCH.lst, the attachment list the server sends: the
// reader must never read past the file or the table, keep the count to the
// entries it really read, and what it read must write out and read back the
// same.
#include "team/AttachmentList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qev::AttachmentTable table;
    table.AttachCount = 3;
    qev::ReadAttachmentList(bytes, table);
    check(table.AttachCount >= 0 && table.AttachCount <= qev::AttachmentTable::kMaxEntries, "count in range");
    check(table.Attachments[0] == qev::AttachmentRec{}, "entry 0 unused");

    // Texts that hold no comma, quote or line break survive a round trip.
    bool plain = true;
    for (int i = 1; i <= table.AttachCount && plain; ++i) {
        const qev::AttachmentRec& e = table.Attachments[size_t(i)];
        for (const QByteArray* f : {&e.Description, &e.Type, &e.FileName, &e.Size})
            if (f->contains(',') || f->contains('"') || f->contains('\r') || f->contains('\n') ||
                f->startsWith(' ') || f->startsWith('\t') || f->endsWith(' ') || f->endsWith('\t'))
                plain = false;
    }
    if (plain) {
        qev::AttachmentTable again;
        check(qev::ReadAttachmentList(qev::AttachmentListBytes(table), again), "written list reads whole");
        check(again.AttachCount == table.AttachCount, "same count");
        for (int i = 1; i <= table.AttachCount; ++i)
            check(again.Attachments[size_t(i)] == table.Attachments[size_t(i)], "same entry");
    }
    return 0;
}
