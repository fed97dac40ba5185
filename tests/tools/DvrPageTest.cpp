#include "tools/DvrPage.h"

#include "platform/ProcessCopies.h"

#include "support/ThreadCpuClock.h"
#include "tools/DvrHostilePages.h"
#include "tools/DvrMadePage.h"
#include "tools/DvrParseProcess.h"
#include "views/Twips.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <sys/wait.h>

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

// The thread's own processor time, in milliseconds, for making the page and
// laying it out and painting it at the viewer's size, as the viewer shows it.
qint64 showingTimeMs(const QByteArray& body, const QString& type, DvrPage& page)
{
    const ThreadCpuClock clock;
    page = madePage(body, type);
    QTextDocument document;
    if (page.html)
        document.setHtml(page.text);
    else
        document.setPlainText(page.text);
    // The viewer's page area.
    const QSize area(px(15700) - px(360), px(11000) - px(1200));
    document.setTextWidth(area.width());
    document.documentLayout()->documentSize();
    QImage screen(area, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    document.drawContents(&painter, QRectF(QPointF(0, 0), area));
    painter.end();
    return clock.elapsed();
}

// The longest stretch of a text the layout cannot break, by its own rules,
// in characters that take room: blanks that may run past a line's end,
// marks and format characters are left out.
qsizetype longestUnbreakable(const QString& text)
{
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype to = std::max<qsizetype>(lines.toNextBoundary(), from + 1);
        qsizetype stretch = 0;
        for (qsizetype k = from; k < to; ++k) {
            char32_t c = text[k].unicode();
            if (text[k].isHighSurrogate() && k + 1 < to) {
                c = QChar::surrogateToUcs4(text[k], text[k + 1]);
                ++k;
            }
            const bool blank = QChar::isSpace(c) && c != 0xA0 && c != 0x2007 && c != 0x202F;
            if (!blank && !QChar::isMark(c) && QChar::category(c) != QChar::Other_Format)
                ++stretch;
        }
        longest = std::max(longest, stretch);
        from = to;
    }
    return longest;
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
    for (const HostilePage& c : hostilePages()) {
        DvrPage page;
        const qsizetype faults = dvrParserFaults();
        qint64 ms = 0;
        EXPECT_TRUE(withinBoundsOnSomeRun([&] {
            ms = showingTimeMs(c.page, QString::fromLatin1(c.type), page);
            return ms < 1000;
        })) << c.what << ": " << ms << " ms";
        // The parser, which reads in a process of its own, never writes
        // past the memory it was given (the address sanitizer watches the
        // end of every piece of it there) nor fails otherwise.
        EXPECT_EQ(dvrParserFaults(), faults) << c.what;
        if (c.cut >= 0) {
            EXPECT_EQ(page.cut, c.cut == 1) << c.what;
        }
        const QString shown = page.html ? plainTextOf(page.text) : page.text;
        for (const QString& text : c.shown)
            EXPECT_TRUE(shown.contains(text)) << c.what << ": " << text.toStdString();
        // A run the layout cannot break costs it with the square of its
        // length: none is longer than the budget pays for.
        QTextDocument laidOut;
        if (page.html)
            laidOut.setHtml(page.text);
        else
            laidOut.setPlainText(page.text);
        EXPECT_LE(longestUnbreakable(laidOut.toRawText()), L::kLongWord + L::kBudget / L::kLongWordCost) << c.what;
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
    const DvrPage bounded = madePage(page.toUtf8(), u"text/html; charset=utf-8");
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
    // Entities that expand a billion times.
    QByteArray laughsDefined = "<!ENTITY lol \"lol\">";
    for (int level = 1; level <= 9; ++level)
        laughsDefined += "<!ENTITY lol" + QByteArray::number(level) + " \"" +
                         QByteArray("&lol" + (level > 1 ? QByteArray::number(level - 1) : QByteArray()) + ";")
                             .repeated(10) +
                         "\">";
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [" + laughsDefined + "]><lolz>&lol9;</lolz>";
    const QByteArray utf16 = [] {
        const QString text = u"<b>caf\u00e9</b>"_s;
        return QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }();
    const Case cases[] = {
        {"HTML in the code page", "<b>caf\xe9</b>", u"text/html"_s, true, u"caf\u00e9"_s},
        {"HTML in UTF-8", "<b>caf\xc3\xa9</b>", u"Text/HTML; charset=UTF-8"_s, true, u"caf\u00e9"_s},
        {"a quoted charset", "<b>caf\xc3\xa9</b>", u"text/html; charset=\"UTF-8\""_s, true, u"caf\u00e9"_s},
        {"an alias of UTF-8", "<b>1920\xc3\x97" "1080</b>", u"text/html;charset=utf8"_s, true, u"1920\u00d71080"_s},
        {"the charset among other parameters, in any case", "<b>caf\xc3\xa9</b>",
         u"text/html; level=1; CharSet = Utf-8 "_s, true, u"caf\u00e9"_s},
        {"a <meta charset>", "<html><head><meta charset=\"utf-8\"><title>t</title></head><body>caf\xc3\xa9",
         u"text/html"_s, true, u"caf\u00e9"_s},
        {"a <meta http-equiv>",
         "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=UTF-8'><p>1920\xc3\x97" "1080",
         u"text/html"_s, true, u"1920\u00d71080"_s},
        {"a <meta> naming the code page", "<meta charset=iso-8859-1><b>caf\xe9</b>", u"text/html"_s, true,
         u"caf\u00e9"_s},
        {"the header over a <meta>", "<meta charset=utf-8><b>caf\xe9</b>", u"text/html; charset=windows-1252"_s,
         true, u"caf\u00e9"_s},
        {"a byte order mark over the header", "\xef\xbb\xbf<b>caf\xc3\xa9</b>", u"text/html; charset=latin1"_s,
         true, u"caf\u00e9"_s},
        {"UTF-16 by its byte order mark", utf16, u"text/html"_s, true, u"caf\u00e9"_s},
        {"a <meta> inside a comment", "<!-- <meta charset=utf-8> --><b>caf\xc3\xa9</b>", u"text/html"_s, true,
         u"caf\u00c3\u00a9"_s},
        {"a <meta> in an attribute", "<p title=\"<meta charset=utf-8>\"><b>caf\xc3\xa9</b>", u"text/html"_s, true,
         u"caf\u00c3\u00a9"_s},
        {"a <meta> after a comment longer than the page's first bytes",
         "<!--" + QByteArray(1100, 'x') + "--><meta charset=utf-8><b>caf\xc3\xa9</b>", u"text/html"_s, true,
         u"caf\u00e9"_s},
        {"a <meta> after a long script",
         "<html><head><script>var x = '" + QByteArray(1200, 'x') +
             "';</script><meta charset=\"utf-8\"><title>t</title></head><body>caf\xc3\xa9",
         u"text/html"_s, true, u"caf\u00e9"_s},
        {"a <meta> written by a script is none",
         "<html><head><script>" + QByteArray(1200, ' ') +
             "document.write('<meta charset=utf-8>')</script></head><body>caf\xc3\xa9",
         u"text/html"_s, true, u"caf\u00c3\u00a9"_s},
        {"a <meta> inside a long title is none",
         "<title>" + QByteArray(1100, 'x') + "<meta charset=utf-8></title><b>caf\xc3\xa9</b>", u"text/html"_s,
         true, u"caf\u00c3\u00a9"_s},
        {"a type sent twice", "<b>caf\xc3\xa9</b>", u"text/html; charset=UTF-8, text/html; charset=UTF-8"_s, true,
         u"caf\u00e9"_s},
        {"of two types, the first", "<b>caf\xc3\xa9</b>", u"text/html;charset=utf-8, text/plain;charset=latin1"_s,
         true, u"caf\u00e9"_s},
        {"a comma inside quotes", "<b>caf\xc3\xa9</b>", u"text/html; charset=\"utf-8\", text/plain"_s, true,
         u"caf\u00e9"_s},
        {"KOI8-R", "<b>\xeb\xc1\xce\xc1\xcc 1</b>", u"text/html; charset=koi8-r"_s, true,
         u"\u041a\u0430\u043d\u0430\u043b 1"_s},
        {"GB2312 from the header", "<p>\xcd\xa8\xb5\xc0 1 \xc2\xbc\xcf\xf1</p>", u"text/html; charset=gb2312"_s, true,
         u"\u901a\u9053 1 \u5f55\u50cf"_s},
        {"GB2312 from a <meta>", "<meta charset=\"GB2312\"><p>\xcd\xa8\xb5\xc0 1 \xc2\xbc\xcf\xf1</p>",
         u"text/html"_s, true, u"\u901a\u9053 1 \u5f55\u50cf"_s},
        {"windows-1251 from a <meta http-equiv>",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><p>\xca\xe0\xec\xe5\xf0\xe0",
         u"text/html"_s, true, u"\u041a\u0430\u043c\u0435\u0440\u0430"_s},
        {"a quoted charset between blanks", "<p>\xcd\xa8\xb5\xc0 1</p>", u"text/html ; charset = \"gb2312\""_s,
         true, u"\u901a\u9053 1"_s},
        {"a quoted charset after a blank", "<p>\xcd\xa8\xb5\xc0 1</p>", u"text/html; charset= \"gb2312\""_s, true,
         u"\u901a\u9053 1"_s},
        {"ISO-8859-15", "<p>5 \xa4</p>", u"text/html; charset=ISO-8859-15"_s, true, u"5 \u20ac"_s},
        {"Shift_JIS", "<p>\x98\x5e\x89\xe6 1</p>", u"text/html; charset=shift_jis"_s, true, u"\u9332\u753b 1"_s},
        {"EUC-KR", "<p>\xc3\xa4\xb3\xce</p>", u"text/html; charset=euc-kr"_s, true, u"\ucc44\ub110"_s},
        {"Big5", "<p>\xc0\x57\xb9\x44</p>", u"text/html; charset=big5"_s, true, u"\u983b\u9053"_s},
        {"ISO-8859-9 is read as windows-1254", "<p>\x80 \xfd</p>", u"text/html; charset=iso-8859-9"_s, true,
         u"\u20ac \u0131"_s},
        {"a set that smuggles markup shows no text", "<p>x</p>", u"text/plain; charset=iso-2022-kr"_s, false,
         u"\ufffd"_s},
        {"plain text in windows-1251", "\xca\xe0\xec\xe5\xf0\xe0", u"text/plain; charset=cp1251"_s, false,
         u"\u041a\u0430\u043c\u0435\u0440\u0430"_s},
        {"XML declaring windows-1251",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
         "<p>\xca\xe0\xec\xe5\xf0\xe0</p></body></html>",
         u"application/xhtml+xml"_s, true, u"\u041a\u0430\u043c\u0435\u0440\u0430"_s},
        {"a charset no browser knows", "<b>caf\xe9</b>", u"text/html; charset=x-unknown"_s, true, u"caf\u00e9"_s},
        {"a type without \";\" before its charset", "<b>x</b>", u"text/html charset=utf-8"_s, true, u"x"_s},
        {"a type that is no type/subtype, a page", "<html><body>x", u"html"_s, true, u"x"_s},
        {"a type that is no type/subtype, a bold word", "<b>x</b>", u"text"_s, true, u"x"_s},
        {"a type that is no type/subtype, a text", "Camera 1 <b>", u"text"_s, false, u"Camera 1 <b>"_s},
        {"a plain type followed by a blank", "<b>x</b>", u"text/plain charset=utf-8"_s, false, u"<b>x</b>"_s},
        {"an XML declaration in an HTML page",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<body><p>Caf\xc3\xa9</p></body></html>",
         u"text/html"_s, true, u"Caf\u00e9"_s},
        {"a <meta> over an XML declaration in an HTML page",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html><head><meta charset=\"windows-1252\"></head>"
         "<body>Caf\xc3\xa9</body></html>",
         u"text/html"_s, true, u"Caf\u00c3\u00a9"_s},
        {"plain text", "<b>caf\xe9</b>", u"text/plain"_s, false, u"<b>caf\u00e9</b>"_s},
        {"plain text in UTF-8", "caf\xc3\xa9", u"text/plain; charset=\"utf8\""_s, false, u"caf\u00e9"_s},
        {"a <meta> in plain text is text", "<meta charset=utf-8>\xe9", u"text/plain"_s, false,
         u"<meta charset=utf-8>\u00e9"_s},
        {"no type, a page", "<!DOCTYPE html><html><head><title>DVR</title></head><body>caf\xe9</body></html>",
         QString(), true, u"caf\u00e9"_s},
        {"no type, a page with blanks before it and its charset in a <meta>",
         "\r\n <HTML><head><meta charset=utf-8></head><body>caf\xc3\xa9", QString(), true, u"caf\u00e9"_s},
        {"no type, a bold word", "<b>x</b>", QString(), true, u"x"_s},
        {"no type, a comment first", "<!-- DVR --><p>x", QString(), true, u"x"_s},
        {"no type, an XML page, UTF-8 unless it says otherwise",
         "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>caf\xc3\xa9</body></html>",
         QString(), true, u"caf\u00e9"_s},
        {"no type, a text", "Camera 1 <b>", QString(), false, u"Camera 1 <b>"_s},
        {"no type, a tag browsers do not look for", "<span>x</span>", QString(), false, u"<span>x</span>"_s},
        {"a type that says nothing", "<html><body>x", u"application/unknown"_s, true, u"x"_s},
        {"XHTML",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<head><title>DVR</title></head><body><p>caf\xc3\xa9</p></body></html>",
         u"application/xhtml+xml"_s, true, u"caf\u00e9"_s},
        {"XHTML without a declaration is UTF-8",
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>caf\xc3\xa9</p></body></html>",
         u"application/xhtml+xml; q=1"_s, true, u"caf\u00e9"_s},
        {"XHTML with self-closed elements and CDATA",
         "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title/>"
         "<script type=\"text/javascript\" src=\"live.js\"/><style/></head><body><p>Camera <b>1</b></p>"
         "<textarea name=\"note\"/><p><![CDATA[Disk < 93% & falling]]></p><p>end</p></body></html>",
         u"application/xhtml+xml"_s, true, u"Camera 1\nDisk < 93% & falling\nend"_s},
        {"XHTML's own entities, a script's markup and another vocabulary",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><x:html xmlns:x=\"http://www.w3.org/1999/xhtml\">"
         "<x:body><x:script>if (a &lt; b) document.write('&lt;p>no')</x:script><x:p>1&nbsp;&amp;&#160;2</x:p>"
         "<x:xmp>&lt;b&gt;</x:xmp><svg xmlns=\"http://www.w3.org/2000/svg\"><text>drawn</text></svg>"
         "<x:P>odd</x:P></x:body></x:html>",
         u"text/xml"_s, true, u"1 & 2\n<b>\ndrawnodd"_s},
        {"an XML status document shows as its text",
         "<?xml version=\"1.0\"?>\n<DeviceStatus><Channel id=\"1\" state=\"recording\"/>"
         "<Disk>Disk 1: 93% full</Disk></DeviceStatus>",
         u"text/xml"_s, false,
         u"<?xml version=\"1.0\"?>\n<DeviceStatus><Channel id=\"1\" state=\"recording\"/>"
         u"<Disk>Disk 1: 93% full</Disk></DeviceStatus>"_s},
        {"an XML document of no type shows as its text", "<?xml version=\"1.0\"?><status>ok</status>", QString(),
         false, u"<?xml version=\"1.0\"?><status>ok</status>"_s},
        {"an html element in no namespace is an XML document", "<html><body>caf\xc3\xa9</body></html>",
         u"application/xml"_s, false, u"<html><body>caf\u00e9</body></html>"_s},
        {"an XML document that defines entities shows as its text",
         "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaa\">]><s>&a;&a;</s>", u"text/xml"_s, false,
         u"<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaa\">]><s>&a;&a;</s>"_s},
        {"XHTML's entities defined in the page",
         "<!DOCTYPE html [<!ENTITY cam \"Camera\">]><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
         "<p>&cam; 1</p></body></html>",
         u"application/xhtml+xml"_s, true, u"Camera 1"_s},
        {"XML in the code page it declares", "<?xml version='1.0' encoding='ISO-8859-1'?><html><body>caf\xe9",
         u"text/xml"_s, true, u"caf\u00e9"_s},
        {"XHTML with a charset in its type", "<html><body>caf\xe9", u"application/xhtml+xml; charset=windows-1252"_s,
         true, u"caf\u00e9"_s},
        {"an XML type without markup is text", "camera 1", u"text/xml"_s, false, u"camera 1"_s},
    };
    for (const Case& c : cases) {
        const DvrPage page = madePage(c.body, c.type);
        EXPECT_EQ(page.html, c.html) << c.what;
        EXPECT_FALSE(page.cut) << c.what;
        EXPECT_EQ(page.html ? plainTextOf(page.text) : page.text, c.text) << c.what;
    }

    // Entities that expand past their bound: another XML document shows as
    // its source, an XHTML page what fitted (or, when even that took the
    // reader too long, its source), each marked as cut.
    const DvrPage laughing = madePage(laughs, u"text/xml");
    EXPECT_FALSE(laughing.html);
    EXPECT_TRUE(laughing.cut);
    EXPECT_EQ(laughing.text, QString::fromLatin1(laughs));
    const QByteArray laughingXhtml = "<!DOCTYPE html [" + laughsDefined +
                                     "]><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>before</p>"
                                     "<p>&lol9;</p><p>after</p></body></html>";
    const DvrPage laughingPage = madePage(laughingXhtml, u"application/xhtml+xml");
    EXPECT_TRUE(laughingPage.cut);
    if (laughingPage.html) {
        const QString shown = plainTextOf(laughingPage.text);
        EXPECT_TRUE(shown.startsWith(u"before\nlollol"_s)) << shown.first(std::min<qsizetype>(shown.size(), 200)).toStdString();
        EXPECT_FALSE(shown.contains(u"after"_s));
    } else {
        EXPECT_EQ(laughingPage.text, QString::fromLatin1(laughingXhtml));
    }

    // A body of no type that holds bytes no text holds is binary data, no
    // page; the same bytes under a text type, or behind a byte order mark,
    // are text.
    QByteArray random(64 * 1024, '\0');
    QRandomGenerator generator(85);
    for (char& b : random)
        b = char(generator.bounded(256));
    random[0] = 'D';
    EXPECT_TRUE(madePage(random, u"").failed);
    EXPECT_TRUE(madePage("GIF89a\x01\x00\x01\x00\x80\x00\x00", u"").failed);
    for (const auto& [body, type] : {std::pair{random, u"text/plain"_s}, std::pair{"\xef\xbb\xbf" + random, QString()},
                                     std::pair{QByteArray("Camera 1\tok\r\n\x0c"), QString()}}) {
        const DvrPage text = madePage(body, type);
        EXPECT_FALSE(text.failed) << type.toStdString();
        EXPECT_FALSE(text.html) << type.toStdString();
        EXPECT_TRUE(text.text.startsWith(u"D"_s) || text.text.startsWith(u"Camera 1"_s)) << type.toStdString();
    }

    // A long plain text is cut, and a long page is not even read to its end.
    const DvrPage plain = madePage(QByteArray("word ").repeated(800'000), u"text/plain");
    EXPECT_TRUE(plain.cut);
    EXPECT_EQ(plain.text.size(), DvrPageLimits::kMaxPlainChars);
    const DvrPage html = madePage("<p>start</p><script>" + QByteArray(4'000'000, 'x') + "</script><p>end</p>",
                                     u"text/html");
    EXPECT_TRUE(html.cut);
    EXPECT_EQ(plainTextOf(html.text), u"start"_s);
}

// A page parsed here as in the parser's process: its tree built in one
// region, from its front.
class ParsedInRegion {
public:
    explicit ParsedInRegion(const char* page)
        : region_(std::make_unique<std::max_align_t[]>(kSize / sizeof(std::max_align_t)))
    {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = [](void* self, size_t size) -> void* {
            auto& parsed = *static_cast<ParsedInRegion*>(self);
            const size_t rounded = (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                   alignof(std::max_align_t);
            if (rounded > kSize - parsed.used_)
                std::abort();
            void* at = parsed.begin() + parsed.used_;
            parsed.used_ += rounded;
            return at;
        };
        options.deallocator = [](void*, void*) {};
        options.userdata = this;
        tree = gumbo_parse_with_options(&options, page, std::strlen(page));
    }

    char* begin() const { return reinterpret_cast<char*>(region_.get()); }
    char* end() const { return begin() + kSize; }
    bool holds() const { return dvr::isTreeWithin(begin(), end(), tree); }

    GumboOutput* tree = nullptr;

private:
    static constexpr size_t kSize = 1 << 20;
    std::unique_ptr<std::max_align_t[]> region_;
    size_t used_ = 0;
};

GumboNode* childOf(GumboNode* node, unsigned k)
{
    return static_cast<GumboNode*>(node->v.element.children.data[k]);
}

// The tree the parser's process leaves is read only when every pointer in
// it stays within the region and every child names its parent and its place:
// a parse gone wrong inside the process cannot lead the writer elsewhere.
TEST(DvrParseTree, IsReadOnlyWhenItHoldsTogetherWithinTheRegion)
{
    static const char outside[] = "outside";
    struct Case {
        const char* what;
        std::function<void(ParsedInRegion&)> breakIt;
    };
    // <html> (root): <head>, <body>: <p class=x>: "Live ", <b>: "view"
    const auto body = [](ParsedInRegion& p) { return childOf(p.tree->root, 1); };
    const auto para = [&](ParsedInRegion& p) { return childOf(body(p), 0); };
    const Case cases[] = {
        {"a child naming another parent", [&](ParsedInRegion& p) { childOf(para(p), 1)->parent = body(p); }},
        {"a child naming another place", [&](ParsedInRegion& p) { childOf(para(p), 1)->index_within_parent = 0; }},
        {"a child listed twice",
         [&](ParsedInRegion& p) { para(p)->v.element.children.data[1] = para(p)->v.element.children.data[0]; }},
        {"a child that is its own parent",
         [&](ParsedInRegion& p) { body(p)->v.element.children.data[0] = body(p); }},
        {"a text outside the region", [&](ParsedInRegion& p) { childOf(para(p), 0)->v.text.text = outside; }},
        {"a text running past the region's end",
         [&](ParsedInRegion& p) {
             *(p.end() - 1) = 'x';
             childOf(para(p), 0)->v.text.text = p.end() - 1;
         }},
        {"children outside the region",
         [&](ParsedInRegion& p) {
             static void* elsewhere[2];
             elsewhere[0] = para(p)->v.element.children.data[0];
             elsewhere[1] = para(p)->v.element.children.data[1];
             para(p)->v.element.children.data = elsewhere;
         }},
        {"more children than the region holds",
         [&](ParsedInRegion& p) { para(p)->v.element.children.length = 1u << 30; }},
        {"a child out of line", [&](ParsedInRegion& p) {
             para(p)->v.element.children.data[0] = reinterpret_cast<char*>(childOf(para(p), 0)) + 1;
         }},
        {"an attribute's value outside the region",
         [&](ParsedInRegion& p) {
             static_cast<GumboAttribute*>(para(p)->v.element.attributes.data[0])->value = outside;
         }},
        {"a node of no known type",
         [&](ParsedInRegion& p) {
             const unsigned strange = 77;
             std::memcpy(&childOf(para(p), 1)->type, &strange, sizeof strange);
         }},
        {"a root the document does not hold",
         [&](ParsedInRegion& p) { p.tree->root = para(p); }},
        {"a tree outside the region",
         [&](ParsedInRegion& p) {
             static GumboOutput copy;
             copy = *p.tree;
             p.tree = &copy;
         }},
    };
    const char* page = "<html><head><title>DVR</title></head><body><p class=x>Live <b>view</b></p></body></html>";
    EXPECT_TRUE(ParsedInRegion(page).holds());
    for (const Case& c : cases) {
        ParsedInRegion parsed(page);
        ASSERT_TRUE(parsed.holds()) << c.what;
        c.breakIt(parsed);
        EXPECT_FALSE(parsed.holds()) << c.what;
    }
}

// Whether this process has no child, running or ended and not yet taken;
// asks without taking any.
bool noChildLeft()
{
    siginfo_t info{};
    errno = 0;
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

// Pages are made while the event loop turns; a page dropped while its parser
// still reads is never reported, whether another page is asked for or the
// asker stops, and its parser does not live on.
TEST(DvrPageMaker, ReportsOnlyThePageAskedForLast)
{
    qRegisterMetaType<DvrPage>();
    // The parser works on this far longer than it may.
    const QByteArray slow = "<p>slow</p>" + QByteArray("<q>").repeated(16'000) + "<b>" + QByteArray(200'000, 'x');
    SystemProcessCopies copies;
    DvrPageMaker maker(copies);
    QSignalSpy made(&maker, &DvrPageMaker::made);

    maker.make(slow, u"text/html");
    EXPECT_TRUE(maker.busy());
    maker.make("<p>quick</p>", u"text/html");
    ASSERT_TRUE(made.wait(30000));
    maker.make(slow, u"text/html");
    maker.stop();
    EXPECT_FALSE(maker.busy());
    maker.make(QByteArray(100, 'p'), u"text/plain");
    maker.stop();
    // No parser's process is left, running or unreaped, once the event loop
    // has taken their ends.
    EXPECT_TRUE(QTest::qWaitFor(noChildLeft, 10000));
    QTest::qWait(2 * DvrPageLimits::kParseWallMs);
    ASSERT_EQ(made.count(), 1);
    const auto page = made.at(0).at(0).value<DvrPage>();
    EXPECT_TRUE(page.html);
    EXPECT_FALSE(page.cut);
    EXPECT_EQ(plainTextOf(page.text), u"quick"_s);

    // The slow page on its own shows what fits of it, cut, without waiting
    // for the parser to finish.
    maker.make(slow, u"text/html");
    ASSERT_TRUE(made.wait(30000));
    const auto cut = made.at(1).at(0).value<DvrPage>();
    EXPECT_TRUE(cut.cut);
    EXPECT_TRUE(plainTextOf(cut.text).startsWith(u"slow"_s));
    EXPECT_FALSE(maker.busy());
    EXPECT_TRUE(QTest::qWaitFor(noChildLeft, 10000));
}

// Copies that start late, each in the state a loaded machine leaves a copy
// in (runnable, waiting for the processor) or as one stuck on a lock it was
// copied with (asleep). The time goes before the parser's processor time
// is counted.
class LateCopies final : public ProcessCopies {
public:
    explicit LateCopies(bool runnable, int lateMs)
        : runnable_(runnable)
        , lateMs_(lateMs)
    {
    }
    void* mapShared(size_t size) override { return system_.mapShared(size); }
    pid_t copy() override
    {
        const pid_t pid = system_.copy();
        if (pid != 0)
            return pid;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lateMs_);
        if (!runnable_)
            std::this_thread::sleep_until(until);
        while (std::chrono::steady_clock::now() < until) {
        }
        return 0;
    }

private:
    SystemProcessCopies system_;
    bool runnable_;
    int lateMs_;
};

// A parser that has had too little of the processor by the clock's bound is
// waited for, so a loaded machine shows the page whole; one that sleeps
// still ends at that bound and the page is read as far as a shorter start
// allows (here, no start at all).
TEST(DvrPageMaker, WaitsForAParserTheMachineIsSlowToRunButNotForOneAsleep)
{
    qRegisterMetaType<DvrPage>();
    const int late = DvrPageLimits::kParseWallMs * 3 / 2;
    {
        LateCopies copies(true, late);
        DvrPageMaker maker(copies);
        QSignalSpy made(&maker, &DvrPageMaker::made);
        maker.make("<b>caf\xc3\xa9</b>", u"text/html; charset=utf-8");
        ASSERT_TRUE(made.wait(DvrPageLimits::kParseStarvedWallMs + 5000));
        const auto page = made.at(0).at(0).value<DvrPage>();
        EXPECT_TRUE(page.html);
        EXPECT_FALSE(page.cut);
        EXPECT_EQ(plainTextOf(page.text), u"caf\u00e9"_s);
    }
    {
        LateCopies copies(false, DvrPageLimits::kParseStarvedWallMs + 5000);
        DvrPageMaker maker(copies);
        QSignalSpy made(&maker, &DvrPageMaker::made);
        QElapsedTimer clock;
        clock.start();
        maker.make("<b>x</b>", u"text/html");
        ASSERT_TRUE(made.wait(DvrPageLimits::kParseStarvedWallMs));
        EXPECT_TRUE(made.at(0).at(0).value<DvrPage>().failed);
        EXPECT_LT(clock.elapsed(), DvrPageLimits::kParseStarvedWallMs);
    }
    EXPECT_TRUE(QTest::qWaitFor(noChildLeft, 10000));
}

} // namespace
} // namespace qev::test
