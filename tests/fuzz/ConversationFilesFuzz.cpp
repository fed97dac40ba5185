// Arbitrary bytes as the text conversation files and messages from the server:
// the index must only ever fill conversations 0 to 4, the colours stay
// 16-bit numbers shown as valid colours, a message record names a pane 0 to 3
// or nothing, and a link found in a message is a bare name inside the text.
#include "fuzz/FuzzCheck.h"
#include "platform/Cp1252.h"
#include "tools/ConversationFiles.h"
#include "tools/ConversationText.h"

#include <cstdint>
#include <cstdlib>

using qev::test::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    qev::ConversationTables tables;
    const bool read = qev::readConversationIndex(bytes, tables);
    check(!read || bytes.size() >= 7);

    qev::readConversationColours(bytes, tables);
    for (const qev::TxtColour& c : {tables.TxtBackColor, tables.TxtHeaderColor, tables.TxtOutColor, tables.TxtInColor})
        check(c.color().isValid());

    if (const std::optional<qev::ConversationRecord> record = qev::parseConversationRecord(bytes)) {
        check(record->pane >= 0 && record->pane <= 3);
        check(record->bodyFrom <= record->bodyTo && record->bodyTo <= bytes.size());
        check(record->body().size() == record->bodyTo - record->bodyFrom);
    }

    const QString text = qev::cp1252::decode(bytes);
    const int caret = size > 0 ? int(data[0]) % int(size + 2) - 1 : 0;
    if (const std::optional<qev::TextLink> link = qev::findTextLink(text, caret)) {
        check(link->start >= 1 && link->end <= text.size() && link->start < link->end);
        check(text.mid(link->start, link->end - link->start) == link->file);
        check(qev::IsTextLinkName(link->file) && link->file.contains(QLatin1Char('.')));
    }
    return 0;
}
