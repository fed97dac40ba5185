#pragma once

// Pages that cost the text layout dearly when laid out as they come, in every
// spelling that one reader of markup may read otherwise than another: the
// viewer's tests check what it makes of them, and the benchmark times it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace qev::test {

struct HostilePage {
    const char* what;
    QByteArray page;
    QByteArray type;
    int cut;    // whether the viewer shows it cut: 0 or 1; -1 either
    int tables; // the tables the layout builds; -1 any within the bounds
    QStringList shown; // texts the viewer shows of it
};

inline std::vector<HostilePage> hostilePages()
{
    using namespace Qt::StringLiterals;
    QByteArray nestedUnclosed;
    QByteArray nestedClosed;
    for (int level = 1; level <= 22; ++level)
        nestedUnclosed += "<table><tr><td>level " + QByteArray::number(level) + " ";
    for (int level = 1; level <= 20; ++level)
        nestedClosed += "<table><tr><td>level " + QByteArray::number(level) + " ";
    nestedClosed += QByteArray("</td></tr></table>").repeated(20) + "after the tables";
    // Markup that hides its closing tags from a careless reader, nested 30 deep.
    const QByteArray decoys = QByteArray("<TABLE ><tr><td title=\"</table></td>\"><!-- </table> -->"
                                         "<script>x=\"</table>\"</script><style>td{}</style><td/>deep ")
                                  .repeated(30);
    // Table tags that a browser reads as elements of unknown names, ten deep
    // around 45 KB of words.
    const auto misread = [](const QByteArray& open) {
        return (open + "<tr><td>" + QByteArray("words ").repeated(750)).repeated(10);
    };
    // Parts of formatting the parser builds again for every paragraph.
    QByteArray reopened = "<p>";
    for (int i = 0; i < 2000; ++i)
        reopened += "<b class=c" + QByteArray::number(i) + ">";
    reopened += QByteArray("<p>x").repeated(2000);
    const QByteArray html = "text/html";
    const QByteArray utf8 = "text/html; charset=utf-8";
    const QByteArray mixed = QString(u"a\u03b1"_s).repeated(24 * 1024).toUtf8();
    const QByteArray arabic = QString(u"a\u0628"_s).repeated(24 * 1024).toUtf8();
    const QByteArray marks = u"a"_s.toUtf8() + QString(u"\u0301"_s).repeated(48'000).toUtf8() + " b";
    // An attribute of 218,454 code-page characters of three bytes each in
    // UTF-8 on a formatting element, which the parser copies into every
    // paragraph: each copy is larger than the parser's memory takes at once.
    const QByteArray copiedAttribute =
        "<b title=\"" + QByteArray(218'454, '\x80') + "\">" + QByteArray("<p>x").repeated(10'918);
    // Paragraphs whose every letter turns the direction, by a strong
    // character of no script.
    const QByteArray arabicMicro = QByteArray("&#1576;\xb5").repeated(32'000);
    const QByteArray rightMark = QByteArray("a&#x200f;").repeated(29'000);
    const QByteArray arabicLeftMark = QByteArray("&#1576;&lrm;").repeated(21'000);
    const QByteArray letterlike = QString(u"\u05d0\u2102"_s).repeated(40'000).toUtf8();
    const QByteArray marksEach = QString(u"a"_s + QString(u"\u0301"_s).repeated(30)).repeated(4'000).toUtf8();
    // XML whose reading grows with the square of its declarations or of one
    // tag's attributes: 10,000 attributes declared for every <p/> of
    // 20,000, and one element with 28,000 attributes.
    QByteArray declared = "<?xml version=\"1.0\"?><!DOCTYPE S [";
    for (int i = 0; i < 10'000; ++i)
        declared += "<!ATTLIST p a" + QByteArray::number(i).rightJustified(4, '0') + " CDATA 'x'>";
    declared += "]><S>" + QByteArray("<p/>").repeated(20'000) + "</S>";
    QByteArray attributes;
    for (int i = 0; i < 28'000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"x\"";
    const QByteArray xhtml = "xmlns=\"http://www.w3.org/1999/xhtml\"";
    // Documents longer than the part of a page that is read: what fitted
    // shows, as XML.
    const QByteArray longXhtml = "<?xml version=\"1.0\"?><html " + xhtml +
                                 "><head><title/><script type=\"text/javascript\" src=\"live.js\"/></head><body>" +
                                 QByteArray("<p>Camera 1 recording</p>").repeated(12'500) + "</body></html>";
    const QByteArray longStatus = "<?xml version=\"1.0\"?>\n<DeviceStatus>" +
                                  QByteArray("<Channel id=\"1\" state=\"recording\"/>").repeated(7'600) +
                                  "</DeviceStatus>";
    return {
        {"nested unclosed tables", nestedUnclosed, html, 0, 5, {u"level 1"_s, u"level 6"_s, u"level 7"_s, u"level 22"_s}},
        {"nested closed tables", nestedClosed, html, 0, 5, {u"level 1"_s, u"level 20"_s, u"after the tables"_s}},
        {"a large flat table",
         "<table>" + ("<tr>" + QByteArray("<td>cell 12</td>").repeated(20) + "</tr>").repeated(12000) + "</table>",
         html, 1, 1, {u"cell 12"_s}},
        {"one wide row over many short ones",
         "<p>top</p><table><tr>" + QByteArray("<td>w</td>").repeated(3000) + "</tr>" +
             QByteArray("<tr><td>s</td></tr>").repeated(3000),
         html, 1, 0, {u"top"_s}},
        {"a cell spanning a million", "<p>top</p><table><tr><td colspan=\"99999999\" rowspan=1000>x</td>", html, 1, 0,
         {u"top"_s}},
        {"hidden closing tags", decoys, html, 0, -1, {u"deep"_s}},
        {"a deep list", QByteArray("<ul><li>item ").repeated(5000), html, 1, 0, {u"item"_s}},
        {"deep blocks", QByteArray("<div><blockquote><span>").repeated(20000) + "inside", html, 1, 0, {}},
        {"one long paragraph", "start " + QByteArray("word ").repeated(800'000), html, 1, 0, {u"start word"_s}},
        {"a plain text of 3.5 MB on one line", "start " + QByteArray("word ").repeated(700'000), "text/plain", 1, 0,
         {u"start word"_s}},
        {"a page that never closes a tag", "text <table><tr><td title=\"x" + QByteArray(1000, 'y'), html, 0, 0,
         {u"text"_s}},
        {"a table name ending in a no-break space", misread("<table\xa0>"), html, -1, 0, {u"words words"_s}},
        {"a table name ending in a no-break space, UTF-8", misread("<table\xc2\xa0>"), utf8, -1, 0,
         {u"words words"_s}},
        {"a table name ending in \"=\"", misread("<table=1>"), html, -1, 0, {u"words words"_s}},
        {"a table name ending in \"<\"", misread("<table<>"), html, -1, 0, {u"words words"_s}},
        {"a table name ending in a vertical tab", misread("<table\x0b>"), html, -1, 0, {u"words words"_s}},
        {"a table name spelled with an entity", misread("<t&#97;ble>"), utf8, -1, 0, {u"words words"_s}},
        {"cells of misread wide spans",
         QByteArray("<table><tr><td\xa0" "colspan=20480>x</td><td colspan\x0b=20480>y</td></tr></table>").repeated(270),
         html, -1, -1, {u"x"_s}},
        {"a style block spelled with an entity", "<st&#121;le>b{color:red}</st&#121;le><b>bold</b>", html, 0, 0,
         {u"b{color:red}bold"_s}},
        {"two scripts alternating", "<p>" + mixed, utf8, 1, 0, {u"a\u03b1a"_s}},
        {"Latin and Arabic alternating", "<p>" + arabic, utf8, 1, 0, {u"a\u0628a"_s}},
        {"two scripts alternating, plain text", mixed, "text/plain; charset=utf-8", 1, 0, {u"a\u03b1a"_s}},
        {"direction overrides", QString(u"\u202ea\u202cb\u202bc\u202c"_s).repeated(12000).toUtf8(), utf8, 1, 0, {}},
        {"floating pictures and tables",
         QByteArray("<img align=left width=999 alt=pic><table align=right><tr><td>t</td></tr></table>").repeated(600),
         html, 1, -1, {u"pic"_s}},
        {"a letter under 48,000 combining marks", marks, utf8, 0, 0, {u" b"_s}},
        {"two scripts alternating across line ends", QString(u"a\n\u03b1\n"_s).repeated(12 * 1024).toUtf8(), utf8, 1, 0,
         {u"a \u03b1 a"_s}},
        {"one syllable of 48,000 jamo", QString(u"\u1100"_s).repeated(48'000).toUtf8(), utf8, -1, 0, {}},
        {"one emoji sequence of 20,000 joined faces", QString(u"\U0001F468\u200D"_s).repeated(20'000).toUtf8(), utf8,
         -1, 0, {}},
        {"blocks nested 51,000 deep", QByteArray("<div>").repeated(51'000) + "inside", html, 1, 0, {}},
        {"formatting the parser builds again for each paragraph", reopened, html, 1, 0, {}},
        {"60,000 nested bold runs", QByteArray("<b>x").repeated(60'000), html, -1, 0, {u"xxx"_s}},
        {"an attribute the parser copies for every paragraph", copiedAttribute, html, 1, 0, {}},
        {"an Arabic letter and the micro sign alternating in a heading", "<h1>" + arabicMicro, html, 1, 0,
         {u"\u0628\u00b5\u0628"_s}},
        {"an Arabic letter and the micro sign alternating in a narrow cell",
         "<table><tr><td width=1>" + arabicMicro, html, 1, 1, {u"\u0628\u00b5\u0628"_s}},
        {"an Arabic letter and a left-to-right mark alternating", "<h1>" + arabicLeftMark, html, 1, 0,
         {u"\u0628\u200e\u0628"_s}},
        {"a letter and a right-to-left mark alternating in a cell", "<table><tr><td>" + rightMark, html, 1, 1,
         {u"a\u200fa"_s}},
        {"a Hebrew letter and a letterlike symbol alternating", "<p>" + letterlike, utf8, 1, 0, {u"\u05d0\u2102\u05d0"_s}},
        {"a right-to-left mark after every letter in preformatted text", "<pre>" + rightMark, html, 1, 0,
         {u"a\u200fa"_s}},
        {"quotes nested 16,000 deep around bold letters",
         QByteArray("<q>").repeated(16'000) + "<b>" + QByteArray(200'000, 'x'), html, 1, 0, {}},
        {"a comment of 218,000 characters", "<p>before</p><!--" + QByteArray(218'000, 'c') + "--><p>after", html, 0,
         0, {u"before"_s, u"after"_s}},
        {"one word of 250,000 letters", "<p>" + QByteArray(250'000, 'w'), html, 1, 0, {u"www"_s}},
        {"surrogates and noncharacters", QByteArray("\xed\xa0\x80\xef\xbf\xbf&#xd800;&#xfdd0;").repeated(12'000),
         utf8, -1, 0, {}},
        {"a long alternative text", "<img alt=\"" + QByteArray("alt ").repeated(60'000) + "\">", html, 1, 0,
         {u"alt alt"_s}},
        {"preformatted text of short lines", "<pre>" + QByteArray("ab\n").repeated(80'000), html, 1, 0, {u"ab"_s}},
        {"30 marks on every letter", marksEach, utf8, -1, 0, {}},
        // Runs the layout cannot break, however they look: letters bound by
        // no-break spaces, and numbers joined by hyphens.
        {"a heading of letters bound by no-break spaces", "<h1>" + QByteArray("a&nbsp;").repeated(23'000), html, 1, 0,
         {u"a a a"_s}},
        {"a heading of numbers joined by hyphens", "<h1>" + QByteArray("1-").repeated(23'000), html, 1, 0,
         {u"1-1-1"_s}},
        // (The XML reader takes a few milliseconds for 50 KB, but far longer
        // under the address sanitizer, which these tests run under.)
        {"10,000 attributes declared for each of 20,000 XML elements", declared, "text/xml", 1, 0,
         {u"<!ATTLIST p a0000 CDATA 'x'>"_s}},
        {"10,000 attributes declared for each of 20,000 XML elements, no type", declared, "", 1, 0,
         {u"<!ATTLIST p a0000 CDATA 'x'>"_s}},
        {"one XML element with 28,000 attributes", "<S" + attributes + "/>", "text/xml", 1, 0, {u"<S a0=\"x\""_s}},
        {"one XHTML element with 28,000 attributes",
         "<html " + xhtml + "><body><p" + attributes + ">text</p></body></html>", "application/xhtml+xml", -1, 0, {}},
        // A run split by comments (which cost nothing) is one run to the
        // layout: a Hebrew letter and a hyphen bind the next letter.
        {"a heading of Hebrew letters and hyphens split by comments",
         "<h1>" + QByteArray("\xd7\x90-<!---->").repeated(24'000), utf8, 1, 0, {u"\u05d0-\u05d0-"_s}},
        {"words split by comments", "<p>" + QByteArray("a <!---->").repeated(26'000), html, 1, 0, {u"a a a"_s}},
        {"XHTML of 311 KB", longXhtml, "application/xhtml+xml", 1, 0, {u"Camera 1 recording"_s}},
        {"an XML status document of 266 KB", longStatus, "text/xml", 1, 0,
         {u"<DeviceStatus><Channel id=\"1\" state=\"recording\"/><Channel"_s}},
        {"XHTML of 9,000 self-closed elements",
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + QByteArray("<p><b/>x<br/></p>").repeated(3'000) +
             "</body></html>",
         "application/xhtml+xml", 1, 0, {u"x"_s}},
    };
}

} // namespace qev::test
