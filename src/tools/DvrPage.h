#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>

#include <memory>
#include <vector>

namespace qev {

class ProcessCopies;
namespace dvr {
class ParseProcess;
}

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
    // kCellCost, an element or a line of plain or preformatted text kTagCost
    // more than its characters, a change of script or direction within a
    // paragraph kRunCost (any strong character turns the direction: a letter,
    // the micro sign, a mark of direction); everything inside a table nested
    // d deep costs 2^(d-1) times as much.
    static constexpr qint64 kBudget = 48 * 1024;
    static constexpr qint64 kCellCost = 128;
    static constexpr qint64 kTagCost = 24;
    static constexpr qint64 kRunCost = 32;
    // Past every kRunsAtFirstCost runs in a paragraph, a run costs kRunCost
    // once more.
    static constexpr qint64 kRunsAtFirstCost = 64;
    // A combining mark past the first on one character costs this.
    static constexpr qint64 kStackedMarkCost = 8;
    // A word longer than kLongWord characters costs kLongWordCost for every
    // character past them: the layout breaks it anywhere, looking through
    // the rest of it for every line.
    static constexpr qint64 kLongWord = 64;
    static constexpr qint64 kLongWordCost = 32;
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
    // What reading the page may take of processor time, of time by the clock
    // and of memory. The parser reads in a process of its own, which is
    // ended when it goes past any of them; a page that needs more is read
    // again, a shorter start of it each time, until one fits (some markup
    // makes the parser's work grow with the square of its length).
    static constexpr int kParseTimeMs = 40;
    static constexpr int kParseWallMs = 1000;
    // A parser still within its processor time that waits for the processor
    // (a loaded machine) gets more time by the clock, up to this.
    static constexpr int kParseStarvedWallMs = 15000;
    static constexpr qsizetype kParseMemory = 64 * 1024 * 1024;
    // Of a page, the start read for a <meta> naming its character set.
    static constexpr qsizetype kCharsetScanBytes = 1024;
};

struct DvrPage {
    QString text;
    bool html = false;
    // False when the whole page fitted.
    bool cut = false;
    // The page could not be read at all: the system refused the parser its
    // process or its memory, not even the page's first bytes fitted the
    // parser's bounds, or a body of no type is binary data. Nothing of it is
    // shown.
    bool failed = false;
};

// Makes the page the viewer lays out, from the body of an answer and its
// content type (of two joined by ", ", the first), as browsers read it,
// without holding up the thread that asks: the parser runs in a process of
// its own (a copy of this one, from `copies`) while the event loop turns,
// and `made` is reported from it; the process's end is taken from the event
// loop too, without waiting for it. A page that takes the parser more than
// its bounds is read again, a shorter start of it each time, until one fits.
class DvrPageMaker : public QObject {
    Q_OBJECT
public:
    explicit DvrPageMaker(ProcessCopies& copies, QObject* parent = nullptr);
    ~DvrPageMaker() override;

    // Starts making the page of an answer; a page still being made is
    // dropped.
    void make(QByteArrayView body, QStringView contentType);
    // Drops the page being made, if any: its parser is ended and nothing of
    // it is reported.
    void stop();
    bool busy() const;

Q_SIGNALS:
    void made(const qev::DvrPage& page);

private:
    struct Reading;
    struct Ending;
    void attempt();
    void attemptEnded(bool timedOut);
    void timeRanOut();
    void finish(const DvrPage& page);
    // Reports a page from the event loop, unless another is asked for
    // meanwhile.
    void report(const DvrPage& page);
    // Ends a process whose page is no longer wanted, and takes its end once
    // it has gone.
    void letGo(std::unique_ptr<dvr::ParseProcess> process);

    ProcessCopies& copies_;
    std::unique_ptr<Reading> reading_;
    std::vector<std::unique_ptr<Ending>> ending_;
    QTimer limit_;
    // Counts the pages asked for, so that one dropped is not reported.
    quint64 generation_ = 0;
};

} // namespace qev
