#include "views/RtfReader.h"

#include "platform/Cp1252.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVariant>

#include <array>
#include <map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace qev::rtf {

namespace {

const char* const kColorsProperty = "qevRtfColors";
const char* const kFontsProperty = "qevRtfFonts";

// Input is untrusted (it arrives from the server and from files): groups nest
// at most this deep, numbers are clamped, and a picture is decoded only up to
// this many bytes of image memory.
constexpr int kMaxDepth = 200;
constexpr int kMaxNumber = 1 << 24;
constexpr int kMaxImageMegabytes = 64;
constexpr int kMaxWordLength = 32;
constexpr int kMaxPictureTwips = 32767;

enum class Dest { Text, Skip, FontTable, ColorTable, Picture };

struct State {
    Dest dest = Dest::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int font = -1;  // font id as written (\fN); -1 = the default font
    int halfPoints = 24;
    int color = 0;
    int highlight = 0;
    Qt::Alignment align = Qt::AlignLeft;
    int skipAfterUnicode = 1;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString nextImageName()
{
    static QAtomicInt counter;
    return u"qev-image:%1"_s.arg(counter.fetchAndAddRelaxed(1) + 1);
}

// How much is read or put in between two looks at the clock.
constexpr qsizetype kBytesPerLook = 16 * 1024;
constexpr qsizetype kCharactersPerPiece = 16 * 1024;

class Parser {
public:
    explicit Parser(QByteArrayView in) : in_(in) {}

    Tables tables;

    // Reads the bytes; with a deadline, stops once it has passed and goes on
    // at the next call. True once all is read.
    bool run(const QDeadlineTimer& deadline = QDeadlineTimer(QDeadlineTimer::Forever));

private:
    QByteArrayView in_;
    qsizetype pos_ = 0;
    bool started_ = false;
    QTextDocument* doc_ = nullptr;
    QTextCursor* cursor_ = nullptr;

    std::vector<State> stack_;
    State st_;
    int overflow_ = 0; // groups opened past kMaxDepth, whose content is dropped
    int pendingSkip_ = 0; // fallback characters still to drop after \uN

    // Font table: id -> family, and the entry being read.
    QHash<int, QString> fontById_;
    int defaultFontId_ = 0;
    int tableFontId_ = -1;
    QString tableFontName_;
    // Colour table: components of the entry being read.
    int red_ = -1, green_ = -1, blue_ = -1;
    bool sawColorTable_ = false;

    // Picture being read.
    QByteArray pictHex_;
    bool pictPng_ = false, pictJpeg_ = false;
    int pictGoalW_ = 0, pictGoalH_ = 0, pictW_ = 0, pictH_ = 0;

    // What is read goes into a flat model first and into the document in one
    // piece at the end: inserting run by run through a cursor costs ten times
    // as much on a large log.
    QString text_;                    // paragraphs separated by U+2029
    QList<QTextCharFormat> formats_;  // distinct formats, by index
    // State -> format, valid while the tables stay as they are.
    std::map<std::array<int, 8>, int> formatIndex_;
    struct Run {
        qsizetype start;
        int format;
    };
    std::vector<Run> runs_;           // format changes in text_
    std::vector<int> separatorFormat_; // per paragraph end: its format
    std::vector<std::pair<int, Qt::Alignment>> alignments_; // paragraphs not left-aligned
    int firstFormat_ = -1;
    int paragraph_ = 0;
    int runFormat_ = -1;
    bool dirty_ = true; // the state changed since runFormat_ was found
    bool blockStarted_ = false;

    // Pictures read, added to the document when it is written to.
    std::vector<std::pair<QString, QImage>> images_;

    // The model going into the document: where it started and how far it got.
    int origin_ = 0;
    int firstBlock_ = 0;
    int base_ = -1;
    QTextCharFormat baseFormat_;
    qsizetype put_ = 0;
    size_t nextRun_ = 0;
    size_t nextSeparator_ = 0;
    size_t nextAlignment_ = 0;

    int formatOfState();
    void useFormat(int f);
    void setAlignment();
    void putPiece(qsizetype end);
public:
    // Puts the model into the document at the cursor (which it moves past
    // what went in): begin, then pieces until put() answers true. With a
    // deadline, put() stops once it has passed; each piece is its own edit.
    void begin(QTextCursor& cursor);
    bool put(const QDeadlineTimer& deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool keepFirstBlockFormat = false;
private:

    // `escaped`: the character was written as a symbol (\'3b, \;), so it is
    // never the ";" that ends a table entry.
    void text(QChar ch, bool escaped = false);
    void textChar(char16_t ch, bool escaped = false);
    void startBlockIfNeeded();
    void paragraph();
    QTextCharFormat currentFormat() const;
    void controlWord(QByteArrayView word, bool hasNumber, int number);
    void endGroup(const State& closed);
    void finishPicture();
};

QTextCharFormat Parser::currentFormat() const
{
    QTextCharFormat f;
    f.setFontWeight(st_.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(st_.italic);
    f.setFontUnderline(st_.underline);
    f.setFontStrikeOut(st_.strike);
    f.setFontPointSize(st_.halfPoints / 2.0);
    const int id = st_.font < 0 ? defaultFontId_ : st_.font;
    const auto family = fontById_.constFind(id);
    if (family != fontById_.cend() && !family->isEmpty())
        f.setFontFamilies(QStringList{*family});
    if (st_.color > 0 && st_.color < tables.colors.size() && tables.colors[st_.color].isValid())
        f.setForeground(tables.colors[st_.color]);
    if (st_.highlight > 0 && st_.highlight < tables.colors.size()
        && tables.colors[st_.highlight].isValid())
        f.setBackground(tables.colors[st_.highlight]);
    return f;
}

int Parser::formatOfState()
{
    const std::array<int, 8> key = {st_.bold,       st_.italic, st_.underline, st_.strike,
                                    st_.font,       st_.halfPoints, st_.color, st_.highlight};
    const auto it = formatIndex_.find(key);
    if (it != formatIndex_.end())
        return it->second;
    formats_.append(currentFormat());
    const int index = int(formats_.size()) - 1;
    formatIndex_.emplace(key, index);
    return index;
}

void Parser::useFormat(int f)
{
    if (f == runFormat_)
        return;
    if (!runs_.empty() && runs_.back().start == text_.size())
        runs_.back().format = f;
    else
        runs_.push_back({text_.size(), f});
    runFormat_ = f;
}

void Parser::startBlockIfNeeded()
{
    if (blockStarted_)
        return;
    blockStarted_ = true;
    firstFormat_ = formatOfState();
}

void Parser::setAlignment()
{
    const Qt::Alignment a = st_.align;
    if (!alignments_.empty() && alignments_.back().first == paragraph_)
        alignments_.pop_back();
    if (a != Qt::AlignLeft)
        alignments_.emplace_back(paragraph_, a);
}

void Parser::textChar(char16_t ch, bool escaped)
{
    if (pendingSkip_ > 0) {
        --pendingSkip_;
        return;
    }
    text(QChar(ch), escaped);
}

void Parser::text(QChar ch, bool escaped)
{
    switch (st_.dest) {
    case Dest::Text: {
        // Characters the document model takes for line or frame breaks are
        // not text; an object mark only stands for a picture.
        if (ch == u'\r' || ch == u'\n' || ch == QChar::ParagraphSeparator || ch == QChar(0xFDD0)
            || ch == QChar(0xFDD1) || ch == QChar::ObjectReplacementCharacter)
            return;
        startBlockIfNeeded();
        if (dirty_) {
            dirty_ = false;
            useFormat(formatOfState());
        }
        text_.append(ch);
        return;
    }
    case Dest::FontTable:
        if (ch == u';' && !escaped) {
            if (tableFontId_ >= 0 && !fontById_.contains(tableFontId_)) {
                const QString name = cleanFontName(tableFontName_);
                fontById_.insert(tableFontId_, name);
                tables.addFont(name);
                formatIndex_.clear();
            }
            tableFontName_.clear();
        } else if (tableFontName_.size() < 256) {
            tableFontName_.append(ch);
        }
        return;
    case Dest::ColorTable:
        if (ch == u';' && !escaped) {
            // The first entry is number 0, the automatic colour, whatever it says.
            if (sawColorTable_ && tables.colors.size() < 4096) {
                if (red_ < 0 && green_ < 0 && blue_ < 0)
                    tables.colors.append(QColor());
                else
                    tables.colors.append(QColor(qBound(0, red_, 255), qBound(0, green_, 255),
                                                qBound(0, blue_, 255)));
            }
            sawColorTable_ = true;
            red_ = green_ = blue_ = -1;
            formatIndex_.clear();
        }
        return;
    case Dest::Picture:
    case Dest::Skip:
        return;
    }
}

void Parser::paragraph()
{
    if (st_.dest != Dest::Text)
        return;
    startBlockIfNeeded();
    setAlignment();
    const int f = formatOfState();
    useFormat(f);
    separatorFormat_.push_back(f);
    text_.append(QChar::ParagraphSeparator);
    ++paragraph_;
}

void Parser::controlWord(QByteArrayView w, bool hasNumber, int n)
{
    // Anything but a plain character ends the fallback of a \uN.
    pendingSkip_ = 0;

    if (st_.dest == Dest::Skip)
        return;
    if (st_.dest == Dest::ColorTable) {
        if (w == "red")
            red_ = n;
        else if (w == "green")
            green_ = n;
        else if (w == "blue")
            blue_ = n;
        return;
    }
    if (st_.dest == Dest::FontTable) {
        if (w == "f") {
            tableFontId_ = n;
            tableFontName_.clear();
        } else if (w == "panose" || w == "falt" || w == "fname") {
            st_.dest = Dest::Skip;
        }
        return;
    }
    if (st_.dest == Dest::Picture) {
        if (w == "pngblip")
            pictPng_ = true;
        else if (w == "jpegblip")
            pictJpeg_ = true;
        else if (w == "picwgoal")
            pictGoalW_ = n;
        else if (w == "pichgoal")
            pictGoalH_ = n;
        else if (w == "picw")
            pictW_ = n;
        else if (w == "pich")
            pictH_ = n;
        else if (w == "bin") {
            // Raw picture bytes: we only decode hex pictures, so drop them.
            pos_ += qBound(0, n, int(qMin<qsizetype>(in_.size() - pos_, kMaxNumber)));
        }
        return;
    }

    const bool on = !hasNumber || n != 0;
    if (w == "par" || w == "line") {
        paragraph();
    } else if (w == "tab") {
        text(u'\t');
    } else if (w == "b") {
        st_.bold = on;
    } else if (w == "i") {
        st_.italic = on;
    } else if (w == "ul") {
        st_.underline = on;
    } else if (w == "ulnone") {
        st_.underline = false;
    } else if (w == "strike") {
        st_.strike = on;
    } else if (w == "f") {
        st_.font = n;
    } else if (w == "fs") {
        if (hasNumber && n > 0)
            st_.halfPoints = qMin(n, 3276);
    } else if (w == "cf") {
        st_.color = n;
    } else if (w == "highlight") {
        st_.highlight = n;
    } else if (w == "plain") {
        st_.bold = st_.italic = st_.underline = st_.strike = false;
        st_.font = -1;
        st_.halfPoints = 24;
        st_.color = 0;
        st_.highlight = 0;
    } else if (w == "pard") {
        st_.align = Qt::AlignLeft;
    } else if (w == "ql") {
        st_.align = Qt::AlignLeft;
    } else if (w == "qc") {
        st_.align = Qt::AlignHCenter;
    } else if (w == "qr") {
        st_.align = Qt::AlignRight;
    } else if (w == "qj") {
        st_.align = Qt::AlignJustify;
    } else if (w == "uc") {
        st_.skipAfterUnicode = qBound(0, n, 16);
    } else if (w == "u") {
        text(QChar(char16_t(n < 0 ? n + 65536 : n)));
        pendingSkip_ = st_.skipAfterUnicode;
    } else if (w == "deff") {
        defaultFontId_ = n;
        formatIndex_.clear();
    } else if (w == "fonttbl") {
        st_.dest = Dest::FontTable;
        tableFontId_ = -1;
        tableFontName_.clear();
    } else if (w == "colortbl") {
        // A table read later (after body text, or a second one) replaces the
        // earlier one: numbers that follow refer to the one last read.
        st_.dest = Dest::ColorTable;
        tables.colors = {QColor()};
        formatIndex_.clear();
        sawColorTable_ = false;
        red_ = green_ = blue_ = -1;
    } else if (w == "pict") {
        st_.dest = Dest::Picture;
        pictHex_.clear();
        pictPng_ = pictJpeg_ = false;
        pictGoalW_ = pictGoalH_ = pictW_ = pictH_ = 0;
    } else if (w == "bin") {
        pos_ += qBound(0, n, int(qMin<qsizetype>(in_.size() - pos_, kMaxNumber)));
    } else if (w == "emdash") {
        text(QChar(0x2014));
    } else if (w == "endash") {
        text(QChar(0x2013));
    } else if (w == "bullet") {
        text(QChar(0x2022));
    } else if (w == "lquote") {
        text(QChar(0x2018));
    } else if (w == "rquote") {
        text(QChar(0x2019));
    } else if (w == "ldblquote") {
        text(QChar(0x201C));
    } else if (w == "rdblquote") {
        text(QChar(0x201D));
    } else if (w == "stylesheet" || w == "info" || w == "object" || w == "header"
               || w == "footer" || w == "headerl" || w == "headerr" || w == "headerf"
               || w == "footerl" || w == "footerr" || w == "footerf" || w == "footnote"
               || w == "fldinst" || w == "xe" || w == "tc" || w == "private"
               || w == "listtable" || w == "listoverridetable" || w == "revtbl"
               || w == "rsidtbl" || w == "generator" || w == "nonshppict"
               || w == "themedata" || w == "colorschememapping" || w == "latentstyles"
               || w == "datastore" || w == "xmlnstbl" || w == "mmathPr") {
        st_.dest = Dest::Skip;
    }
    // Every other word is ignored.
}

void Parser::finishPicture()
{
    if (!(pictPng_ || pictJpeg_) || pictHex_.isEmpty())
        return;
    const QByteArray data = QByteArray::fromHex(pictHex_);
    pictHex_.clear();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, pictPng_ ? "png" : "jpeg");
    reader.setAllocationLimit(kMaxImageMegabytes);
    const QImage image = reader.read();
    if (image.isNull())
        return;
    startBlockIfNeeded();
    const QString name = nextImageName();
    images_.emplace_back(name, image);
    QTextImageFormat f;
    f.setName(name);
    // The size on the page is in twips (15 to a pixel); without it, the
    // picture's own size. Neither may exceed 32767 twips (about 23 inches): a
    // picture sized in miles would take pages without end when printed.
    const auto pixels = [](int goal, int own) {
        return qMin(goal > 0 ? goal : own * 15, kMaxPictureTwips) / 15.0;
    };
    f.setWidth(pixels(pictGoalW_, image.width()));
    f.setHeight(pixels(pictGoalH_, image.height()));
    formats_.append(f);
    runs_.push_back({text_.size(), int(formats_.size()) - 1});
    text_.append(QChar::ObjectReplacementCharacter);
    runFormat_ = -1;
    dirty_ = true;
}

void Parser::endGroup(const State& closed)
{
    if (closed.dest == Dest::Picture && st_.dest != Dest::Picture)
        finishPicture();
    if (closed.dest == Dest::FontTable && st_.dest == Dest::FontTable) {
        // "{\f1 Name;}" inside the table: the entry is complete at its brace even
        // without the ";".
        const QString name = cleanFontName(tableFontName_);
        if (tableFontId_ >= 0 && !name.isEmpty() && !fontById_.contains(tableFontId_)) {
            fontById_.insert(tableFontId_, name);
            tables.addFont(name);
            formatIndex_.clear();
        }
        tableFontName_.clear();
    }
}

bool Parser::run(const QDeadlineTimer& deadline)
{
    if (!started_) {
        started_ = true;
        // The outer group's brace.
        pos_ = 1;
        stack_.reserve(16);
        // No more characters than bytes come out: one allocation for all of them.
        text_.reserve(in_.size());
    }
    const qsizetype size = in_.size();
    qsizetype look = pos_ + kBytesPerLook;
    while (pos_ < size) {
        if (pos_ >= look) {
            if (deadline.hasExpired())
                return false;
            look = pos_ + kBytesPerLook;
        }
        const char c = in_[pos_++];
        if (c == '{') {
            pendingSkip_ = 0;
            if (overflow_ > 0 || int(stack_.size()) >= kMaxDepth) {
                ++overflow_;
                continue;
            }
            stack_.push_back(st_);
            continue;
        }
        if (c == '}') {
            pendingSkip_ = 0;
            if (overflow_ > 0) {
                --overflow_;
                continue;
            }
            if (stack_.empty()) {
                pos_ = size; // the end of the document: what follows is not read
                break;
            }
            const State closed = st_;
            st_ = stack_.back();
            stack_.pop_back();
            dirty_ = true;
            endGroup(closed);
            continue;
        }
        if (overflow_ > 0)
            continue;
        if (c == '\\') {
            if (pos_ >= size)
                break;
            const char d = in_[pos_];
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const qsizetype start = pos_;
                while (pos_ < size && ((in_[pos_] >= 'a' && in_[pos_] <= 'z')
                                       || (in_[pos_] >= 'A' && in_[pos_] <= 'Z')))
                    ++pos_;
                QByteArrayView word = in_.sliced(start, pos_ - start);
                if (word.size() > kMaxWordLength)
                    word = QByteArrayView(); // no word we know is that long
                bool hasNumber = false;
                bool negative = false;
                qint64 number = 0;
                if (pos_ < size && in_[pos_] == '-') {
                    negative = true;
                    ++pos_;
                }
                while (pos_ < size && in_[pos_] >= '0' && in_[pos_] <= '9') {
                    hasNumber = true;
                    if (number < kMaxNumber)
                        number = number * 10 + (in_[pos_] - '0');
                    ++pos_;
                }
                if (number > kMaxNumber)
                    number = kMaxNumber;
                if (negative)
                    number = -number;
                if (pos_ < size && in_[pos_] == ' ')
                    ++pos_;
                dirty_ = true;
                controlWord(word, hasNumber, int(number));
                continue;
            }
            ++pos_;
            switch (d) {
            case '\'': {
                // A broken escape takes its two places and shows nothing.
                const int hi = pos_ < size ? hexValue(in_[pos_]) : -1;
                const int lo = pos_ + 1 < size ? hexValue(in_[pos_ + 1]) : -1;
                pos_ = qMin(pos_ + 2, size);
                if (hi >= 0 && lo >= 0)
                    textChar(cp1252::toUnicode(static_cast<unsigned char>(hi * 16 + lo)), true);
                break;
            }
            case '\\':
            case '{':
            case '}':
                textChar(char16_t(static_cast<unsigned char>(d)), true);
                break;
            case '~':
                textChar(0x00A0);
                break;
            case '_':
                textChar(0x2011);
                break;
            case '*':
                pendingSkip_ = 0;
                if (st_.dest != Dest::Picture)
                    st_.dest = Dest::Skip;
                break;
            case '\r':
            case '\n':
                pendingSkip_ = 0;
                paragraph();
                break;
            default:
                // "\-", "\:", "\|" and anything unknown show nothing.
                pendingSkip_ = 0;
                break;
            }
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (st_.dest == Dest::Picture) {
            if (hexValue(c) >= 0)
                pictHex_.append(c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t')
            continue; // stray control bytes are junk, not text
        textChar(cp1252::toUnicode(byte));
    }
    if (st_.dest == Dest::Picture)
        finishPicture(); // a document cut inside a picture
    // The paragraph in progress takes the alignment in force.
    setAlignment();
    if (!blockStarted_)
        firstFormat_ = formatOfState();
    return true;
}

void Parser::begin(QTextCursor& cursor)
{
    cursor_ = &cursor;
    doc_ = cursor.document();
    for (const auto& [name, image] : images_)
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), image);
    images_.clear();
    // The format most of the text has goes in with the text; the others are
    // laid over their runs.
    std::vector<qsizetype> lengths(formats_.size(), 0);
    for (size_t i = 0; i < runs_.size(); ++i) {
        const qsizetype end = i + 1 < runs_.size() ? runs_[i + 1].start : text_.size();
        lengths[runs_[i].format] += end - runs_[i].start;
    }
    base_ = firstFormat_;
    for (size_t f = 0; f < lengths.size(); ++f) {
        if (lengths[f] > (base_ >= 0 ? lengths[base_] : -1) && !formats_[int(f)].isImageFormat())
            base_ = int(f);
    }
    baseFormat_ = base_ >= 0 ? formats_[base_] : QTextCharFormat();
    origin_ = cursor.position();
    firstBlock_ = cursor.blockNumber();
    if (firstFormat_ >= 0 && !keepFirstBlockFormat)
        cursor.setBlockCharFormat(formats_[firstFormat_]);
}

bool Parser::put(const QDeadlineTimer& deadline)
{
    while (put_ < text_.size()) {
        putPiece(qMin(text_.size(), put_ + kCharactersPerPiece));
        if (put_ < text_.size() && deadline.hasExpired())
            return false;
    }
    // What follows the model stays where it was; a model with no text
    // still has its first line's format.
    if (text_.isEmpty())
        putPiece(0);
    return true;
}

// The text up to `end` with its formats, as one edit: views and layouts hear
// of it once, not of every run's format. Pieces put one after the other give
// the document that one piece of the whole text gives.
void Parser::putPiece(qsizetype end)
{
    const qsizetype from = put_;
    QTextCursor& cursor = *cursor_;
    cursor.beginEditBlock();
    cursor.insertText(QStringView(text_).sliced(from, end - from).toString(), baseFormat_);
    const int endPosition = cursor.position();

    QTextCursor c(doc_);
    for (; nextRun_ < runs_.size(); ++nextRun_) {
        const Run& run = runs_[nextRun_];
        const qsizetype runEnd = nextRun_ + 1 < runs_.size() ? runs_[nextRun_ + 1].start : text_.size();
        if (run.start >= end)
            break;
        if (run.format != base_) {
            c.setPosition(origin_ + int(qMax(run.start, from)));
            c.setPosition(origin_ + int(qMin(runEnd, end)), QTextCursor::KeepAnchor);
            c.setCharFormat(formats_[run.format]);
        }
        // A run that goes on past the piece is taken up again by the next.
        if (runEnd > end)
            break;
    }
    // A line break keeps the format it was written in: the next line's own.
    const QStringView piece = QStringView(text_).first(end);
    for (qsizetype at = piece.indexOf(QChar::ParagraphSeparator, from); at >= 0;
         at = piece.indexOf(QChar::ParagraphSeparator, at + 1)) {
        const size_t k = nextSeparator_++;
        if (separatorFormat_[k] == base_)
            continue;
        const QTextBlock block = doc_->findBlockByNumber(firstBlock_ + int(k) + 1);
        if (block.isValid())
            QTextCursor(block).setBlockCharFormat(formats_[separatorFormat_[k]]);
    }
    // Alignments of the lines now complete; the last line's once all is in.
    const bool last = end == text_.size();
    for (; nextAlignment_ < alignments_.size(); ++nextAlignment_) {
        const auto& [paragraph, alignment] = alignments_[nextAlignment_];
        if (!last && size_t(paragraph) >= nextSeparator_)
            break;
        const QTextBlock block = doc_->findBlockByNumber(firstBlock_ + paragraph);
        if (!block.isValid())
            continue;
        QTextCursor b(block);
        QTextBlockFormat bf = b.blockFormat();
        bf.setAlignment(alignment);
        b.setBlockFormat(bf);
    }
    put_ = end;
    cursor.setPosition(endPosition);
    cursor.endEditBlock();
}

void readPlain(QByteArrayView bytes, QTextCursor& cursor)
{
    const QString text = cp1252::decode(bytes);
    QString line;
    const QTextCharFormat f = cursor.charFormat();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'\r' || ch == u'\n') {
            cursor.insertText(line, f);
            line.clear();
            cursor.insertBlock();
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line.append(ch);
        }
    }
    cursor.insertText(line, f);
}

bool isRtf(QByteArrayView bytes)
{
    return bytes.startsWith("{\\rtf");
}

// Reads into a fresh document that shares the target's default font.
void parseInto(QByteArrayView bytes, QTextDocument& doc, Tables& tables)
{
    QTextCursor cursor(&doc);
    Parser parser(bytes);
    parser.run();
    cursor.beginEditBlock();
    parser.begin(cursor);
    parser.put();
    cursor.endEditBlock();
    tables = parser.tables;
}

// The tables of a document that RTF was inserted into, with those the RTF
// brought: colours and fonts are matched by value.
void mergeTables(QTextDocument& target, const Tables& read)
{
    Tables tables = tablesOf(target);
    if (tables.colors.size() <= 1) {
        // A box without colours takes the table as it comes, empty entries and
        // all, so that a copy numbers its colours as the original does.
        tables.colors = read.colors;
    } else {
        for (int i = 1; i < read.colors.size(); ++i) {
            if (read.colors[i].isValid())
                tables.addColor(read.colors[i]);
        }
    }
    for (const QString& family : std::as_const(read.fonts))
        tables.addFont(family);
    setTables(target, tables);
}

} // namespace

QString cleanFontName(QStringView name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == u';' || c == u'{' || c == u'}' || c == u'\\'
            || !cp1252::fromUnicode(c))
            continue;
        clean.append(ch);
    }
    return clean.trimmed();
}

int Tables::colorIndex(const QColor& color) const
{
    if (!color.isValid())
        return -1;
    for (int i = 1; i < colors.size(); ++i) {
        if (colors[i].isValid() && colors[i].rgb() == color.rgb())
            return i;
    }
    return -1;
}

int Tables::addColor(const QColor& color)
{
    const int i = colorIndex(color);
    if (i >= 0)
        return i;
    colors.append(QColor(color.rgb()));
    return int(colors.size()) - 1;
}

int Tables::fontIndex(const QString& family) const
{
    return int(fonts.indexOf(family));
}

int Tables::addFont(const QString& family)
{
    const int i = fontIndex(family);
    if (i >= 0)
        return i;
    fonts.append(family);
    return int(fonts.size()) - 1;
}

Tables tablesOf(const QTextDocument& doc)
{
    Tables t;
    const QVariant colors = doc.property(kColorsProperty);
    if (colors.isValid())
        t.colors = colors.value<QList<QColor>>();
    if (t.colors.isEmpty())
        t.colors = {QColor()};
    t.fonts = doc.property(kFontsProperty).toStringList();
    return t;
}

void setTables(QTextDocument& doc, const Tables& tables)
{
    doc.setProperty(kColorsProperty, QVariant::fromValue(tables.colors));
    doc.setProperty(kFontsProperty, tables.fonts);
}

void read(QByteArrayView bytes, QTextDocument& doc)
{
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    doc.clear();
    if (!isRtf(bytes)) {
        QTextCursor cursor(&doc);
        readPlain(bytes, cursor);
        setTables(doc, Tables{});
    } else {
        Tables tables;
        parseInto(bytes, doc, tables);
        setTables(doc, tables);
    }
    doc.setUndoRedoEnabled(undo);
}

void insert(QByteArrayView bytes, QTextCursor& cursor)
{
    QTextDocument* target = cursor.document();
    if (!target)
        return;
    if (!isRtf(bytes)) {
        cursor.removeSelectedText();
        readPlain(bytes, cursor);
        return;
    }
    // Read straight into the box at the caret: formats carry their colours and
    // fonts by value, so only the tables need merging afterwards.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    Parser parser(bytes);
    // The line the caret is in keeps its own starting format.
    parser.keepFirstBlockFormat = !target->isEmpty();
    parser.run();
    parser.begin(cursor);
    parser.put();
    cursor.endEditBlock();
    mergeTables(*target, parser.tables);
}

struct SteppedInsert::Reading {
    explicit Reading(QByteArrayView bytes) : parser(bytes) {}
    Parser parser;
};

SteppedInsert::SteppedInsert(QByteArray bytes, qsizetype from)
    : bytes_(std::move(bytes))
    , document_(QByteArrayView(bytes_).sliced(qBound(qsizetype(0), from, bytes_.size())))
{
    if (isRtf(document_))
        reading_ = std::make_unique<Reading>(document_);
}

SteppedInsert::~SteppedInsert() = default;

bool SteppedInsert::read(const QDeadlineTimer& deadline)
{
    return !reading_ || reading_->parser.run(deadline);
}

void SteppedInsert::begin(const QTextCursor& cursor)
{
    cursor_ = cursor;
    QTextDocument* target = cursor_.document();
    if (!target)
        return;
    cursor_.beginEditBlock();
    cursor_.removeSelectedText();
    if (!reading_) {
        readPlain(document_, cursor_);
    } else {
        reading_->parser.keepFirstBlockFormat = !target->isEmpty();
        reading_->parser.begin(cursor_);
    }
    cursor_.endEditBlock();
}

bool SteppedInsert::put(const QDeadlineTimer& deadline)
{
    if (!reading_ || !cursor_.document())
        return true;
    if (!reading_->parser.put(deadline))
        return false;
    mergeTables(*cursor_.document(), reading_->parser.tables);
    reading_.reset();
    return true;
}

} // namespace qev::rtf
