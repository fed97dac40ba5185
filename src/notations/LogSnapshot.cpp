#include "notations/LogSnapshot.h"

#include "views/RichTextBox.h"

#include <QDeadlineTimer>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace qev {

LogSnapshot::LogSnapshot(const RichTextBox& box)
{
    box.settle();
    copyStep(box, QDeadlineTimer(QDeadlineTimer::Forever));
}

void LogSnapshot::leaveOut(int position, int length)
{
    cutFrom_ = std::max(0, position);
    cutTo_ = cutFrom_ + std::max(0, length);
}

// The piece of the box at read_ goes in, less what falls in the part left out.
void LogSnapshot::append(QStringView piece, bool bold)
{
    const qsizetype from = read_;
    const qsizetype to = from + piece.size();
    read_ = to;
    const auto put = [&](qsizetype a, qsizetype b) {
        if (a >= b)
            return;
        text_ += piece.sliced(a - from, b - a);
        bold_.append(b - a, bold ? '\1' : '\0');
    };
    if (cutTo_ <= from || cutFrom_ >= to) {
        put(from, to);
        return;
    }
    put(from, std::max(from, cutFrom_));
    put(std::min(to, cutTo_), to);
}

bool LogSnapshot::copyStep(const RichTextBox& box, const QDeadlineTimer& deadline)
{
    const QTextDocument* doc = box.document();
    if (nextBlock_ == 0) {
        text_.reserve(doc->characterCount() + doc->blockCount());
        bold_.reserve(doc->characterCount() + doc->blockCount());
    }
    // Line by line: the text of each with its bold runs, a line break (never
    // bold) before every line but the first.
    QTextBlock block = doc->findBlockByNumber(nextBlock_);
    for (; block.isValid(); block = block.next()) {
        if (block.blockNumber() > 0)
            append(u"\r\n", false);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            append(f.text(), f.charFormat().fontWeight() >= QFont::DemiBold);
        }
        nextBlock_ = block.blockNumber() + 1;
        if (deadline.hasExpired() && block.next().isValid())
            return false;
    }
    return true;
}

bool LogSnapshot::boldAt(int position) const
{
    return position >= 0 && position < bold_.size() && bold_.at(position) != '\0';
}

bool LogSnapshot::rangeBold(int start, int length) const
{
    if (length <= 0 || start < 0 || start + length > bold_.size())
        return false;
    const auto from = bold_.cbegin() + start;
    return std::all_of(from, from + length, [](char b) { return b != '\0'; });
}

void LogSnapshot::remove(int position, int length)
{
    if (position < 0 || position >= text_.size() || length <= 0)
        return;
    length = std::min<int>(length, int(text_.size()) - position);
    text_.remove(position, length);
    bold_.remove(position, length);
}

} // namespace qev
