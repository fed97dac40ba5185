#pragma once

#include "notations/NotationEntry.h"
#include "views/RichTextBox.h"

namespace qev {

// The Main Log box as its readers see it: its text as it stands when this is
// made (a copy that costs nothing, so a scan never disturbs the visible box's
// caret or selection), and the bold of its characters.
class BoxLogText final : public LogText {
public:
    explicit BoxLogText(const RichTextBox& box) : box_(box), text_(box.text()) {}
    const QString& text() const override { return text_; }
    bool boldAt(int position) const override { return box_.boldAt(position); }
    // From the formatted fragments of the range's line.
    bool rangeBold(int start, int length) const override;

private:
    const RichTextBox& box_;
    QString text_;
};

} // namespace qev
