#include "notations/LogSnapshot.h"

#include "views/RichTextBox.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace qev {

LogSnapshot::LogSnapshot(const RichTextBox& box)
    : text_(box.text())
{
    bold_.resize(text_.size());
    // Walk the fragments once: the text of block n starts 2 × n positions
    // further on than in Qt's model, where a line break counts one.
    int lineBreaks = 0;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next(), ++lineBreaks) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().fontWeight() < QFont::DemiBold)
                continue;
            const int from = f.position() + lineBreaks;
            const int to = std::min<int>(from + f.length(), int(text_.size()));
            if (from < to)
                bold_.fill(true, from, to);
        }
    }
}

bool LogSnapshot::boldAt(int position) const
{
    return position >= 0 && position < bold_.size() && bold_.testBit(position);
}

bool LogSnapshot::rangeBold(int start, int length) const
{
    if (length <= 0 || start < 0 || start + length > bold_.size())
        return false;
    for (int p = start; p < start + length; ++p)
        if (!bold_.testBit(p))
            return false;
    return true;
}

void LogSnapshot::remove(int position, int length)
{
    if (position < 0 || position >= text_.size() || length <= 0)
        return;
    length = std::min<int>(length, int(text_.size()) - position);
    text_.remove(position, length);
    QBitArray rest(int(text_.size()));
    for (int p = 0; p < position; ++p)
        rest.setBit(p, bold_.testBit(p));
    for (int p = position; p < rest.size(); ++p)
        rest.setBit(p, bold_.testBit(p + length));
    bold_ = rest;
}

} // namespace qev
