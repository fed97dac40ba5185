/*
 * Answers whether a span of the Main Log box's text is wholly bold by walking the formatted
 * fragments of the one line that holds it.
 */
#include "notations/BoxLogText.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>

namespace qev {

bool BoxLogText::rangeBold(int start, int length) const
{
    if (length <= 0 || start < 0 || start + length > text_.size())
        return false;
    const int from = box_.toDocPosition(start);
    const QTextBlock block = box_.document()->findBlock(from);
    // A line break in the range is not bold.
    if (from + length > block.position() + block.length() - 1)
        return false;
    // Any fragment lighter than DemiBold within from to to makes the whole range not bold;
    // fragments wholly outside it are skipped.
    const int to = from + length;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.position() + f.length() <= from || f.position() >= to)
            continue;
        if (f.charFormat().fontWeight() < QFont::DemiBold)
            return false;
    }
    return true;
}

} // namespace qev
