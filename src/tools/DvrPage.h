#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qev {

// What a DVR page may cost the text layout, which runs on the user-interface
// thread and whose time grows steeply with table nesting, with the number of
// cells and elements, with the length of a paragraph and with the number of
// script or direction runs in it. A page is read by an HTML parser that reads
// as browsers do, and written anew from the parser's tree with the few
// elements and attributes below, spelled by this program: every element
// closed, every text escaped, nothing else. The layout never sees a name or
// attribute of the page's own, and what lies beyond these bounds is cut.
struct DvrPageLimits {
    // The layout work a page may take, in units of about one character of a
    // plain paragraph. A cell, with the rows and columns it implies, costs
    // kCellCost, an element kTagCost more than its characters, a change of
    // script or direction within a paragraph kRunCost; everything inside a
    // table nested d deep costs 2^(d-1) times as much.
    static constexpr qint64 kBudget = 48 * 1024;
    static constexpr qint64 kCellCost = 128;
    static constexpr qint64 kTagCost = 24;
    static constexpr qint64 kRunCost = 32;
    // Combining marks (and invisible format characters) kept on one base
    // character; the rest are dropped. A letter under thousands of marks is
    // no text anyone writes, and shaping it again costs every repaint.
    static constexpr int kMaxMarks = 30;
    // Tables nested deeper lose their structure: their cells run on as text.
    static constexpr int kMaxTableDepth = 5;
    // Elements nested deeper lose their tags; their text stays.
    static constexpr int kMaxDepth = 32;
    // A plain text page shows no more characters than this.
    static constexpr qsizetype kMaxPlainChars = kBudget / 2;
    // Of a page, no more is read than this.
    static constexpr qsizetype kMaxSourceBytes = 256 * 1024;
    // What reading the page may take of the thread's own processor time and
    // of memory; a page that needs more is read again, a shorter start of it
    // each time, until one fits (some markup makes the parser's work grow
    // with the square of its length).
    static constexpr qint64 kParseTimeMs = 40;
    static constexpr qsizetype kParseMemory = 64 * 1024 * 1024;
};

struct DvrPage {
    QString text;
    bool html = false;
    // False when the whole page fitted.
    bool cut = false;
};

// The page as the viewer lays it out, from the body of an answer and its
// content type: HTML when the type says so, else plain text; UTF-8 when the
// type says so, else the system's code page.
DvrPage boundedPage(QByteArrayView body, QStringView contentType);
DvrPage boundedHtmlPage(QStringView html);
DvrPage boundedPlainPage(QStringView text);

} // namespace qev
