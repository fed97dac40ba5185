#pragma once

#include "notations/NotationEntry.h"

#include <QBitArray>
#include <QString>

namespace qev {

class RichTextBox;

// A copy of a log box taken at one moment, as the report windows read it: the
// CR LF text and which characters are bold. Highlights are not part of it, so
// a copy never carries the box's highlights. Later changes of the box do not
// reach it.
class LogSnapshot final : public LogText {
public:
    LogSnapshot() = default;
    explicit LogSnapshot(const RichTextBox& box);
    LogSnapshot(QString text, QBitArray bold) : text_(std::move(text)), bold_(std::move(bold)) {}

    const QString& text() const override { return text_; }
    bool boldAt(int position) const override;
    bool rangeBold(int start, int length) const override;

    // Deletes `length` characters from `position` on (as much as there is).
    void remove(int position, int length);

private:
    QString text_;
    QBitArray bold_;
};

} // namespace qev
