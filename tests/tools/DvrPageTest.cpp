#include "tools/DvrPage.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace qev::test {
namespace {

// What the text layout builds from markup: how deep its tables nest, how
// many cells they hold with every row as wide as the widest, and how many
// tables and floating frames there are.
struct Tables {
    int depth = 0;
    qint64 cells = 0;
    int count = 0;
    int floats = 0;
};

void measure(QTextFrame* frame, int depth, Tables& tables)
{
    for (QTextFrame* child : frame->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (table) {
            tables.depth = std::max(tables.depth, depth + 1);
            tables.cells += qint64(table->rows()) * table->columns();
            ++tables.count;
        }
        if (child->frameFormat().position() != QTextFrameFormat::InFlow)
            ++tables.floats;
        measure(child, depth + (table ? 1 : 0), tables);
    }
}

Tables tablesOf(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    Tables tables;
    measure(document.rootFrame(), 0, tables);
    return tables;
}

QString plainTextOf(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

qint64 threadTimeMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The thread's own processor time, in milliseconds, for making the page and
// laying it out and painting it at the viewer's size, as the viewer shows it.
qint64 showingTimeMs(const QByteArray& body, const QString& type, DvrPage& page)
{
    const qint64 start = threadTimeMs();
    page = boundedPage(body, type);
    QTextDocument document;
    if (page.html)
        document.setHtml(page.text);
    else
        document.setPlainText(page.text);
    document.setTextWidth(1022);
    document.documentLayout()->documentSize();
    QImage screen(1022, 653, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    document.drawContents(&painter, QRectF(0, 0, 1022, 653));
    painter.end();
    return threadTimeMs() - start;
}

// The markup of a rendition holds the few element and attribute names the
// writer knows, and nothing else; the names it found otherwise.
QStringList strangeNames(const QString& html)
{
    static const QStringList elements{u"html"_s, u"head"_s, u"title"_s, u"body"_s, u"p"_s,  u"div"_s, u"h1"_s,
                                      u"h2"_s,   u"h3"_s,   u"h4"_s,    u"h5"_s,   u"h6"_s, u"ul"_s,  u"ol"_s,
                                      u"li"_s,   u"pre"_s,  u"b"_s,     u"i"_s,    u"u"_s,  u"br"_s,  u"hr"_s,
                                      u"table"_s, u"tr"_s,  u"td"_s,    u"th"_s};
    static const QRegularExpression tag(u"<(/?)([^ >]*)((?: [a-z]+=\"[a-z0-9]+\")*)>"_s);
    static const QRegularExpression attribute(u" ([a-z]+)="_s);
    QStringList strange;
    qsizetype tags = 0;
    for (const QRegularExpressionMatch& match : tag.globalMatch(html)) {
        ++tags;
        if (!elements.contains(match.captured(2)))
            strange += match.captured(0);
        for (const QRegularExpressionMatch& a : attribute.globalMatch(match.captured(3)))
            if (!QStringList{u"colspan"_s, u"rowspan"_s, u"align"_s, u"border"_s}.contains(a.captured(1)))
                strange += match.captured(0);
    }
    if (tags != html.count(u'<'))
        strange += u"a \"<\" outside a tag"_s;
    return strange;
}

// Pages as devices serve them, the careless and the hostile, in any spelling
// that one reader may read otherwise than another: whatever they hold, the
// layout gets only the markup the rendition wrote, with tables no deeper and
// no larger than the bounds, and no floats; making and showing the page takes
// the thread a fraction of a second; the start of the page shows.
TEST(DvrPage, KeepsWhatTheLayoutGetsWithinBounds)
{
    using L = DvrPageLimits;
    const qint64 maxCells = L::kBudget / L::kCellCost;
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
    struct Case {
        const char* what;
        QByteArray page;
        QByteArray type;
        int cut;    // 0 or 1; -1 either
        int tables; // the tables the layout builds; -1 any within the bounds
        QStringList shown;
    };
    const Case cases[] = {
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
        {"blocks nested 51,000 deep", QByteArray("<div>").repeated(51'000) + "inside", html, 1, 0, {}},
        {"formatting the parser builds again for each paragraph", reopened, html, 1, 0, {}},
        {"60,000 nested bold runs", QByteArray("<b>x").repeated(60'000), html, -1, 0, {u"xxx"_s}},
    };
    for (const Case& c : cases) {
        DvrPage page;
        const qint64 ms = showingTimeMs(c.page, QString::fromLatin1(c.type), page);
        EXPECT_LT(ms, 1000) << c.what;
        if (c.cut >= 0) {
            EXPECT_EQ(page.cut, c.cut == 1) << c.what;
        }
        const QString shown = page.html ? plainTextOf(page.text) : page.text;
        for (const QString& text : c.shown)
            EXPECT_TRUE(shown.contains(text)) << c.what << ": " << text.toStdString();
        if (!page.html)
            continue;
        EXPECT_EQ(strangeNames(page.text), QStringList()) << c.what;
        const Tables tables = tablesOf(page.text);
        EXPECT_EQ(tables.count, page.text.count(u"<table"_s)) << c.what;
        if (c.tables >= 0) {
            EXPECT_EQ(tables.count, c.tables) << c.what;
        }
        EXPECT_LE(tables.depth, L::kMaxTableDepth) << c.what;
        EXPECT_LE(tables.cells, maxCells) << c.what;
        EXPECT_EQ(tables.floats, 0) << c.what;
        EXPECT_LE(page.text.size(), L::kBudget + 64) << c.what;
        EXPECT_FALSE(shown.contains(u"</table>"_s)) << c.what;
        // No letter keeps more than its share of marks.
        int run = 0;
        int longest = 0;
        for (const QChar ch : shown) {
            run = ch.isMark() ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LE(longest, L::kMaxMarks) << c.what;
    }
}

// A device's real page: a login form in tables three deep, with scripts,
// style and comments around it. It shows whole, tables and all, as text.
TEST(DvrPage, ARealDevicePageShowsWhole)
{
    const QString page =
        u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
        u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
        u"<title>DVR Web Client</title><link rel=\"stylesheet\" href=\"dvr.css\">"
        u"<style type=\"text/css\">body { font-family: Arial } td.label { text-align: right }</style>"
        u"<script language=\"JavaScript\">function check(f) { if (f.user.value.length < 1) "
        u"{ document.write('<table><tr><td>Enter a user</td></tr></table>'); return false; } return true; }"
        u"</script></head>\r\n<body bgcolor=\"#E0E0E0\" onload=\"document.forms[0].user.focus()\">"
        u"<!-- layout --><table width=\"100%\" border=0><tr><td align=center>"
        u"<table width=640 cellpadding=4><tr><td colspan=2><img src=\"logo.gif\" alt=\"DVR\"><br>"
        u"<b>Network DVR</b> &nbsp;Channel&nbsp;1&ndash;16</td></tr><tr><td>"
        u"<form name=\"login\" method=\"post\" action=\"/cgi-bin/login.cgi\" onsubmit=\"return check(this)\">"
        u"<table border=1><tr><td class=label>User Name</td><td><input type=text name=user size=16></td></tr>"
        u"<tr><td class=label>Password</td><td><input type=password name=pass size=16></td></tr>"
        u"<tr><td colspan=2 align=center><input type=submit value=\"Login\"></td></tr></table></form>"
        u"</td><td valign=top><p>Live view needs the <i>ActiveX</i> plug-in.<p>Firmware 2.1.4 &copy; 2019"
        u"<ul><li>Cam 1 &amp; 2<li>Cam 3</ul></td></tr></table></td></tr></table></body></html>\r\n"_s;
    const DvrPage bounded = boundedHtmlPage(page);
    EXPECT_FALSE(bounded.cut);
    const Tables tables = tablesOf(bounded.text);
    EXPECT_EQ(tables.depth, 3);
    const QString shown = plainTextOf(bounded.text);
    for (const QString& text : {u"Network DVR"_s, u"Channel 1\u201316"_s, u"User Name"_s, u"Password"_s,
                                u"Live view needs the ActiveX plug-in."_s, u"Firmware 2.1.4 \u00a9 2019"_s,
                                u"Cam 1 & 2"_s, u"Cam 3"_s})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    for (const QString& text : {u"function check"_s, u"Enter a user"_s, u"font-family"_s, u"layout"_s})
        EXPECT_FALSE(shown.contains(text)) << text.toStdString();
    QTextDocument document;
    document.setHtml(bounded.text);
    EXPECT_EQ(document.metaInformation(QTextDocument::DocumentTitle), u"DVR Web Client"_s);
}

TEST(DvrPage, TheContentTypeSaysHowTheBodyIsRead)
{
    struct Case {
        const char* what;
        QByteArray body;
        QString type;
        bool html;
        QString text;
    };
    const Case cases[] = {
        {"HTML in the code page", "<b>caf\xe9</b>", u"text/html"_s, true, u"caf\u00e9"_s},
        {"HTML in UTF-8", "<b>caf\xc3\xa9</b>", u"Text/HTML; charset=UTF-8"_s, true, u"caf\u00e9"_s},
        {"plain text", "<b>caf\xe9</b>", u"text/plain"_s, false, u"<b>caf\u00e9</b>"_s},
        {"no type", "<b>x</b>", QString(), false, u"<b>x</b>"_s},
    };
    for (const Case& c : cases) {
        const DvrPage page = boundedPage(c.body, c.type);
        EXPECT_EQ(page.html, c.html) << c.what;
        EXPECT_FALSE(page.cut) << c.what;
        EXPECT_EQ(page.html ? plainTextOf(page.text) : page.text, c.text) << c.what;
    }

    // A long plain text is cut, and a long page is not even read to its end.
    const DvrPage plain = boundedPage(QByteArray(4'000'000, 'x'), u"text/plain");
    EXPECT_TRUE(plain.cut);
    EXPECT_EQ(plain.text.size(), DvrPageLimits::kMaxPlainChars);
    const DvrPage html = boundedPage("<p>start</p><script>" + QByteArray(4'000'000, 'x') + "</script><p>end</p>",
                                     u"text/html");
    EXPECT_TRUE(html.cut);
    EXPECT_EQ(plainTextOf(html.text), u"start"_s);
}

} // namespace
} // namespace qev::test
