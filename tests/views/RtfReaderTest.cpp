/*
 * Exercises the RTF reader: rtf::read fills a QTextDocument from bytes, rtf::tablesOf gives back
 * the font and colour tables a document carries, rtf::insert puts RTF or plain text at a cursor,
 * and rtf::SteppedInsert does that insert in deadline-bounded calls (read until done, then begin
 * at a place, then put until done). The helpers turn a document into CR LF text, into the
 * character format at one position, or into per-line runs, so the expectations compare plain
 * values. The cases cover formats, escapes and Unicode, skipped destinations, input that is not
 * RTF, truncation, tables, pictures, hostile input, and stepped against single inserts.
 */
#include "views/RtfReader.h"

#include "QtPrinters.h"
#include "support/ThreadCpuClock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// The document's text with each line break as CR LF.
QString textOf(const QTextDocument& doc)
{
    QString t = doc.toRawText();
    // U+2029 is the separator toRawText leaves between blocks; for example "a", a break and "b"
    // become "a\r\nb", matching the text the program shows.
    t.replace(QChar(0x2029), u"\r\n"_s);
    return t;
}

// Gives the format of character pos, counting from 0 in the raw text; the const_cast is there
// because QTextCursor wants a non-const document, and this helper only reads through it.
QTextCharFormat formatAt(const QTextDocument& doc, int pos)
{
    // A cursor reports the format of the character before it.
    QTextCursor at(const_cast<QTextDocument*>(&doc));
    // pos + 1 puts the cursor just after character pos, so pos 0 gives the first character's
    // format.
    at.setPosition(pos + 1);
    return at.charFormat();
}

// For cases that check only the characters: a fresh document, read, then its CR LF text.
QString read(const QByteArray& rtf)
{
    QTextDocument doc;
    rtf::read(rtf, doc);
    return textOf(doc);
}

// The server's Main Log: a rule, a header, a bold hot key label, the text.
const QByteArray kMainLog =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
    "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log\\par\r\n-----------\\par\r\n"
    "12:00:01 - (02:05) Notation By Alice: \\par\r\n\\b Weapons\\b0\\par\r\n"
    "He has a rifle.\\par\r\n-----------\\par\r\n}\r\n";

} // namespace

TEST(RtfReader, ReadsTheMainLogLayout)
{
    QTextDocument doc;
    rtf::read(kMainLog, doc);
    const QString text = textOf(doc);
    EXPECT_EQ(text, u"Event log\r\n-----------\r\n12:00:01 - (02:05) Notation By Alice: \r\n"
                    u"Weapons\r\nHe has a rifle.\r\n-----------\r\n"_s);
    // Only the label is bold; the size and font of the table apply throughout.
    const int label = int(doc.toRawText().indexOf(u"Weapons"_s));
    // Weapons covers label..label+6, so label+6 must be bold and label+7, the break after \b0,
    // must not; label-2 is the blank before the header's break and label+9 lies on the next line.
    for (int pos : {0, label - 2, label, label + 6, label + 7, label + 9}) {
        const QTextCharFormat f = formatAt(doc, pos);
        EXPECT_EQ(f.fontWeight() == QFont::Bold, pos >= label && pos < label + 7) << pos;
        // \fs counts half points, so \fs20 gives 10 points.
        EXPECT_EQ(f.fontPointSize(), 10.0) << pos;
        EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{u"Arial"_s}) << pos;
    }
    EXPECT_EQ(rtf::tablesOf(doc).fonts, QStringList{u"Arial"_s});
}

TEST(RtfReader, CharacterFormatsAndGroups)
{
    QTextDocument doc;
    // Each letter follows one change: a closing brace restores the state from before its group (d
    // is plain again), \cf0 and \highlight0 drop the colour, and \f3 finds the second table entry
    // by its declared number, not by its index.
    rtf::read("{\\rtf1{\\fonttbl{\\f0 Tahoma;}{\\f3\\fnil Courier New;}}"
              "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
              "\\f0\\fs17 a{\\b b{\\i c}}d\\cf2 e\\cf0 f\\highlight1 g\\highlight0 h"
              "\\ul i\\ulnone\\strike j\\strike0\\f3\\fs24 k\\plain l}",
              doc);
    // ASSERT rather than EXPECT, since every position below relies on there being one character
    // per letter.
    ASSERT_EQ(textOf(doc), u"abcdefghijkl"_s);
    struct Case {
        int pos;
        bool bold, italic, underline, strike;
        qreal points;
        QString family;
        QColor fg, bg;
    };
    const QColor none;
    const QString tahoma = u"Tahoma"_s, courier = u"Courier New"_s;
    // \fs17 is 17 half points, 8.5 points, and \fs24 gives 12; \cf2 picks blue and \highlight1
    // red, because entry 0 of the table is the empty one.
    const Case cases[] = {
        {0, false, false, false, false, 8.5, tahoma, none, none},
        {1, true, false, false, false, 8.5, tahoma, none, none},
        {2, true, true, false, false, 8.5, tahoma, none, none},
        {3, false, false, false, false, 8.5, tahoma, none, none},
        {4, false, false, false, false, 8.5, tahoma, QColor(0, 0, 255), none},
        {5, false, false, false, false, 8.5, tahoma, none, none},
        {6, false, false, false, false, 8.5, tahoma, none, QColor(255, 0, 0)},
        {7, false, false, false, false, 8.5, tahoma, none, none},
        {8, false, false, true, false, 8.5, tahoma, none, none},
        {9, false, false, false, true, 8.5, tahoma, none, none},
        {10, false, false, false, false, 12, courier, none, none},
        {11, false, false, false, false, 12, tahoma, none, none}, // \plain: the default font
    };
    for (const Case& c : cases) {
        const QTextCharFormat f = formatAt(doc, c.pos);
        EXPECT_EQ(f.fontWeight() == QFont::Bold, c.bold) << c.pos;
        EXPECT_EQ(f.fontItalic(), c.italic) << c.pos;
        EXPECT_EQ(f.fontUnderline(), c.underline) << c.pos;
        EXPECT_EQ(f.fontStrikeOut(), c.strike) << c.pos;
        EXPECT_EQ(f.fontPointSize(), c.points) << c.pos;
        EXPECT_EQ(f.fontFamilies().toStringList().value(0), c.family) << c.pos;
        // The colour is read only when the brush is set, otherwise it is the invalid colour, so a
        // character without the property matches none.
        EXPECT_EQ(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : none, c.fg)
            << c.pos;
        EXPECT_EQ(f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : none, c.bg)
            << c.pos;
    }
    const rtf::Tables t = rtf::tablesOf(doc);
    // The empty first entry comes back as an invalid colour, so the list's indices equal the \cf
    // numbers.
    EXPECT_EQ(t.colors, (QList<QColor>{none, QColor(255, 0, 0), QColor(0, 0, 255)}));
    EXPECT_EQ(t.fonts, (QStringList{tahoma, courier}));
}

TEST(RtfReader, CharactersEscapesAndUnicode)
{
    struct Case {
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {"caf\\'e9 \\'80\\'9d\\'81", u"caf\u00e9 \u20ac\u009d\u0081"_s},
        {"raw \xe9\x80", u"raw \u00e9\u20ac"_s},
        {"\\\\ \\{ \\} a\\~b", u"\\ { } a\u00a0b"_s},
        {"a\\tab b\\line c\\par d", u"a\tb\r\nc\r\nd"_s},
        {"a\\par\r\n\\par b", u"a\r\n\r\nb"_s},
        {"\\u8364?x", u"\u20acx"_s},                     // \uc1 is the default
        {"\\uc2\\u8364\\'80\\'80x", u"\u20acx"_s},       // two fallback characters
        {"\\uc0\\u8364 x", u"\u20acx"_s},
        {"\\u-3913?", QString(QChar(char16_t(0xF0B7)))}, // signed 16-bit
        {"\\u8364{?}x", u"\u20ac?x"_s},                  // a brace ends the fallback
        {"a\\emdash b\\bullet", u"a\u2014b\u2022"_s},
        {"\\unknownword42 a\\x b", u"ab"_s},
        {"a\r\nb\n", u"ab"_s},                          // line ends in the source are nothing
    };
    // Each body goes into a minimal {\rtf1 ...} group; the blank after \rtf1 only ends that word.
    for (const Case& c : cases)
        EXPECT_EQ(read("{\\rtf1 " + c.body + "}"), c.text) << c.body.constData();
}

TEST(RtfReader, SkipsDestinationsItDoesNotShow)
{
    // Tables, info, unknown \* destinations, object data and the metafile picture give no text,
    // and a field shows only its result; \bin3 skips the three bytes after its blank, {}}, so the
    // brace among them does not end the document and d is kept.
    const QByteArray rtf =
        "{\\rtf1{\\*\\generator Gen 1.0;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}"
        "a{\\*\\unknown {nested} text}b{\\object\\objdata 0102}c"
        "{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt shown}}"
        "\\bin3 {}}d{\\pict\\wmetafile8 0102ff}e}";
    EXPECT_EQ(read(rtf), u"abcshownde"_s);
}

TEST(RtfReader, InputThatIsNotRtfIsPlainText)
{
    // Without an RTF header the bytes are plain text: CR LF, a lone CR and a lone LF each end one
    // line, a cut-off header stays as it is, and the byte e9 reads as é.
    EXPECT_EQ(read("one\r\ntwo\rthree\nfour"), u"one\r\ntwo\r\nthree\r\nfour"_s);
    EXPECT_EQ(read("{\\rt short"), u"{\\rt short"_s);
    EXPECT_EQ(read("caf\xe9"), u"caf\u00e9"_s);
    // Empty input gives an empty document.
    EXPECT_EQ(read(""), QString());
}

TEST(RtfReader, DocumentEndsAtTheOuterBraceOrWhereTheBytesRunOut)
{
    // Text after the outer group's closing brace is ignored; an unclosed document keeps what it
    // read, a trailing backslash or half a hex escape adds nothing, and extra closing braces
    // change nothing.
    EXPECT_EQ(read("{\\rtf1 kept}dropped{more}"), u"kept"_s);
    EXPECT_EQ(read("{\\rtf1 {\\b cut \\par in the mid"), u"cut \r\nin the mid"_s);
    EXPECT_EQ(read("{\\rtf1 ends in a word\\"), u"ends in a word"_s);
    EXPECT_EQ(read("{\\rtf1 ends in a hex \\'4"), u"ends in a hex "_s);
    EXPECT_EQ(read("{\\rtf1 a}}}}}"), u"a"_s);
}

TEST(RtfReader, ColourTableOrderIsKeptAndALateTableStillCounts)
{
    QTextDocument doc;
    // The table arrives after the text that uses it (a selection spliced in
    // front of its own table); an empty entry keeps the numbering.
    rtf::read("{\\rtf1 x{\\colortbl ;\\red0\\green255\\blue0;;\\red1\\green2\\blue3;}\\cf3 y}", doc);
    const rtf::Tables t = rtf::tablesOf(doc);
    // Four entries: the empty default, green, an empty entry that stays invalid, and (1,2,3);
    // position 1 is y, set by \cf3.
    ASSERT_EQ(t.colors.size(), 4);
    EXPECT_EQ(t.colors[1], QColor(0, 255, 0));
    EXPECT_FALSE(t.colors[2].isValid());
    EXPECT_EQ(t.colors[3], QColor(1, 2, 3));
    EXPECT_EQ(formatAt(doc, 1).foreground().color(), QColor(1, 2, 3));
    // Out-of-range numbers mean no colour.
    rtf::read("{\\rtf1{\\colortbl ;\\red9\\green9\\blue9;}\\cf7\\highlight99 z}", doc);
    EXPECT_FALSE(formatAt(doc, 0).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(formatAt(doc, 0).hasProperty(QTextFormat::BackgroundBrush));
}

TEST(RtfReader, ParagraphAlignment)
{
    QTextDocument doc;
    // \pard goes back to left alignment, and \qr after the second \par applies to the third
    // paragraph; only the horizontal bits of the alignment are compared.
    rtf::read("{\\rtf1\\pard\\qc Title\\par\\pard left\\par\\qr right}", doc);
    ASSERT_EQ(doc.blockCount(), 3);
    EXPECT_EQ(doc.findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(doc.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_EQ(doc.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
}

TEST(RtfReader, ReadsAPngPicture)
{
    // A 4 by 3 red image encoded as PNG, so the RTF can carry its bytes as hex.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QTextDocument doc;
    // Three pictures: 4 by 3 with a goal size of 120 by 90 twips, a broken one whose two bytes
    // decode to no image, and a valid one with an oversized goal width and no goal height.
    rtf::read("{\\rtf1 a{\\pict\\pngblip\\picw4\\pich3\\picwgoal120\\pichgoal90 " + png.toHex()
                  + "}b{\\pict\\pngblip 00ff}c{\\pict\\pngblip\\picwgoal99999999 " + png.toHex() + "}}",
              doc);
    // The picture takes one position; a broken one takes none.
    ASSERT_EQ(doc.characterCount() - 1, 5);
    const QTextCharFormat f = formatAt(doc, 1);
    ASSERT_TRUE(f.isImageFormat());
    // The format's size is twips divided by 15: 120 gives 8 and 90 gives 6.
    EXPECT_EQ(f.toImageFormat().width(), 8.0);
    EXPECT_EQ(f.toImageFormat().height(), 6.0);
    // The image is stored as a document resource under the format's name, at its own pixel size.
    const QImage stored =
        doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
    EXPECT_EQ(stored.size(), QSize(4, 3));
    // A size far beyond any page is cut down; no size given: the picture's own.
    const QTextImageFormat huge = formatAt(doc, 4).toImageFormat();
    EXPECT_DOUBLE_EQ(huge.width(), 32767 / 15.0);
    EXPECT_DOUBLE_EQ(huge.height(), 3.0);
}

TEST(RtfReader, InsertMergesTablesByValueAndLeavesTheCaretAfter)
{
    QTextDocument doc;
    rtf::read("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;}"
              "\\f0\\cf1 AB\\par CD}",
              doc);
    QTextCursor cursor(&doc);
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor); // "B" is replaced
    // The inserted RTF numbers green 1 and red 2 and calls Arial \f0; the insert maps them by
    // value onto the target's tables, so red reuses entry 1, green is added as 2, and Arial is
    // added after Tahoma.
    rtf::insert("{\\rtf1{\\fonttbl{\\f0 Arial;}}"
                "{\\colortbl ;\\red0\\green255\\blue0;\\red255\\green0\\blue0;}"
                "\\f0\\cf1 x\\cf2 y\\par z}",
                cursor);
    EXPECT_EQ(textOf(doc), u"Axy\r\nz\r\nCD"_s);
    // A, x, y, break, z: the caret at 5 sits after z, before the old break that leads to CD.
    EXPECT_EQ(cursor.position(), 5);
    const rtf::Tables t = rtf::tablesOf(doc);
    EXPECT_EQ(t.colors, (QList<QColor>{QColor(), QColor(255, 0, 0), QColor(0, 255, 0)}));
    EXPECT_EQ(t.fonts, (QStringList{u"Tahoma"_s, u"Arial"_s}));
    // x at position 1 is green and y red, as in the inserted RTF, although their numbers in the
    // target table differ.
    EXPECT_EQ(formatAt(doc, 1).foreground().color(), QColor(0, 255, 0));
    EXPECT_EQ(formatAt(doc, 2).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatAt(doc, 1).fontFamilies().toStringList().value(0), u"Arial"_s);

    // Plain text goes in as text.
    rtf::insert("p\r\nq", cursor);
    // p goes in after z, at the caret, and the CR LF in the plain text becomes a line break.
    EXPECT_EQ(textOf(doc), u"Axy\r\nzp\r\nq\r\nCD"_s);
}

TEST(RtfReader, HostileInputStaysBounded)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each case aims at one cost: nesting far past any limit, nesting never closed, numbers past
    // 32 and 64 bits, a very long control word, a picture size near the int range, control bytes
    // with a NUL, and a colour table with 100000 entries.
    const Case cases[] = {
        {"deep nesting", "{\\rtf1 a" + QByteArray(200000, '{') + "b" + QByteArray(200000, '}') + "c}"},
        {"deep nesting, never closed", "{\\rtf1 " + QByteArray(300000, '{') + "x"},
        {"huge numbers",
         "{\\rtf1\\fs99999999999999999999 a\\u-99999999999 b\\uc99999999 \\u65?cd"
         "\\cf2147483648\\highlight-2147483649 e\\bin99999999999 junk}"},
        {"long word", "{\\rtf1\\" + QByteArray(100000, 'a') + "99 x}"},
        {"huge picture size",
         "{\\rtf1{\\pict\\pngblip\\picw2000000000\\pich2000000000\\picwgoal-5 89504e47}x}"},
        {"binary junk", QByteArray("{\\rtf1 ") + QByteArray::fromHex("00ff7b5c27fe5c5c7d7b00")},
        {"big colour table",
         "{\\rtf1{\\colortbl " + QByteArray(100000, ';') + "}\\cf99999 x}"},
    };
    for (const Case& c : cases) {
        // The work done, on the processor: a loaded machine stretches the
        // wall clock, not that.
        test::ThreadCpuClock timer;
        QTextDocument doc;
        rtf::read(c.bytes, doc);
        // At most five seconds of this thread's processor time per case.
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
        // characterCount includes the final block separator, so this allows at most one character
        // per input byte.
        EXPECT_LE(doc.characterCount(), c.bytes.size() + 1) << c.name;
        // However many entries the input declares, the colour table holds at most 4097.
        EXPECT_LE(rtf::tablesOf(doc).colors.size(), 4097) << c.name;
    }
    // What nests past the limit is dropped, what is outside it is kept.
    QTextDocument doc;
    rtf::read(cases[0].bytes, doc);
    // Here b sits inside the 200000 groups and goes, while a and c are kept.
    EXPECT_EQ(textOf(doc), u"ac"_s);
}

namespace {

// A document as its reader sees it: per line, its alignment, the format it
// starts with and its runs of text in one format each (however the model
// cut them into fragments).
struct Line {
    Qt::Alignment alignment;
    QTextCharFormat start;
    QList<std::pair<QString, QTextCharFormat>> runs;
    bool operator==(const Line&) const = default;
};

QList<Line> linesOf(const QTextDocument& doc)
{
    QList<Line> lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        Line line{b.blockFormat().alignment(), b.charFormat(), {}};
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragments next to each other with equal formats become one run, so runs compare
            // equal whatever the fragment boundaries.
            if (!line.runs.isEmpty() && line.runs.back().second == f.charFormat())
                line.runs.back().first += f.text();
            else
                line.runs.append({f.text(), f.charFormat()});
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

// A large document put in in many steps ends as the one insert() gives: the
// same text, runs, line formats, alignments and tables, wherever the pieces
// cut a run or a line, into an empty document and in place of a selection.
TEST(RtfReader, SteppedInsertEndsAsOneInsert)
{
    // About 200000 bytes of repeating log entries: every third adds a bold label and every fifth a
    // centred line with colour and highlight, so formats and alignment change often across step
    // edges.
    QByteArray body;
    for (int i = 0; body.size() < 200000; ++i) {
        body += "-----------\\par\r\n12:00:" + QByteArray::number(i % 60) + " - Notation By Alice: \\par\r\n";
        if (i % 3 == 0)
            body += "\\b Weapons\\b0\\par\r\n";
        if (i % 5 == 0)
            body += "\\qc\\cf1 centred \\highlight2 marked\\highlight0\\cf0\\par\\pard\r\n";
        body += "He said caf\\'e9 \\u8364? and waited " + QByteArray::number(i) + "\\par\r\n";
    }
    // One bold run over more than a piece, and a last line with no break.
    body += "\\b " + QByteArray("long bold text ").repeated(3000) + "\\par end\\b0  tail";
    // Two fonts and two colours in the header, so \cf1 means blue and \highlight2 yellow.
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Tahoma;}}"
                           "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green255\\blue0;}\r\n"
                           "\\viewkind4\\uc1\\pard\\f0\\fs20 " + body + "}\r\n";

    struct Case {
        const char* name;
        QByteArray before; // the document the RTF goes into; empty: none
        int from, to;      // the selection it replaces
    };
    // The second case replaces positions 1 to 5 (B, the break, CD) of a document with its own
    // Courier font, bold and right alignment, so tables are merged and the selection crosses a
    // line break.
    const Case cases[] = {
        {"into an empty document", {}, 0, 0},
        {"in place of a selection", "{\\rtf1{\\fonttbl{\\f0 Courier;}}\\f0\\b AB\\par\\qr CD\\par EF}", 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument once;
        QTextDocument stepped;
        // Both documents start out alike: empty, or read from the same bytes.
        for (QTextDocument* doc : {&once, &stepped}) {
            if (!c.before.isEmpty())
                rtf::read(c.before, *doc);
        }
        QTextCursor cursor(&once);
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        rtf::insert(rtf, cursor);

        QTextCursor place(&stepped);
        place.setPosition(c.from);
        place.setPosition(c.to, QTextCursor::KeepAnchor);
        rtf::SteppedInsert insert(rtf);
        // A deadline of 0 has already passed, so each call does the least it may and the loops
        // count how many calls the work took.
        const QDeadlineTimer passed(0);
        int steps = 1;
        // read is called until it reports done, then begin gives the place, then put runs until it
        // reports done.
        for (; !insert.read(passed); ++steps) {
        }
        insert.begin(place);
        for (; !insert.put(passed); ++steps) {
        }
        // More than ten steps shows the work really was split.
        EXPECT_GT(steps, 10);
        EXPECT_EQ(textOf(stepped), textOf(once));
        EXPECT_TRUE(linesOf(stepped) == linesOf(once));
        // The stepped insert's cursor ends where the single insert left its caret.
        EXPECT_EQ(insert.cursor().position(), cursor.position());
        EXPECT_EQ(rtf::tablesOf(stepped).colors, rtf::tablesOf(once).colors);
        EXPECT_EQ(rtf::tablesOf(stepped).fonts, rtf::tablesOf(once).fonts);
    }
}
