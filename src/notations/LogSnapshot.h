#pragma once

#include "notations/NotationEntry.h"

#include <QByteArray>
#include <QString>

class QDeadlineTimer;

namespace qev {

class RichTextBox;

// A copy of a log box taken at one moment, as the report windows read it: the
// CR LF text and which characters are bold. Highlights are not part of it, so
// a copy never carries the box's highlights. Later changes of the box do not
// reach it.
class LogSnapshot final : public LogText {
public:
    LogSnapshot() = default;
    // The whole box at once.
    explicit LogSnapshot(const RichTextBox& box);

    const QString& text() const override { return text_; }
    bool boldAt(int position) const override;
    bool rangeBold(int start, int length) const override;

    // Deletes `length` characters from `position` on (as much as there is).
    void remove(int position, int length);

    // The copy made a few lines at a time, for work queued on the box (which
    // keeps the box as it is between the steps): `length` characters from
    // `position` on are left out as it goes, as remove() would take them out
    // after, with no second copy of the text.
    void leaveOut(int position, int length);
    // Copies on from where the last step stopped, until soon after the
    // deadline; true once the whole box is in.
    bool copyStep(const RichTextBox& box, const QDeadlineTimer& deadline);

private:
    void append(QStringView piece, bool bold);

    QString text_;
    // One byte a character, 1 where it is bold.
    QByteArray bold_;
    // The copy's progress: the next line, and the box's position (CR LF
    // counting) of what goes in next.
    int nextBlock_ = 0;
    qsizetype read_ = 0;
    qsizetype cutFrom_ = 0;
    qsizetype cutTo_ = 0;
};

} // namespace qev
