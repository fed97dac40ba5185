#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qev {

// What a DVR page may cost the text layout, which runs on the user-interface
// thread and whose time grows steeply with table nesting, with the number of
// cells and elements and with the length of a paragraph. A page is rewritten
// into markup whose structure is plain to the layout (every element closed,
// every text and attribute escaped, no scripts, style sheets or comments) and
// kept within these bounds; what lies beyond them is cut.
struct DvrPageLimits {
    // The layout work a page may take, in units of about one character of a
    // plain paragraph. A cell, with the rows and columns it implies, costs
    // kCellCost, an element kTagCost more than its characters; everything
    // inside a table nested d deep costs 2^(d-1) times as much.
    static constexpr qint64 kBudget = 48 * 1024;
    static constexpr qint64 kCellCost = 128;
    static constexpr qint64 kTagCost = 24;
    // Tables nested deeper lose their structure: their cells run on as text.
    static constexpr int kMaxTableDepth = 5;
    // Elements nested deeper lose their tags; their text stays.
    static constexpr int kMaxDepth = 32;
    // A plain text page shows no more characters than this.
    static constexpr qsizetype kMaxPlainChars = kBudget / 2;
    // Of a page, no more is read than this.
    static constexpr qsizetype kMaxSourceBytes = 256 * 1024;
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
