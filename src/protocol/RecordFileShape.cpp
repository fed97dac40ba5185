/*
 * Checks a record file one byte at a time: each record is a two-byte little-endian text length,
 * that many non-NUL bytes, then NUL filler up to the record length L. L is unknown until the first
 * record's decimal-digit text is complete, so take() tracks the place in at_ and firstTextRead()
 * then fixes length_.
 */
#include "protocol/RecordFileShape.h"

#include <algorithm>

namespace qev {

namespace {

// The longest record: its length is kept in a signed 16-bit number.
constexpr qint32 kLongestRecord = 32767;

} // namespace

bool RecordFileCheck::take(char byte)
{
    if (at_ == 0) {
        low_ = quint8(byte);
        at_ = 1;
        return true;
    }
    if (at_ == 1) {
        textSize_ = qint32(low_) | qint32(quint8(byte)) << 8;
        at_ = 2;
        if (length_ == 0)
            return textSize_ <= qint32(first_.size()) && (textSize_ > 0 || firstTextRead());
        return textSize_ <= length_ - 2;
    }
    if (at_ < 2 + textSize_) {
        if (byte == '\0')
            return false;
        if (length_ == 0) {
            if (byte < '0' || byte > '9')
                return false;
            first_[size_t(firstSize_++)] = byte;
            if (firstSize_ == textSize_ && !firstTextRead())
                return false;
        }
    } else if (byte != '\0') {
        return false;
    }
    if (++at_ == length_)
        at_ = 0;
    return true;
}

bool RecordFileCheck::firstTextRead()
{
    qint32 length = 0;
    for (qint8 i = 0; i < firstSize_; ++i)
        length = length * 10 + (first_[size_t(i)] - '0');
    // With shortest 16, text "12" gives 16 and "40" gives 40; "0" or empty text uses whenUnset.
    length = length == 0 ? shape_.whenUnset : std::max(length, shape_.shortest);
    if (length > kLongestRecord || 2 + textSize_ > length)
        return false;
    length_ = length;
    return true;
}

} // namespace qev
