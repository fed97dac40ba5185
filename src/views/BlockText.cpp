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
    QString text(to - from, Qt::Uninitialized);
    for (int i = from; i < to; ++i)
        text[i - from] = doc->characterAt(block.position() + i);
    return text;
}

} // namespace qev
