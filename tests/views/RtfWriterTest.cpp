/*
 * Exercises rtf::write, which turns a QTextDocument, or the part between two positions, into RTF
 * with a header, a font table, a colour table only where colours exist, and text with control
 * words at each change of format, and rtf::SteppedWriter, which writes the same in
 * deadline-bounded steps and hands the bytes back from finish. Box builds documents the way the
 * program does, in Tahoma 10 pt, and the small helpers make formats with one property each.
 * Several cases read the output back with rtf::read and rtf::insert to check that writing and
 * reading agree.
 */
#include "views/RtfReader.h"
#include "views/RtfWriter.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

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

// Every Box document begins with these bytes, since its default font Tahoma becomes font entry 0.
const QByteArray kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
                         "{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n";

// A box as the program makes them: Tahoma 10 pt.
struct Box {
    QTextDocument doc;
    QTextCursor cursor{&doc};
    // The default font fixes what \f0 and \fs20 describe: Tahoma, and 10 points as 20 half points.
    Box() { doc.setDefaultFont(QFont(u"Tahoma"_s, 10)); }

    Box& add(const QString& text, const QTextCharFormat& f = {})
    {
        cursor.insertText(text, f);
        return *this;
    }
};

// Each helper sets one property on an empty format, so a run added with it differs from the
// default only there.
QTextCharFormat bold()
{
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    return f;
}

QTextCharFormat highlight(const QColor& c)
{
    QTextCharFormat f;
    f.setBackground(c);
    return f;
}

QTextCharFormat color(const QColor& c)
{
    QTextCharFormat f;
    f.setForeground(c);
    return f;
}

QString textOf(const QTextDocument& doc)
{
    // Block separators, U+2029 in toRawText, become CR LF.
    QString t = doc.toRawText();
    t.replace(QChar(0x2029), u"\r\n"_s);
    return t;
}

} // namespace

TEST(RtfWriter, WritesTheBoxLayout)
{
    Box box;
    box.add(u"Hi\r\n"_s).add(u"you"_s, highlight(QColor(255, 255, 0)));
    // Yellow is the only colour, so the table has one entry after the empty default; the highlight
    // is turned off again with \highlight0 before the closing brace.
    EXPECT_EQ(rtf::write(box.doc),
              kHead + "{\\colortbl ;\\red255\\green255\\blue0;}\r\n"
                      "\\viewkind4\\uc1\\pard\\f0\\fs20 Hi\\par\r\n\\highlight1 you\\highlight0 }\r\n");
}

TEST(RtfWriter, AnEmptyBoxStillHasItsFontTableAndNoColourTable)
{
    Box box;
    EXPECT_EQ(rtf::write(box.doc), kHead + "\\viewkind4\\uc1\\pard\\f0\\fs20 }\r\n");
    // An empty selection of a filled box is the same document.
    box.add(u"abc"_s);
    EXPECT_EQ(rtf::write(box.doc, 1, 1), kHead + "\\viewkind4\\uc1\\pard\\f0\\fs20 }\r\n");
}

TEST(RtfWriter, FormatChangesRunTogetherWithOneBlank)
{
    Box box;
    QTextCharFormat big;
    big.setFontPointSize(8.5);
    big.setFontFamilies({u"Arial"_s});
    QTextCharFormat boldBlueHighlighted = bold();
    boldBlueHighlighted.setForeground(QColor(0, 0, 255));
    boldBlueHighlighted.setBackground(QColor(255, 0, 0));
    QTextCharFormat styles;
    styles.setFontItalic(true);
    styles.setFontUnderline(true);
    styles.setFontStrikeOut(true);
    box.add(u"a"_s)
        .add(u"b"_s, bold())
        .add(u"c"_s, boldBlueHighlighted)
        .add(u"d"_s, big)
        .add(u"e"_s, styles)
        .add(u"f\r\n"_s);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    box.cursor.setBlockFormat(centred);
    box.add(u"T"_s);
    box.cursor.insertBlock(QTextBlockFormat());
    box.add(u"g"_s);
    // Each change writes only the controls that differ from the run before: bold then blue on red
    // adds \cf1\highlight2, and the switch to Arial 8.5 pt closes highlight, colour and bold and
    // gives \f1\fs17; after the centred line the next paragraph gets \ql, not a new \pard.
    EXPECT_EQ(rtf::write(box.doc),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
              "{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}{\\f1\\fnil\\fcharset0 Arial;}}\r\n"
              "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\r\n"
              "\\viewkind4\\uc1\\pard\\f0\\fs20 a\\b b\\cf1\\highlight2 c\\highlight0 "
              "\\cf0\\b0\\f1\\fs17 d\\i\\ul\\strike\\f0\\fs20 e\\i0\\ulnone\\strike0 f\\par\r\n"
              "\\qc T\\par\r\n\\ql g}\r\n");
}

TEST(RtfWriter, EscapesTextAndWritesTheCodePageInLowerCaseHex)
{
    struct Case {
        QString text;
        QByteArray body;
    };
    const Case cases[] = {
        {u"a\\b{c}d;}}"_s, "a\\\\b\\{c\\}d;\\}\\}"},
        {u"x\ty"_s, "x\\tab y"},
        {u"caf\u00e9 \u20ac\u00a0"_s, "caf\\'e9 \\'80\\'a0"},
        {u"\u009d\u0081"_s, "\\'9d\\'81"},
        {u"\u4e2d\uf0b7"_s, "\\u20013?\\u-3913?"},
        {u"end\r\n"_s, "end\\par\r\n"},
    };
    for (const Case& c : cases) {
        Box box;
        box.add(c.text);
        EXPECT_EQ(rtf::write(box.doc), kHead + "\\viewkind4\\uc1\\pard\\f0\\fs20 " + c.body + "}\r\n")
            << c.body.constData();
    }
}

TEST(RtfWriter, ColourTableKeepsItsOrderAndAppendsNewColours)
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"Tahoma"_s, 10));
    // The read document's table starts with (1,1,1), which no text uses; the writer keeps it and
    // so keeps the numbering.
    rtf::read("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red1\\green1\\blue1;"
              "\\red0\\green0\\blue255;}\\f0\\fs20\\cf2 blue\\cf0  plain}",
              doc);
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(u" green"_s, color(QColor(0, 255, 0)));
    const QByteArray out = rtf::write(doc);
    // Green, new to the table, is appended as entry 3, and the first run's \cf2 comes right after
    // \pard, before \f0.
    EXPECT_EQ(out, kHead + "{\\colortbl ;\\red1\\green1\\blue1;\\red0\\green0\\blue255;"
                           "\\red0\\green255\\blue0;}\r\n"
                           "\\viewkind4\\uc1\\pard\\cf2\\f0\\fs20 blue\\cf0  plain\\cf3  green}\r\n");
}

TEST(RtfWriter, ASelectionIsACompleteDocumentWithTheWholeTable)
{
    Box box;
    box.add(u"one "_s).add(u"red"_s, color(Qt::red)).add(u"\r\ntwo\r\nthree"_s);
    // "red" CR LF "two" CR LF "th" in Qt's model: 4..7, 7, 8..11, 11, 12..14.
    EXPECT_EQ(rtf::write(box.doc, 5, 14),
              kHead + "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                      "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs20 ed\\par\r\n\\cf0 two\\par\r\nth}\r\n");
    // A selection ending just after a line break keeps it.
    EXPECT_EQ(rtf::write(box.doc, 8, 12),
              kHead + "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                      "\\viewkind4\\uc1\\pard\\f0\\fs20 two\\par\r\n}\r\n");
}

TEST(RtfWriter, NothingAfterTheFontTableEndsLikeIt)
{
    // Code that edits the RTF as text cuts at ";}}": only the font table may
    // hold it, even with hostile font names and text.
    QTextDocument doc;
    // The font name hides ;}} as hex escapes and the text holds ; and } as well, yet the sequence
    // may appear only at the end of the font table.
    rtf::read("{\\rtf1{\\fonttbl{\\f0 Bad\\'3b\\'7d\\'7dName;}}{\\colortbl ;\\red1\\green2\\blue3;}"
              "\\f0 x;}}{\\b ;}\\}}",
              doc);
    const QByteArray out = rtf::write(doc);
    const qsizetype first = out.indexOf(";}}");
    ASSERT_GE(first, 0);
    EXPECT_EQ(out.mid(first, 5), ";}}\r\n");
    EXPECT_EQ(out.indexOf(";}}", first + 1), -1) << out.constData();
    EXPECT_TRUE(out.endsWith("}\r\n"));
    EXPECT_FALSE(out.contains('\0'));
    // The escaped characters are left out of the written font name, which leaves BadName.
    EXPECT_TRUE(out.contains("{\\f0\\fnil\\fcharset0 BadName;}}"));
}

TEST(RtfWriter, WritesAPictureAsPng)
{
    Box box;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The image is added as a resource under the name the image format refers to.
    box.doc.addResource(QTextDocument::ImageResource, QUrl(u"photo"_s), image);
    QTextImageFormat f;
    f.setName(u"photo"_s);
    f.setWidth(20);
    f.setHeight(10);
    box.add(u"a"_s);
    box.cursor.insertImage(f);
    box.add(u"b"_s);
    const QByteArray out = rtf::write(box.doc);
    // The picture becomes a pngblip group with its pixel size in \picw and \pich and its shown
    // size in twips, 20 × 15 = 300 and 10 × 15 = 150, followed by the PNG bytes in hex.
    EXPECT_TRUE(out.startsWith(kHead + "\\viewkind4\\uc1\\pard\\f0\\fs20 a{\\pict\\pngblip\\picw2"
                                       "\\pich2\\picwgoal300\\pichgoal150 89504e47"))
        << out.constData();
    EXPECT_TRUE(out.endsWith("}b}\r\n"));
}

TEST(RtfWriter, ReadingWhatWasWrittenGivesTheSameDocument)
{
    QImage image(3, 1, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QByteArray documents[] = {
        // The server's Main Log.
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
        "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log\\par\r\n-----------\\par\r\n"
        "12:00:01 - (02:05) Notation By Alice: \\par\r\n\\b Weapons\\b0\\par\r\n"
        "He has a rifle.\\par\r\n-----------\\par\r\n}\r\n",
        // Formats, tables with unused and empty entries, escapes, alignment.
        "{\\rtf1{\\fonttbl{\\f0 Tahoma;}{\\f5 Courier New;}}{\\colortbl ;\\red255\\green0\\blue0;;"
        "\\red9\\green9\\blue9;\\red0\\green0\\blue255;}\\pard\\qc\\f5\\fs44\\b Title\\b0\\par\\pard"
        "\\cf4\\highlight1 caf\\'e9 \\u8364?\\tab x\\highlight0 {\\i y}\\\\\\{\\}\\par\\par\\qr"
        "\\highlight4 r\\u20013?\\par}",
        // An empty document that ends inside a highlight.
        "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}\\qc\\highlight1 {\\i }}",
        // Plain text.
        "line one\r\nline two\r\n",
        "",
    };
    for (const QByteArray& d : documents) {
        QTextDocument first;
        first.setDefaultFont(QFont(u"Tahoma"_s, 10));
        rtf::read(d, first);
        // Writing, reading back and writing again must give the same bytes, so the written form is
        // stable even where the source was written differently.
        const QByteArray written = rtf::write(first);
        QTextDocument second;
        second.setDefaultFont(QFont(u"Tahoma"_s, 10));
        rtf::read(written, second);
        EXPECT_EQ(textOf(second), textOf(first)) << d.constData();
        EXPECT_EQ(rtf::write(second), written) << d.constData();

        // A copy made by inserting the whole document into an empty box.
        QTextDocument copy;
        copy.setDefaultFont(QFont(u"Tahoma"_s, 10));
        QTextCursor cursor(&copy);
        // Inserting into an empty document must give what reading gives, down to the bytes written
        // from it.
        rtf::insert(written, cursor);
        EXPECT_EQ(textOf(copy), textOf(first)) << d.constData();
        EXPECT_EQ(rtf::write(copy), written) << d.constData();
    }
}

// Written in steps (a few lines a step), the file is byte for byte the one
// written in one piece: formats that run across the steps' edges, highlights,
// colours new to the table, empty lines, alignment and a picture.
TEST(RtfWriter, InStepsWritesTheSameBytesAsInOnePiece)
{
    Box b;
    QTextCharFormat red;
    red.setForeground(QColor(200, 0, 0));
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 255, 0));
    // 3000 lines: bold on every third, yellow highlight instead of red on every fifth, centring
    // every 400th, a picture every 700th and an empty line every 250th, so step edges fall inside
    // runs.
    for (int i = 0; i < 3000; ++i) {
        b.add(u"line %1 "_s.arg(i), i % 3 ? QTextCharFormat() : bold());
        b.add(u"caf\u00e9 {x}"_s, i % 5 ? red : marked);
        if (i % 400 == 0) {
            QTextBlockFormat centred;
            centred.setAlignment(Qt::AlignHCenter);
            b.cursor.setBlockFormat(centred);
        }
        if (i % 700 == 0) {
            QImage picture(4, 3, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            b.doc.addResource(QTextDocument::ImageResource, QUrl(u"pic"_s), picture);
            QTextImageFormat f;
            f.setName(u"pic"_s);
            b.cursor.insertImage(f);
        }
        b.cursor.insertBlock();
        if (i % 250 == 0)
            b.cursor.insertBlock(); // an empty line
    }
    const QByteArray whole = rtf::write(b.doc);
    rtf::SteppedWriter stepped(b.doc);
    int steps = 1;
    // A passed deadline makes each step do the least it may, so the count shows how many pieces
    // the writing took.
    while (!stepped.step(QDeadlineTimer(0)))
        ++steps;
    EXPECT_GT(steps, 10);
    // finish gives the joined bytes, which must equal what write gives in one piece.
    EXPECT_TRUE(stepped.finish() == whole);
}
