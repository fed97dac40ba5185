// The RTF reader takes bytes from the server and from files: whatever they are,
// reading them, writing the result and reading that again must not crash, hang
// or grow without bound.
#include "views/RtfReader.h"
#include "views/RtfWriter.h"

#include "TextDocumentFuzzSetUp.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument doc;
    qev::rtf::read(bytes, doc);
    const QByteArray written = qev::rtf::write(doc);
    // What the writer wrote reads back to the same bytes.
    QTextDocument again;
    qev::rtf::read(written, again);
    const QByteArray rewritten = qev::rtf::write(again);
    if (rewritten != written) {
        std::fprintf(stderr, "written:\n%s\nrewritten:\n%s\n", written.constData(),
                     rewritten.constData());
        std::abort();
    }
    // And inserting into a box in the middle of its text holds too.
    again.setUndoRedoEnabled(false);
    QTextCursor cursor(&again);
    cursor.setPosition((again.characterCount() - 1) / 2);
    qev::rtf::insert(bytes, cursor);
    (void)qev::rtf::write(again, 0, cursor.position());
    return 0;
}
