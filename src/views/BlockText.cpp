#include "views/BlockText.h"

#include <QTextBlock>
#include <QTextDocument>

namespace qev {

namespace {

// Below this length a block is short enough to copy whole.
constexpr int kShortBlock = 64 * 1024;

} // namespace

QString blockText(const QTextBlock& block, int from, int to)
{
    if (to <= from)
        return {};
    if (block.length() <= kShortBlock)
        return block.text().mid(from, to - from);
    if (from == 0 && to >= block.length() - 1)
        return block.text();
    const QTextDocument* doc = block.document();
    // The block's place is looked up once: each look-up walks the document's
    // tree of blocks, as dear as reading a character.
    const int at = block.position() + from;
    QString text(to - from, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < to - from; ++i)
        out[i] = doc->characterAt(at + i);
    return text;
}

} // namespace qev
