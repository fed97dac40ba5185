#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

class QDeadlineTimer;

namespace qev {

struct HotKeyTable;

// The Main Log as its readers see it: the box's plain text, every line break
// the two characters CR LF, and which characters are bold. Positions are
// 0-based indexes into that text; nothing here limits them to 16 bits.
class LogText {
public:
    virtual ~LogText() = default;
    virtual const QString& text() const = 0;
    // A position outside the text, or a line break, is not bold.
    virtual bool boldAt(int position) const = 0;
    // Every character of the range is bold (an empty range is not).
    virtual bool rangeBold(int start, int length) const;
};

// A plain text with its bold characters given by a predicate, for readers
// that hold no box (and for tests).
class PlainLogText final : public LogText {
public:
    explicit PlainLogText(QString text, std::function<bool(int)> bold = {})
        : text_(std::move(text)), bold_(std::move(bold)) {}
    const QString& text() const override { return text_; }
    bool boldAt(int position) const override;

private:
    QString text_;
    std::function<bool(int)> bold_;
};

// The layout of the Main Log's entries: each begins on the line after a rule
// of hyphens; any "--" counts as an entry boundary. A notation's header runs
// from the entry's first character through the ":" after the author's name
// ("Notation By" or "Remote Notation By", a blank, the name, ":", a blank,
// CR LF); an optional bold hot key label line follows it.
namespace NotationEntry {

inline constexpr QStringView kNotationBy = u"Notation By";
inline constexpr QStringView kRemoteNotationBy = u"Remote Notation By";

// The notation around a caret position.
struct Notation {
    int start = 0;  // the entry's first character
    int end = 0;    // the entry's last position (2 before the next "--")
    QString header; // start through the ":" after the author's name
    int labelPos = 0;
    bool hasLabel = false; // the character where the label line starts is bold
};

// The notation under `caret`: the "--" found backward (no lower than
// position 10) ends the rule before the entry, which starts 4 further; the
// next "--" forward ends it 2 before; inside, "Notation By" (exact case) and
// the first ":" after it close the header. Nothing when the caret is below
// 10, a boundary is missing, or the entry holds no header.
std::optional<Notation> notationAt(const LogText& log, int caret);

// Where the label line of the first notation whose header matches (case not
// significant) starts: the hit plus the header's length plus 3. Nothing for
// no hit, or a hit at position 0.
std::optional<int> labelPosOf(const QString& text, const QString& header);

// Marks Used for the hot keys 1 to 10 that label a notation: a bold
// occurrence of the name (case not significant, inside words too), looking
// at no more than 100 occurrences per name. Used is never cleared here.
void markUsedHotKeys(const LogText& log, HotKeyTable& hotKeys);

// A recording named where the user clicked: up to 50 positions forward to
// the "mp3" that ends it (a blank first means none), up to 50 back to the
// blank, control character or text edge before it; the name must end in
// ".mp3" and begin with the case number (both exact) and be a plain file name.
struct Link {
    int start = 0;
    int end = 0; // one past the name's last character
    QString name;
};
std::optional<Link> recordingLinkAt(const QString& text, int click, const QString& caseNumber);

// An attachment named where the user clicked: "Type:" up to 50 positions
// forward whose three characters 5 before are a known file type ("Type:"
// with an unknown one is passed over; blanks do not stop the scan), the
// name ending 2 before "Type:" and starting as a recording's does. The name
// must be a plain file name.
std::optional<Link> attachmentLinkAt(const QString& text, int click);

// The recording of the notation whose header precedes `scanPos`: back from
// it, 11 characters at a time, to "Notation By" (at most 501 windows, not
// past an 11-hyphen rule, not at or below 50); the offset "(MM:SS)" before it
// (before "Remote" for a remote notation); then back from 29 before that,
// 19 characters at a time (at most 5000 windows, not at or below 50), to the
// nearest recording label the jump follows; the name after its ": " ends in
// ".mp3" within 30 characters of its first.
struct NotationRecording {
    QString timeText;   // "MM:SS"
    int offsetSeconds = 0;
    QString fileName;   // with ".mp3"
};
std::optional<NotationRecording> recordingOfNotation(const QString& text, int scanPos);

// The authors of the log's notations in order of first appearance, each
// once (exact comparison): the text after "Notation By" (case not
// significant) and one separator up to the ":" within 1000 characters. An
// empty name is kept like any other. Nothing when more than `maxNames`
// distinct names are found.
std::optional<QStringList> authorsOf(const QString& text, int maxNames = 200);

// authorsOf a piece of the text at a time, so that events run between the
// pieces: each step goes on where the last one stopped and returns soon
// after the deadline, true once the whole text is read.
class AuthorScan {
public:
    explicit AuthorScan(QString text, int maxNames = 200) : text_(std::move(text)), maxNames_(maxNames) {}
    bool step(const QDeadlineTimer& deadline);
    // Once read: the names, or nothing when there were too many.
    const std::optional<QStringList>& names() const { return names_; }

private:
    QString text_;
    int maxNames_;
    qsizetype next_ = 0;
    bool done_ = false;
    std::optional<QStringList> names_ = QStringList();
};

// A search of a long text a piece at a time: the first occurrence of `what`
// (case not significant) that starts in the piece of the text at `from`.
// `found` gets its position, or -1 with `from` moved on to the next piece.
// False when no occurrence can start at or after `from`.
bool findInPiece(const QString& text, const QString& what, qsizetype& from, qsizetype& found);

} // namespace NotationEntry

} // namespace qev
