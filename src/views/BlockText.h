#pragma once

#include <QString>

class QTextBlock;

namespace qev {

// The text of a block from `from` to `to` (offsets in the block), read from
// that stretch alone. A block of megabytes (a long message with no line
// break) is read neither whole, as QTextBlock::text() copies it, nor through
// a cursor, whose placing in such a block has Qt prepare the whole of its
// text for shaping: either took tens of milliseconds each time.
QString blockText(const QTextBlock& block, int from, int to);

} // namespace qev
