/*
 * Writes a QTextDocument, or a range of it, as RTF bytes in steps. Writer::step walks the blocks
 * from where the last call stopped and appends each fragment's text to the body. It writes control
 * words only where the format differs from the one last written. finish() puts the font and colour
 * tables in front of that body. The tables start as tablesOf(doc), so colours and fonts that
 * already have numbers keep them, and new ones are appended as runs meet them. The tables are
 * complete only once the body is, so the head is built after the last step. SteppedWriter and both
 * write() functions drive one Writer.
 */
#include "views/RtfWriter.h"

#include "platform/Cp1252.h"
#include "views/RtfReader.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVariant>

namespace qev::rtf {

namespace {

// What the body's control words describe at one point.
struct Words {
    // align indexes the \ql, \qc, \qr and \qj names in change(). Colour and highlight 0 are the
    // automatic entry, that is none. font and halfPoints start at -1, which no table index or size
    // equals, so the first change() always writes \f and \fs.
    int align = 0; // 0 left, 1 centre, 2 right, 3 justified
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int font = -1;
    int halfPoints = -1;
    int highlight = 0;
};

// When several bits are set, centre wins over justify and justify over right; anything else, left
// included, gives 0.
int alignmentCode(const QTextBlockFormat& f)
{
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        return 1;
    if (a & Qt::AlignJustify)
        return 3;
    if (a & Qt::AlignRight)
        return 2;
    return 0;
}

void appendNumber(QByteArray& out, const char* word, qint64 n)
{
    out += word;
    out += QByteArray::number(n);
}

// Text of the body or of a font name: ASCII as it is, the rest in the code page
// as "\'hh", and what the code page lacks as "\uN?".
void appendText(QByteArray& out, QStringView text)
{
    for (const QChar qc : text) {
        const char16_t ch = qc.unicode();
        // The three characters of RTF syntax are escaped with a backslash.
        if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out += '\\';
            out += char(ch);
        } else if (ch == u'\t') {
            // The blank ends the control word, so the text that follows is not read as part of it.
            out += "\\tab ";
        } else if (ch >= 0x20 && ch < 0x80) {
            out += char(ch);
        } else if (const auto byte = cp1252::fromUnicode(ch)) {
            // The byte goes out as two lower-case hex digits, high nibble first: 0xE9 gives \'e9.
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[*byte >> 4];
            out += hex[*byte & 15];
        } else {
            appendNumber(out, "\\u", qint16(ch));
            out += '?';
        }
    }
}

} // namespace

// Holds one write. tables_ and body_ grow together as step() runs, state_ is the format last
// written into the body, and next_ is the block a stopped step() resumes at.
class Writer {
public:
    Writer(const QTextDocument& doc, int from, int to);

    // Writes the body on from where the last call stopped; true once it is
    // all written.
    bool step(const QDeadlineTimer& deadline);
    // The tables and the body as one file.
    QByteArray finish();
    Pieces finishInPieces();

private:
    const QTextDocument& doc_;
    Tables tables_;
    QByteArray body_;
    Words state_;
    // Alignment of the block being written; wordsOf() copies it into each run, so alignment goes
    // out through change() with the run's other words.
    int pendingAlign_ = 0;
    int from_ = 0;
    int to_ = 0;
    QTextBlock next_;
    // Cleared after the first block; every later block is preceded by \par.
    bool firstBlock_ = true;
    bool done_ = false;

    Words wordsOf(const QTextCharFormat& f);
    void change(const Words& next);
    void closeHighlight();
    void picture(const QTextImageFormat& f);
};

Words Writer::wordsOf(const QTextCharFormat& f)
{
    // Looking fonts and colours up through the add calls also enters new ones into the tables, so
    // writing the body fills them.
    Words w;
    w.align = pendingAlign_;
    w.bold = f.fontWeight() >= QFont::DemiBold;
    w.italic = f.fontItalic();
    w.underline = f.fontUnderline();
    w.strike = f.fontStrikeOut();
    QString family = f.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = doc_.defaultFont().family();
    w.font = tables_.addFont(family);
    qreal points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                              : doc_.defaultFont().pointSizeF();
    // A missing or non-positive size falls back to 10 points. Sizes go out in half points, so 10.5
    // pt becomes \fs21.
    if (points <= 0)
        points = 10;
    w.halfPoints = qRound(points * 2);
    // A brush counts only when it is set and is not NoBrush. Otherwise the colour stays 0 and the
    // highlight stays off.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        w.color = tables_.addColor(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        w.highlight = tables_.addColor(f.background().color());
    return w;
}

void Writer::closeHighlight()
{
    if (state_.highlight != 0) {
        body_ += "\\highlight0 ";
        state_.highlight = 0;
    }
}

// Writes the words that take the state to `next`, in a fixed order, and the
// blank that ends them. The highlight comes last so that its blank follows it.
void Writer::change(const Words& next)
{
    // A highlight that ends, or turns to another colour, is closed first with its own blank, so
    // the run before it ends highlighted right after its last character.
    if (state_.highlight != 0 && next.highlight != state_.highlight)
        closeHighlight();
    // Example: from the starting state to bold text in colour 1, font 0, 12 pt, this writes
    // "\cf1\b\f0\fs24 ".
    QByteArray words;
    if (next.align != state_.align) {
        static const char* const names[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        words += names[next.align];
    }
    if (next.color != state_.color)
        appendNumber(words, "\\cf", next.color);
    if (next.bold != state_.bold)
        words += next.bold ? "\\b" : "\\b0";
    if (next.italic != state_.italic)
        words += next.italic ? "\\i" : "\\i0";
    if (next.underline != state_.underline)
        words += next.underline ? "\\ul" : "\\ulnone";
    if (next.strike != state_.strike)
        words += next.strike ? "\\strike" : "\\strike0";
    if (next.font != state_.font)
        appendNumber(words, "\\f", next.font);
    if (next.halfPoints != state_.halfPoints)
        appendNumber(words, "\\fs", next.halfPoints);
    if (next.highlight != state_.highlight)
        appendNumber(words, "\\highlight", next.highlight);
    state_ = next;
    // No words means no blank: a run in the same format as the last one adds only its text.
    if (!words.isEmpty()) {
        body_ += words;
        body_ += ' ';
    }
}

void Writer::picture(const QTextImageFormat& f)
{
    // The image is looked up among the document's resources by the format's name. One that is
    // missing or does not convert to a QImage writes nothing.
    const QVariant resource = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
    const QImage image = resource.value<QImage>();
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed PNG encode also writes nothing.
    if (!image.save(&buffer, "PNG"))
        return;
    const int w = f.hasProperty(QTextFormat::ImageWidth) ? qRound(f.width()) : image.width();
    const int h = f.hasProperty(QTextFormat::ImageHeight) ? qRound(f.height()) : image.height();
    body_ += "{\\pict\\pngblip";
    appendNumber(body_, "\\picw", image.width());
    appendNumber(body_, "\\pich", image.height());
    // \picw and \pich keep the image's own pixel size. The goals take the format's size when it is
    // set, times 15: a width of 200 gives \picwgoal3000.
    appendNumber(body_, "\\picwgoal", qint64(w) * 15);
    appendNumber(body_, "\\pichgoal", qint64(h) * 15);
    body_ += ' ';
    // The PNG goes out as hex digits inside the group. Being a group, the picture leaves state_
    // untouched.
    body_ += png.toHex();
    body_ += '}';
}

Writer::Writer(const QTextDocument& doc, int from, int to) : doc_(doc), tables_(tablesOf(doc))
{
    // With an empty table, \deff0 would name no font, so the default family becomes entry 0.
    if (tables_.fonts.isEmpty())
        tables_.fonts.append(doc.defaultFont().family());
    // In "ab\ncd", characterCount() is 6, so end is 5. from is clamped into 0..end and to into
    // from..end, so a reversed range such as 4, 2 becomes the empty range 4, 4.
    const int end = doc_.characterCount() - 1; // without the final paragraph mark
    from = qBound(0, from, end);
    to = qBound(from, to, end);
    from_ = from;
    to_ = to;
    next_ = doc_.findBlock(from);
    if (from > 0 || to < end) {
        // A part carries the colour table of the whole document.
        for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
                    tables_.addColor(f.foreground().color());
                if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
                    tables_.addColor(f.background().color());
            }
        }
    }
}

bool Writer::step(const QDeadlineTimer& deadline)
{
    const int from = from_;
    const int to = to_;
    int written = 0;
    for (QTextBlock block = next_; !done_; block = block.next()) {
        if (!block.isValid() || block.position() > to) {
            done_ = true;
            break;
        }
        // The deadline is checked only on every 64th block, so each call writes at least 63 blocks
        // before it can stop, even with a deadline already expired. The block it stops at is kept
        // in next_ and is not yet written.
        if (++written % 64 == 0 && deadline.hasExpired()) {
            next_ = block;
            return false;
        }
        if (!firstBlock_) {
            // A highlight never runs across a line break: it is closed before \par.
            closeHighlight();
            body_ += "\\par\r\n";
        }
        pendingAlign_ = alignmentCode(block.blockFormat());
        bool wrote = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // Each fragment is clipped to the range: a fragment at 3 of length 4, with from 5 and
            // to 6, writes one character, its text from offset 2.
            const int a = qMax(from, frag.position());
            const int b = qMin(to, frag.position() + frag.length());
            if (a >= b)
                continue;
            const QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat()) {
                closeHighlight();
                if (pendingAlign_ != state_.align) {
                    Words next = state_;
                    next.align = pendingAlign_;
                    change(next);
                }
                // An image fragment can cover several positions; each position in range writes the
                // picture once.
                for (int i = a; i < b; ++i)
                    picture(f.toImageFormat());
                wrote = true;
                continue;
            }
            change(wordsOf(f));
            appendText(body_, QStringView(frag.text()).mid(a - frag.position(), b - a));
            wrote = true;
        }
        if (!wrote) {
            // An empty line: the first one states the starting format, later ones
            // only their alignment.
            if (firstBlock_) {
                // Without a run there is nothing to highlight.
                Words start = wordsOf(block.charFormat());
                start.highlight = 0;
                change(start);
            } else if (pendingAlign_ != state_.align) {
                Words next = state_;
                next.align = pendingAlign_;
                change(next);
            }
        }
        // For the stop test that follows, take "ab\ncd": block 0's break is at 2. With to 2 the
        // write stops there without \par. With to 3 the next block adds "\par" and no text.
        firstBlock_ = false;
        // The block ends inside the range only when its line break is in it.
        if (block.position() + block.length() - 1 >= to)
            done_ = true;
    }
    // Only a timed-out check answers false; once done_ is set, later calls answer true at once.
    return true;
}

Pieces Writer::finishInPieces()
{
    // A highlight still open at the end of the body is closed before the body is handed out.
    closeHighlight();

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl";
    // The font table is written only now, because wordsOf() may have appended fonts during the
    // steps.
    for (int i = 0; i < tables_.fonts.size(); ++i) {
        appendNumber(out, "{\\f", i);
        out += "\\fnil\\fcharset0 ";
        appendText(out, cleanFontName(tables_.fonts[i]));
        out += ";}";
    }
    out += "}\r\n";
    // Entry 0 is the empty slot before the first ';', so the table appears only when it holds
    // more. An invalid colour past 0 is written as an empty entry too.
    if (tables_.colors.size() > 1) {
        out += "{\\colortbl ;";
        for (int i = 1; i < tables_.colors.size(); ++i) {
            const QColor& c = tables_.colors[i];
            if (c.isValid()) {
                appendNumber(out, "\\red", c.red());
                appendNumber(out, "\\green", c.green());
                appendNumber(out, "\\blue", c.blue());
            }
            out += ';';
        }
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1\\pard";
    // body_ is moved out and then reset, so a second call gives the head and tail around an empty
    // body.
    Pieces pieces{std::move(out), std::move(body_), QByteArrayLiteral("}\r\n")};
    body_ = QByteArray();
    return pieces;
}

QByteArray Writer::finish()
{
    Pieces pieces = finishInPieces();
    QByteArray out = std::move(pieces.head);
    // One reservation, so the bulk of the body is copied once.
    out.reserve(out.size() + pieces.body.size() + pieces.tail.size());
    out += pieces.body;
    out += pieces.tail;
    return out;
}

// The whole document, 0 to characterCount() - 1: the same range that write(doc) passes.
SteppedWriter::SteppedWriter(const QTextDocument& doc) : writer_(std::make_unique<Writer>(doc, 0, doc.characterCount() - 1)) {}

SteppedWriter::~SteppedWriter() = default;

bool SteppedWriter::step(const QDeadlineTimer& deadline)
{
    return writer_->step(deadline);
}

QByteArray SteppedWriter::finish()
{
    return writer_->finish();
}

Pieces SteppedWriter::finishInPieces()
{
    return writer_->finishInPieces();
}

QByteArray write(const QTextDocument& doc)
{
    return write(doc, 0, doc.characterCount() - 1);
}

QByteArray write(const QTextDocument& doc, int from, int to)
{
    Writer writer(doc, from, to);
    // A Forever deadline never expires, so the first step() writes the whole body.
    while (!writer.step(QDeadlineTimer(QDeadlineTimer::Forever))) {
    }
    return writer.finish();
}

} // namespace qev::rtf
