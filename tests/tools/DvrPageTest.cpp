#include "tools/DvrPage.h"

#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace qev::test {
namespace {

// The tables the text layout builds from markup: how deep they nest, and how
// many cells they hold with every row as wide as the widest.
struct Tables {
    int depth = 0;
    qint64 cells = 0;
};

void measure(QTextFrame* frame, int depth, Tables& tables)
{
    for (QTextFrame* child : frame->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (table) {
            tables.depth = std::max(tables.depth, depth + 1);
            tables.cells += qint64(table->rows()) * table->columns();
        }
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

// Pages as devices serve them, the careless and the hostile: whatever they
// hold, the layout gets tables no deeper and no larger than the bounds, and
// the start of the page shows.
TEST(DvrPage, KeepsWhatTheLayoutGetsWithinBounds)
{
    using L = DvrPageLimits;
    const qint64 maxCells = L::kBudget / L::kCellCost;
    QString nestedUnclosed;
    QString nestedClosed;
    for (int level = 1; level <= 22; ++level)
        nestedUnclosed += u"<table><tr><td>level %1 "_s.arg(level);
    for (int level = 1; level <= 20; ++level)
        nestedClosed += u"<table><tr><td>level %1 "_s.arg(level);
    nestedClosed += u"</td></tr></table>"_s.repeated(20) + u"after the tables"_s;
    // Markup that hides its closing tags from a careless reader, nested 30 deep.
    const QString decoys =
        (u"<TABLE ><tr><td title=\"</table></td>\"><!-- </table> --><script>x=\"</table>\"</script>"
         u"<style>td{}</style><td/>deep "_s)
            .repeated(30);
    struct Case {
        const char* what;
        QString page;
        bool cut;
        QStringList shown;
    };
    const Case cases[] = {
        {"nested unclosed tables", nestedUnclosed, false, {u"level 1"_s, u"level 6"_s, u"level 7"_s, u"level 22"_s}},
        {"nested closed tables", nestedClosed, false, {u"level 1"_s, u"level 20"_s, u"after the tables"_s}},
        {"a large flat table",
         u"<table>"_s + (u"<tr>"_s + u"<td>cell 12</td>"_s.repeated(20) + u"</tr>"_s).repeated(12000) + u"</table>"_s,
         true,
         {u"cell 12"_s}},
        {"one wide row over many short ones",
         u"<p>top</p><table><tr>"_s + u"<td>w</td>"_s.repeated(3000) + u"</tr>"_s +
             u"<tr><td>s</td></tr>"_s.repeated(3000),
         true,
         {u"top"_s}},
        {"a cell spanning a million", u"<p>top</p><table><tr><td colspan=\"99999999\" rowspan=1000>x</td>"_s, true,
         {u"top"_s}},
        {"hidden closing tags", decoys, false, {u"deep"_s}},
        {"a deep list", u"<ul><li>item "_s.repeated(5000), true, {u"item"_s}},
        {"deep blocks", u"<div><blockquote><span>"_s.repeated(20000) + u"inside"_s, true, {}},
        {"one long paragraph", u"start "_s + u"word "_s.repeated(800'000), true, {u"start word"_s}},
        {"a page that never closes a tag", u"text <table><tr><td title=\"x"_s + u"y"_s.repeated(1000), false,
         {u"text"_s}},
    };
    for (const Case& c : cases) {
        const DvrPage page = boundedHtmlPage(c.page);
        EXPECT_EQ(page.cut, c.cut) << c.what;
        const Tables tables = tablesOf(page.text);
        EXPECT_LE(tables.depth, L::kMaxTableDepth) << c.what;
        EXPECT_LE(tables.cells, maxCells) << c.what;
        EXPECT_LE(page.text.size(), L::kBudget) << c.what;
        const QString shown = plainTextOf(page.text);
        for (const QString& text : c.shown)
            EXPECT_TRUE(shown.contains(text)) << c.what << ": " << text.toStdString();
        EXPECT_FALSE(shown.contains(u"</table>"_s)) << c.what;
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
