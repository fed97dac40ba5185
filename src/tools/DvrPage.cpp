#include "tools/DvrPage.h"

#include "platform/Cp1252.h"

#include <gumbo.h>

#include <QChar>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QEV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEV_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef QEV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

using namespace Qt::StringLiterals;

namespace qev {

namespace {

using L = DvrPageLimits;

// ---------------------------------------------------------------------------
// What the layout pays for text.

// Charges the text the layout gets and keeps it within the budget: the
// characters, and every change of script or direction inside a paragraph
// (each is a run of its own, and breaking a paragraph into lines costs with
// the square of its runs). Drops what no page needs and what the layout
// pays for dearly: control characters, and combining marks past kMaxMarks on
// one base character.
class LayoutBudget {
public:
    bool cut() const { return cut_; }

    bool pay(qint64 cost)
    {
        if (cut_ || spent_ + cost > L::kBudget) {
            cut_ = true;
            return false;
        }
        spent_ += cost;
        return true;
    }

    // A new paragraph: its runs start afresh.
    void newBlock()
    {
        run_ = Run::None;
        script_ = QChar::Script_Unknown;
        strong_ = Strong::None;
        rightToLeft_ = false;
        marks_ = 0;
        word_ = 0;
        runs_ = 0;
    }

    // How the text is written: as plain text, where every line is a
    // paragraph; in markup, where a line break is a blank; or in markup's
    // preformatted text, where every line is a line of its own.
    enum class Mode { Plain, Markup, Preformatted };

    // Appends `in` to `out` as the layout gets it, each character's cost
    // times `weight`; markup escapes "<", ">" and "&". False once cut.
    bool text(QStringView in, QString& out, qint64 weight, Mode mode)
    {
        const bool markup = mode != Mode::Plain;
        const qsizetype n = in.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = in[i].unicode();
            qsizetype units = 1;
            if (QChar::isHighSurrogate(c) && i + 1 < n && in[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(in[i].unicode(), in[i + 1].unicode());
                units = 2;
            }
            if (!keep(c, weight)) {
                if (cut_)
                    return false;
                i += units - 1;
                continue;
            }
            // A line of its own costs the layout as an element does.
            if (mode != Mode::Markup && (c == u'\n' || c == u'\r')) {
                newBlock();
                if (c == u'\n' && !pay(L::kTagCost * weight))
                    return false;
            }
            const QStringView written = markup && c == u'<'   ? u"&lt;"
                                        : markup && c == u'>' ? u"&gt;"
                                        : markup && c == u'&' ? u"&amp;"
                                                              : in.sliced(i, units);
            if (!pay(written.size() * weight))
                return false;
            out += written;
            i += units - 1;
        }
        return true;
    }

private:
    enum class Run { None, Script, Number };

    // Whether a line may end after `c`, as far as the length of words goes:
    // after blanks and hyphens, and between ideographs.
    static bool breaksAfter(char32_t c)
    {
        if (QChar::isSpace(c) || c == u'-' || c == 0x2010 || c == 0x200B)
            return true;
        switch (QChar::script(c)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Yi:
            return true;
        default:
            return false;
        }
    }

    enum class Strong { None, Left, Right };

    // A new run in the paragraph: the more runs a paragraph has, the more
    // each costs, since the layout works through the paragraph's runs again
    // for every line.
    bool payRun(qint64 weight)
    {
        ++runs_;
        return pay(L::kRunCost * (1 + runs_ / L::kRunsAtFirstCost) * weight);
    }

    // Whether `c` is written; pays for the run it starts.
    bool keep(char32_t c, qint64 weight)
    {
        const QChar::Category category = QChar::category(c);
        if ((category == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r') ||
            category == QChar::Other_Surrogate)
            return false;
        const bool mark = QChar::isMark(c) || category == QChar::Other_Format;
        if (mark) {
            if (++marks_ > L::kMaxMarks)
                return false;
            // Marks stacked on one letter are shaped together, at every
            // repaint.
            if (marks_ > 1 && !pay((L::kStackedMarkCost - 1) * weight))
                return false;
        } else {
            marks_ = 0;
        }
        // A word wider than the line is broken anywhere, and the layout
        // looks through the rest of the word again for every line it breaks.
        if (breaksAfter(c)) {
            word_ = 0;
        } else if (!mark && ++word_ > L::kLongWord && !pay((L::kLongWordCost - 1) * weight)) {
            return false;
        }
        const QChar::Direction direction = QChar::direction(c);
        switch (direction) {
        case QChar::DirLRE:
        case QChar::DirRLE:
        case QChar::DirLRO:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            // Each opens or closes a run of its own.
            return payRun(weight);
        default:
            break;
        }
        // Every strong character sets the direction of the text after it,
        // whatever its script: the micro sign, letterlike symbols and the
        // marks of direction turn it as letters do, and each turn is a run.
        bool turn = false;
        if (direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL) {
            const Strong strong = direction == QChar::DirL ? Strong::Left : Strong::Right;
            turn = strong_ != Strong::None && strong_ != strong;
            strong_ = strong;
            if (strong == Strong::Right)
                rightToLeft_ = true;
        }
        const QChar::Script script = QChar::script(c);
        if (script != QChar::Script_Common && script != QChar::Script_Inherited && script != QChar::Script_Unknown) {
            if (run_ == Run::Script && script == script_)
                return !turn || payRun(weight);
            const bool change = run_ != Run::None;
            run_ = Run::Script;
            script_ = script;
            return !(change || turn) || payRun(weight);
        }
        // Digits between right-to-left letters are runs of their own.
        if (rightToLeft_ && (direction == QChar::DirEN || direction == QChar::DirAN) && run_ != Run::Number) {
            run_ = Run::Number;
            return payRun(weight);
        }
        return !turn || payRun(weight);
    }

    qint64 spent_ = 0;
    bool cut_ = false;
    Run run_ = Run::None;
    QChar::Script script_ = QChar::Script_Unknown;
    Strong strong_ = Strong::None;
    bool rightToLeft_ = false;
    int marks_ = 0;
    qint64 word_ = 0;
    qint64 runs_ = 0;
};

// ---------------------------------------------------------------------------
// Reading the page.

// The parser has no way to be stopped and its work is not linear in the page,
// so it reads in a process of its own: a copy of this one, in which it runs
// alone and touches nothing but the page and one region of memory shared with
// this process. It builds its tree there, and this process writes the page
// from the tree once it has ended whole. The kernel ends it past its share of
// processor time, a timer here ends it past its time by the clock, and past
// the region's end it ends itself; then the region is simply unmapped.
class ParseRegion {
public:
    ParseRegion()
    {
        // One page past the end is never mapped in, so that no write runs on
        // past the region unnoticed.
        void* at = ::mmap(nullptr, kSize + kGuard, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
        if (at == MAP_FAILED)
            return;
        base_ = static_cast<char*>(at);
        ::mprotect(base_ + kSize, kGuard, PROT_NONE);
    }
    ~ParseRegion()
    {
        if (base_)
            ::munmap(base_, kSize + kGuard);
    }
    ParseRegion(const ParseRegion&) = delete;
    ParseRegion& operator=(const ParseRegion&) = delete;

    char* base() const { return base_; }
    static constexpr size_t kSize = size_t(L::kParseMemory);

private:
    static constexpr size_t kGuard = 64 * 1024;
    char* base_ = nullptr;
};

// How the parser's process ends when it does not end whole.
constexpr int kOutOfMemory = 3;
constexpr int kReportLost = 4;

std::atomic<qsizetype> parserFaults{0};

// Counts an end of the parser's process that is neither whole nor past its
// bounds: a fault of the parser's own.
void noteEnd(int status)
{
    const bool bounded = WIFEXITED(status) ? WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kOutOfMemory ||
                                                 WEXITSTATUS(status) == kReportLost
                                           : WIFSIGNALED(status) && (WTERMSIG(status) == SIGVTALRM ||
                                                                     WTERMSIG(status) == SIGKILL);
    if (!bounded)
        ++parserFaults;
}

// The parser's memory in its process: taken from the region front to back
// and never given back (the region goes all at once).
class ParseArena {
public:
    explicit ParseArena(char* base)
        : base_(base)
    {
    }

    static void* allocate(void* arena, size_t size)
    {
        auto* self = static_cast<ParseArena*>(arena);
        // Checked before rounding, so that no size wraps around.
        if (size > ParseRegion::kSize - self->used_)
            ::_exit(kOutOfMemory);
        const size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
        if (rounded + kRedZone > ParseRegion::kSize - self->used_)
            ::_exit(kOutOfMemory);
        char* at = self->base_ + self->used_;
        self->used_ += rounded + kRedZone;
        // Under the address sanitizer, the bytes past each piece are out of
        // bounds, so that a write past a piece is caught where it happens.
        ASAN_POISON_MEMORY_REGION(at + size, rounded + kRedZone - size);
        return at;
    }

    static void release(void*, void*) {}

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
#ifdef QEV_ADDRESS_SANITIZER
    static constexpr size_t kRedZone = 32;
#else
    static constexpr size_t kRedZone = 0;
#endif
    char* base_;
    size_t used_ = 0;
};

// The parser's process, reading the first `length` bytes of `utf8`.
class ParseProcess {
public:
    ParseProcess(const QByteArray& utf8, qsizetype length)
    {
        if (!region_.base())
            return;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            run(utf8.constData(), size_t(length), ends[1]);
        }
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            return;
        }
        pid_ = pid;
        fd_ = ends[0];
    }

    ~ParseProcess()
    {
        end();
        if (fd_ >= 0)
            ::close(fd_);
    }
    ParseProcess(const ParseProcess&) = delete;
    ParseProcess& operator=(const ParseProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Readable once the parse has ended, whole or not.
    int fd() const { return fd_; }

    // Waits, blocking, at most `ms` for the parse to end.
    bool waitFor(int ms) const
    {
        QDeadlineTimer deadline(ms);
        pollfd ready{fd_, POLLIN, 0};
        for (;;) {
            const int n = ::poll(&ready, 1, int(deadline.remainingTime()));
            if (n > 0)
                return true;
            if (n == 0 || errno != EINTR)
                return false;
        }
    }

    // The parser's tree, once the parse has ended whole; nothing when it did
    // not. The process is gone afterwards.
    const GumboOutput* output()
    {
        const GumboOutput* tree = nullptr;
        ssize_t n;
        do
            n = ::read(fd_, &tree, sizeof tree);
        while (n < 0 && errno == EINTR);
        int status = 0;
        if (!reap(0, status))
            return nullptr;
        noteEnd(status);
        return n == sizeof tree && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? tree : nullptr;
    }

    // Ends the process if it still runs.
    void end()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        if (reap(0, status))
            noteEnd(status);
    }

private:
    bool reap(int options, int& status)
    {
        if (pid_ <= 0)
            return false;
        pid_t reaped;
        do
            reaped = ::waitpid(pid_, &status, options);
        while (reaped < 0 && errno == EINTR);
        pid_ = -1;
        return reaped > 0;
    }

    // The parser's process: the parse, within its processor time and its
    // region, and the tree's place reported. Only calls that are safe in a
    // copy of a process with threads are made here: no heap, no locks.
    [[noreturn]] void run(const char* text, size_t size, int report)
    {
        // The kernel ends the process once the parser has had its share of
        // processor time.
        struct sigaction fatal {};
        fatal.sa_handler = SIG_DFL;
        ::sigaction(SIGVTALRM, &fatal, nullptr);
        sigset_t timer;
        sigemptyset(&timer);
        sigaddset(&timer, SIGVTALRM);
        ::sigprocmask(SIG_UNBLOCK, &timer, nullptr);
        const itimerval limit{{0, 0}, {L::kParseTimeMs / 1000, (L::kParseTimeMs % 1000) * 1000}};
        ::setitimer(ITIMER_VIRTUAL, &limit, nullptr);

        ParseArena arena(region_.base());
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParseArena::allocate;
        options.deallocator = &ParseArena::release;
        options.userdata = &arena;
        options.max_errors = 0;
        const GumboOutput* tree = gumbo_parse_with_options(&options, text, size);
        ssize_t n;
        do
            n = ::write(report, &tree, sizeof tree);
        while (n < 0 && errno == EINTR);
        ::_exit(n == sizeof tree ? 0 : kReportLost);
    }

    ParseRegion region_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

// ---------------------------------------------------------------------------
// Writing what the layout gets.

const GumboVector& childrenOf(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

bool isElement(const GumboNode* node, GumboTag tag)
{
    return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

QString attributeOf(const GumboNode* node, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

// The element this program writes for an HTML element of the page; none for
// one that only gives its text.
QStringView writtenName(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P:
        return u"p";
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_CAPTION:
        return u"div";
    case GUMBO_TAG_H1:
        return u"h1";
    case GUMBO_TAG_H2:
        return u"h2";
    case GUMBO_TAG_H3:
        return u"h3";
    case GUMBO_TAG_H4:
        return u"h4";
    case GUMBO_TAG_H5:
        return u"h5";
    case GUMBO_TAG_H6:
        return u"h6";
    case GUMBO_TAG_UL:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_MENU:
        return u"ul";
    case GUMBO_TAG_OL:
        return u"ol";
    case GUMBO_TAG_LI:
        return u"li";
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
        return u"pre";
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        return u"b";
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_DFN:
        return u"i";
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
        return u"u";
    default:
        return {};
    }
}

bool isBlock(QStringView name)
{
    return name != u"b" && name != u"i" && name != u"u";
}

// Elements whose content is never shown: scripts and style sheets are neither
// run nor applied, and the rest hold markup as text or for another browser.
bool isHidden(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_COLGROUP:
        return true;
    default:
        return false;
    }
}

// "left", "center" or "right", as the page says it; else nothing.
QString alignmentOf(const GumboNode* node)
{
    const QString align = attributeOf(node, "align").trimmed().toLower();
    if (align == u"left"_s || align == u"center"_s || align == u"right"_s)
        return align;
    if (align == u"middle"_s)
        return u"center"_s;
    return {};
}

// A cell's span as browsers read it: the digits at its start, 1 without.
qint64 spanOf(const GumboNode* cell, const char* name)
{
    const QString value = attributeOf(cell, name).trimmed();
    qint64 span = 0;
    qsizetype digits = 0;
    for (const QChar c : value) {
        if (c < u'0' || c > u'9')
            break;
        span = std::min<qint64>(span * 10 + (c.unicode() - u'0'), 1'000'000);
        ++digits;
    }
    return digits == 0 || span < 1 ? 1 : std::min<qint64>(span, 1000);
}

// The shape of a table as the layout will build it: every row as wide as the
// widest, and as many rows as any cell spans into.
struct Table {
    qint64 rows = 0;
    qint64 rowsSpanned = 0;
    qint64 columns = 0;
    qint64 paidCells = 0;
    QString attributes;
    bool written = false; // its start tag is written with its first row
};

enum class Role { Flow, Table, Row, Cell, LooseTable, LooseRow };

struct Frame {
    const GumboNode* node = nullptr;
    Role role = Role::Flow;
    // What is walked: the node's children, or the rows or cells it holds.
    std::vector<const GumboNode*> children;
    size_t next = 0;
    // The end tag written when the frame ends, if any.
    QStringView end;
    bool block = false;
};

// Walks the parser's tree front to back, without recursion (a page may nest
// as deep as it likes), and writes what the layout gets.
class PageWriter {
public:
    DvrPage run(const GumboOutput& output)
    {
        out_ += u"<html><head>"_s;
        title(output.root);
        out_ += u"</head><body>"_s;
        walk(output.root);
        for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame)
            out_ += frame->end;
        frames_.clear();
        out_ += u"</body></html>"_s;
        return {out_, true, budget_.cut()};
    }

private:
    // Everything inside a table costs more the deeper the table lies.
    qint64 weight() const { return tables_.empty() ? 1 : qint64(1) << (tables_.size() - 1); }

    // The page's title, when its head has one.
    void title(const GumboNode* root)
    {
        for (const GumboNode* head : children(root)) {
            if (!isElement(head, GUMBO_TAG_HEAD))
                continue;
            for (const GumboNode* child : children(head)) {
                if (!isElement(child, GUMBO_TAG_TITLE))
                    continue;
                QString text;
                for (const GumboNode* part : children(child))
                    if (part->type == GUMBO_NODE_TEXT || part->type == GUMBO_NODE_WHITESPACE)
                        text += QString::fromUtf8(part->v.text.text);
                out_ += u"<title>"_s;
                budget_.text(text, out_, 1, LayoutBudget::Mode::Markup);
                out_ += u"</title>"_s;
                budget_.newBlock();
                return;
            }
        }
    }

    static std::vector<const GumboNode*> children(const GumboNode* node)
    {
        const GumboVector& list = childrenOf(node);
        std::vector<const GumboNode*> nodes(list.length);
        for (unsigned k = 0; k < list.length; ++k)
            nodes[k] = static_cast<const GumboNode*>(list.data[k]);
        return nodes;
    }

    // Written elements still open.
    int depth() const { return openElements_; }

    // Writes a start tag that stays open until its frame ends; it pays for
    // its end tag too.
    bool writeStart(QStringView name, const QString& attributes, bool block)
    {
        const QString tag = u"<"_s + name.toString() + attributes + u'>';
        if (!budget_.pay((L::kTagCost + tag.size() + name.size() + 3) * weight()))
            return false;
        if (block)
            budget_.newBlock();
        out_ += tag;
        return true;
    }

    bool writeEmpty(QStringView tag)
    {
        if (!budget_.pay((L::kTagCost + tag.size()) * weight()))
            return false;
        budget_.newBlock();
        out_ += tag;
        return true;
    }

    void push(Frame frame)
    {
        if (!frame.end.isEmpty())
            ++openElements_;
        frames_.push_back(std::move(frame));
    }

    void pop()
    {
        Frame& frame = frames_.back();
        if (!frame.end.isEmpty()) {
            out_ += frame.end;
            --openElements_;
            if (frame.end == u"</pre>")
                --preformatted_;
            if (frame.block)
                budget_.newBlock();
        }
        if (frame.role == Role::Table)
            tables_.pop_back();
        if (frame.role == Role::LooseTable)
            --looseTables_;
        frames_.pop_back();
    }

    void walk(const GumboNode* root)
    {
        push({root, Role::Flow, children(root), 0, {}, false});
        while (!frames_.empty() && !budget_.cut()) {
            Frame& top = frames_.back();
            if (top.next == top.children.size()) {
                pop();
                continue;
            }
            const GumboNode* node = top.children[top.next++];
            switch (top.role) {
            case Role::Table:
                row(node);
                break;
            case Role::Row:
                cell(node);
                break;
            case Role::LooseTable:
                // Rows of a table too deep to lay out run on as text, a row
                // to a line.
                if (writeEmpty(u"<br>"))
                    push({node, Role::LooseRow, cellsOf(node), 0, {}, false});
                break;
            case Role::LooseRow:
                if (budget_.text(u" ", out_, weight(), LayoutBudget::Mode::Markup))
                    push({node, Role::Flow, children(node), 0, {}, false});
                break;
            case Role::Flow:
            case Role::Cell:
                flow(node);
                break;
            }
        }
    }

    void flow(const GumboNode* node)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            budget_.text(QString::fromUtf8(node->v.text.text), out_, weight(),
                         preformatted_ > 0 ? LayoutBudget::Mode::Preformatted : LayoutBudget::Mode::Markup);
            return;
        case GUMBO_NODE_ELEMENT:
            break;
        default:
            return;
        }
        const GumboElement& element = node->v.element;
        if (isHidden(element.tag))
            return;
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
            push({node, Role::Flow, children(node), 0, {}, false});
            return;
        }
        switch (element.tag) {
        case GUMBO_TAG_TABLE:
            table(node);
            return;
        case GUMBO_TAG_BR:
            writeEmpty(u"<br>");
            return;
        case GUMBO_TAG_HR:
            writeEmpty(u"<hr>");
            return;
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_IMAGE:
            // No picture is fetched: a picture is its alternative text, and
            // so takes no room of its own, floating or not.
            budget_.text(attributeOf(node, "alt"), out_, weight(), LayoutBudget::Mode::Markup);
            return;
        default:
            break;
        }
        const QStringView name = writtenName(element.tag);
        if (name.isEmpty() || depth() >= L::kMaxDepth) {
            push({node, Role::Flow, children(node), 0, {}, false});
            return;
        }
        const bool block = isBlock(name);
        QString attributes;
        if (block && name != u"ul" && name != u"ol" && name != u"li" && name != u"pre") {
            if (const QString align = alignmentOf(node); !align.isEmpty())
                attributes = u" align=\""_s + align + u'"';
        }
        if (!writeStart(name, attributes, block))
            return;
        if (name == u"pre")
            ++preformatted_;
        push({node, Role::Flow, children(node), 0, endTagOf(name), block});
    }

    static QStringView endTagOf(QStringView name)
    {
        static const QString ends[] = {u"</p>"_s,  u"</div>"_s, u"</h1>"_s, u"</h2>"_s, u"</h3>"_s,
                                       u"</h4>"_s, u"</h5>"_s,  u"</h6>"_s, u"</ul>"_s, u"</ol>"_s,
                                       u"</li>"_s, u"</pre>"_s, u"</b>"_s,  u"</i>"_s,  u"</u>"_s,
                                       u"</table>"_s, u"</tr>"_s, u"</td>"_s, u"</th>"_s};
        for (const QString& end : ends)
            if (QStringView(end).sliced(2, end.size() - 3) == name)
                return end;
        return {};
    }

    void table(const GumboNode* node)
    {
        // Captions go before the table; rows, in order, are all the table
        // holds.
        std::vector<const GumboNode*> captions;
        std::vector<const GumboNode*> rows;
        for (const GumboNode* child : children(node)) {
            if (isElement(child, GUMBO_TAG_CAPTION)) {
                captions.push_back(child);
            } else if (isElement(child, GUMBO_TAG_TR)) {
                rows.push_back(child);
            } else if (isElement(child, GUMBO_TAG_TBODY) || isElement(child, GUMBO_TAG_THEAD) ||
                       isElement(child, GUMBO_TAG_TFOOT)) {
                for (const GumboNode* row : children(child))
                    if (isElement(row, GUMBO_TAG_TR))
                        rows.push_back(row);
            }
        }
        if (looseTables_ > 0 || tables_.size() >= size_t(L::kMaxTableDepth) || depth() + 3 > L::kMaxDepth) {
            ++looseTables_;
            push({node, Role::LooseTable, std::move(rows), 0, {}, false});
        } else {
            QString attributes;
            const GumboAttribute* border = gumbo_get_attribute(&node->v.element.attributes, "border");
            if (border && QString::fromUtf8(border->value).trimmed() != u"0"_s)
                attributes = u" border=\"1\""_s;
            tables_.push_back({});
            tables_.back().attributes = attributes;
            push({node, Role::Table, std::move(rows), 0, {}, true});
        }
        if (!captions.empty())
            push({node, Role::Flow, std::move(captions), 0, {}, false});
    }

    bool payCells(Table& table)
    {
        const qint64 cells = std::max(table.rows, table.rowsSpanned) * std::max<qint64>(table.columns, 1);
        if (!budget_.pay((cells - table.paidCells) * L::kCellCost * weight()))
            return false;
        table.paidCells = cells;
        return true;
    }

    static std::vector<const GumboNode*> cellsOf(const GumboNode* row)
    {
        std::vector<const GumboNode*> cells;
        for (const GumboNode* child : children(row))
            if (isElement(child, GUMBO_TAG_TD) || isElement(child, GUMBO_TAG_TH))
                cells.push_back(child);
        return cells;
    }

    // A row is paid for whole, with the columns and rows its cells span,
    // before anything of it is written.
    void row(const GumboNode* node)
    {
        std::vector<const GumboNode*> cells = cellsOf(node);
        if (cells.empty())
            return;
        Frame& tableFrame = frames_.back();
        Table& table = tables_.back();
        ++table.rows;
        qint64 columns = 0;
        for (const GumboNode* cell : cells) {
            columns += spanOf(cell, "colspan");
            table.rowsSpanned = std::max(table.rowsSpanned, table.rows - 1 + spanOf(cell, "rowspan"));
        }
        table.columns = std::max(table.columns, columns);
        if (!payCells(table))
            return;
        if (!table.written) {
            if (!writeStart(u"table", table.attributes, true))
                return;
            table.written = true;
            tableFrame.end = u"</table>";
            ++openElements_;
        }
        if (!writeStart(u"tr", {}, true))
            return;
        push({node, Role::Row, std::move(cells), 0, u"</tr>", true});
    }

    void cell(const GumboNode* node)
    {
        const qint64 columnSpan = spanOf(node, "colspan");
        const qint64 rowSpan = spanOf(node, "rowspan");
        QString attributes;
        if (columnSpan > 1)
            attributes += u" colspan=\"%1\""_s.arg(columnSpan);
        if (rowSpan > 1)
            attributes += u" rowspan=\"%1\""_s.arg(rowSpan);
        if (const QString align = alignmentOf(node); !align.isEmpty())
            attributes += u" align=\""_s + align + u'"';
        const bool header = isElement(node, GUMBO_TAG_TH);
        if (!writeStart(header ? u"th" : u"td", attributes, true))
            return;
        push({node, Role::Cell, children(node), 0, header ? u"</th>" : u"</td>", true});
    }

    LayoutBudget budget_;
    QString out_;
    std::vector<Frame> frames_;
    std::vector<Table> tables_;
    int openElements_ = 0;
    int looseTables_ = 0;
    // Preformatted elements open.
    int preformatted_ = 0;
};

// The length of the longest start of `utf8` no longer than `length` that
// ends between two characters.
qsizetype characterBoundary(const QByteArray& utf8, qsizetype length)
{
    while (length > 0 && length < utf8.size() && (uchar(utf8[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

// What the layout gets of a page the parser has read; `shortened` when it
// read only a start of it.
DvrPage writtenPage(const GumboOutput& tree, bool shortened)
{
    DvrPage page = PageWriter().run(tree);
    page.cut = page.cut || shortened;
    return page;
}

// After a reading that did not fit, the shorter start of the page read next;
// nothing when too little is left to be worth it.
std::optional<qsizetype> shorterStart(const QByteArray& utf8, qsizetype length)
{
    if (length < 64)
        return std::nullopt;
    return characterBoundary(utf8, length / 8);
}

DvrPage nothingShown()
{
    return {u"<html><body></body></html>"_s, true, true};
}

// ---------------------------------------------------------------------------
// The character set.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The character set a label names, by the labels browsers know; nothing for
// a label of a set this viewer cannot read.
std::optional<DvrCharset> charsetNamed(QByteArrayView label)
{
    const QByteArray name = label.trimmed().toByteArray().toLower();
    static const char* const utf8[] = {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                                       "utf-8", "utf8", "x-unicode20utf8"};
    static const char* const utf16le[] = {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode",
                                          "unicodefeff", "utf-16", "utf-16le"};
    static const char* const utf16be[] = {"unicodefffe", "utf-16be"};
    static const char* const codePage[] = {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1",
                                           "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591",
                                           "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii",
                                           "windows-1252", "x-cp1252", "x-user-defined"};
    const auto named = [&name](const auto& labels) {
        return std::any_of(std::begin(labels), std::end(labels), [&name](const char* l) { return name == l; });
    };
    if (named(utf8))
        return DvrCharset::Utf8;
    if (named(utf16le))
        return DvrCharset::Utf16LE;
    if (named(utf16be))
        return DvrCharset::Utf16BE;
    if (named(codePage))
        return DvrCharset::CodePage;
    return std::nullopt;
}

// The charset parameter of a content type, quoted or not, in any case.
QByteArray charsetParameter(QByteArrayView type)
{
    qsizetype at = type.indexOf(';');
    while (at >= 0 && at < type.size()) {
        ++at;
        const qsizetype nameEnd = [&] {
            qsizetype end = at;
            while (end < type.size() && type[end] != ';' && type[end] != '=')
                ++end;
            return end;
        }();
        const QByteArray name = type.sliced(at, nameEnd - at).trimmed().toByteArray().toLower();
        at = nameEnd;
        if (at == type.size() || type[at] == ';')
            continue;
        ++at; // "="
        QByteArray value;
        if (at < type.size() && type[at] == '"') {
            for (++at; at < type.size() && type[at] != '"'; ++at) {
                if (type[at] == '\\' && at + 1 < type.size())
                    ++at;
                value += type[at];
            }
            while (at < type.size() && type[at] != ';')
                ++at;
        } else {
            const qsizetype end = type.indexOf(';', at);
            value = type.sliced(at, (end < 0 ? type.size() : end) - at).trimmed().toByteArray();
            at = end;
        }
        if (name == "charset")
            return value;
    }
    return {};
}

// The label after "charset" in a <meta>'s content, as browsers find it.
QByteArray charsetInContent(QByteArrayView content)
{
    const QByteArray lower = content.toByteArray().toLower();
    for (qsizetype at = 0; (at = lower.indexOf("charset", at)) >= 0;) {
        at += 7;
        while (at < lower.size() && isSpace(lower[at]))
            ++at;
        if (at == lower.size() || lower[at] != '=')
            continue;
        ++at;
        while (at < lower.size() && isSpace(lower[at]))
            ++at;
        if (at == lower.size())
            return {};
        if (lower[at] == '"' || lower[at] == '\'') {
            const qsizetype end = lower.indexOf(lower[at], at + 1);
            return end < 0 ? QByteArray() : content.sliced(at + 1, end - at - 1).toByteArray();
        }
        qsizetype end = at;
        while (end < lower.size() && !isSpace(lower[end]) && lower[end] != ';')
            ++end;
        return content.sliced(at, end - at).toByteArray();
    }
    return {};
}

// Reads one attribute of a tag at `at`, as browsers do when they look for a
// page's character set before parsing it; false at the tag's end.
bool nextAttribute(QByteArrayView page, qsizetype& at, QByteArray& name, QByteArray& value)
{
    name.clear();
    value.clear();
    while (at < page.size() && (isSpace(page[at]) || page[at] == '/'))
        ++at;
    if (at >= page.size() || page[at] == '>')
        return false;
    for (; at < page.size(); ++at) {
        const char c = page[at];
        if ((c == '=' && !name.isEmpty()) || isSpace(c) || c == '/' || c == '>')
            break;
        name += char(QChar::toLower(uchar(c)));
    }
    while (at < page.size() && isSpace(page[at]))
        ++at;
    if (at >= page.size() || page[at] != '=')
        return true;
    ++at;
    while (at < page.size() && isSpace(page[at]))
        ++at;
    if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
        const char quote = page[at];
        for (++at; at < page.size() && page[at] != quote; ++at)
            value += page[at];
        ++at;
        return true;
    }
    for (; at < page.size() && !isSpace(page[at]) && page[at] != '>'; ++at)
        value += page[at];
    return true;
}

// The character set a <meta> in the page's first bytes names.
std::optional<DvrCharset> charsetOfMeta(QByteArrayView start)
{
    const auto startsWith = [&start](qsizetype at, QByteArrayView what) {
        return start.size() - at >= what.size() &&
               start.sliced(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
    };
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    qsizetype at = 0;
    QByteArray name;
    QByteArray value;
    while (at < start.size()) {
        if (startsWith(at, "<!--")) {
            const qsizetype end = start.indexOf("-->", at + 2);
            if (end < 0)
                break;
            at = end + 3;
        } else if (startsWith(at, "<meta") && at + 5 < start.size() &&
                   (isSpace(start[at + 5]) || start[at + 5] == '/')) {
            at += 5;
            QByteArray charset;
            QByteArray content;
            bool contentType = false;
            while (nextAttribute(start, at, name, value)) {
                if (name == "charset" && charset.isEmpty())
                    charset = value.isEmpty() ? QByteArray(" ") : value;
                else if (name == "content")
                    content = value;
                else if (name == "http-equiv")
                    contentType = value.trimmed().toLower() == "content-type";
            }
            if (charset.isEmpty() && contentType)
                charset = charsetInContent(content);
            if (const std::optional<DvrCharset> named = charsetNamed(charset)) {
                // A page that names UTF-16 in itself is not in it: its first
                // bytes could not be read as they were.
                return *named == DvrCharset::Utf16LE || *named == DvrCharset::Utf16BE ? DvrCharset::Utf8 : *named;
            }
        } else if (start[at] == '<' && at + 1 < start.size() &&
                   (isLetter(start[at + 1]) || (start[at + 1] == '/' && at + 2 < start.size() && isLetter(start[at + 2])))) {
            while (at < start.size() && !isSpace(start[at]) && start[at] != '>')
                ++at;
            while (nextAttribute(start, at, name, value)) {
            }
            ++at;
        } else if (startsWith(at, "<!") || startsWith(at, "</") || startsWith(at, "<?")) {
            const qsizetype end = start.indexOf('>', at);
            if (end < 0)
                break;
            at = end + 1;
        } else {
            ++at;
        }
    }
    return std::nullopt;
}

bool isHtmlType(QStringView contentType)
{
    const qsizetype end = contentType.indexOf(u';');
    return contentType.first(end < 0 ? contentType.size() : end).trimmed().compare(u"text/html", Qt::CaseInsensitive) ==
           0;
}

// A page's text as the bounds can use it.
struct Source {
    QString text;
    bool html = false;
    bool cut = false;
};

Source sourceOf(QByteArrayView body, QStringView contentType)
{
    Source source;
    source.html = isHtmlType(contentType);
    const DvrCharset charset = charsetOf(body, contentType);
    // Decoding is work too: only what the bounds can use is decoded.
    const qsizetype usable = source.html                      ? L::kMaxSourceBytes
                             : charset == DvrCharset::Utf8     ? L::kMaxPlainChars * 4
                             : charset == DvrCharset::CodePage ? L::kMaxPlainChars
                                                               : L::kMaxPlainChars * 2 + 2;
    const QByteArrayView bytes = body.first(std::min(body.size(), usable));
    switch (charset) {
    case DvrCharset::CodePage:
        source.text = cp1252::decode(bytes);
        break;
    case DvrCharset::Utf8:
        source.text = QStringDecoder(QStringConverter::Utf8).decode(bytes);
        break;
    case DvrCharset::Utf16LE:
        source.text = QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
        break;
    case DvrCharset::Utf16BE:
        source.text = QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
        break;
    }
    source.cut = bytes.size() < body.size();
    return source;
}

} // namespace

qsizetype dvrParserFaults()
{
    return parserFaults;
}

DvrCharset charsetOf(QByteArrayView body, QStringView contentType)
{
    // A byte order mark says it first, as in browsers.
    if (body.startsWith("\xEF\xBB\xBF"))
        return DvrCharset::Utf8;
    if (body.startsWith("\xFF\xFE"))
        return DvrCharset::Utf16LE;
    if (body.startsWith("\xFE\xFF"))
        return DvrCharset::Utf16BE;
    if (const std::optional<DvrCharset> named = charsetNamed(charsetParameter(contentType.toLatin1())))
        return *named;
    if (isHtmlType(contentType)) {
        if (const std::optional<DvrCharset> named =
                charsetOfMeta(body.first(std::min(body.size(), L::kCharsetScanBytes))))
            return *named;
    }
    return DvrCharset::CodePage;
}

DvrPage boundedHtmlPage(QStringView html)
{
    const QByteArray utf8 = html.toUtf8();
    for (std::optional<qsizetype> length = utf8.size(); length; length = shorterStart(utf8, *length)) {
        ParseProcess parse(utf8, *length);
        if (!parse.started() || !parse.waitFor(L::kParseWallMs))
            continue;
        if (const GumboOutput* tree = parse.output())
            return writtenPage(*tree, *length < utf8.size());
    }
    return nothingShown();
}

DvrPage boundedPlainPage(QStringView text)
{
    LayoutBudget budget;
    DvrPage page;
    const QStringView shown = text.first(std::min(text.size(), L::kMaxPlainChars));
    page.cut = !budget.text(shown, page.text, 1, LayoutBudget::Mode::Plain) || shown.size() < text.size();
    return page;
}

DvrPage boundedPage(QByteArrayView body, QStringView contentType)
{
    const Source source = sourceOf(body, contentType);
    DvrPage page = source.html ? boundedHtmlPage(source.text) : boundedPlainPage(source.text);
    page.html = source.html;
    page.cut = page.cut || source.cut;
    return page;
}

// ---------------------------------------------------------------------------
// Making pages while the event loop turns.

struct DvrPageMaker::Reading {
    QByteArray utf8;
    qsizetype length = 0;
    bool cut = false;
    std::unique_ptr<ParseProcess> process;
    QPointer<QSocketNotifier> ended;
};

DvrPageMaker::DvrPageMaker(QObject* parent)
    : QObject(parent)
{
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] { attemptEnded(true); });
}

DvrPageMaker::~DvrPageMaker()
{
    stop();
}

bool DvrPageMaker::busy() const
{
    return reading_ != nullptr;
}

void DvrPageMaker::stop()
{
    ++generation_;
    limit_.stop();
    if (reading_ && reading_->ended) {
        reading_->ended->setEnabled(false);
        reading_->ended->deleteLater();
    }
    reading_.reset();
}

void DvrPageMaker::make(QByteArrayView body, QStringView contentType)
{
    stop();
    const Source source = sourceOf(body, contentType);
    reading_ = std::make_unique<Reading>();
    if (!source.html) {
        // Plain text needs no parser; it is reported from the event loop all
        // the same.
        DvrPage page = boundedPlainPage(source.text);
        page.cut = page.cut || source.cut;
        QMetaObject::invokeMethod(
            this, [this, page, generation = generation_] {
                if (generation == generation_)
                    finish(page);
            },
            Qt::QueuedConnection);
        return;
    }
    reading_->utf8 = source.text.toUtf8();
    reading_->length = reading_->utf8.size();
    reading_->cut = source.cut;
    attempt();
}

void DvrPageMaker::attempt()
{
    Reading& reading = *reading_;
    reading.process = std::make_unique<ParseProcess>(reading.utf8, reading.length);
    if (!reading.process->started()) {
        attemptEnded(false);
        return;
    }
    reading.ended = new QSocketNotifier(reading.process->fd(), QSocketNotifier::Read, this);
    connect(reading.ended, &QSocketNotifier::activated, this, [this] { attemptEnded(false); });
    limit_.start(L::kParseWallMs);
}

void DvrPageMaker::attemptEnded(bool timedOut)
{
    limit_.stop();
    Reading& reading = *reading_;
    if (reading.ended) {
        reading.ended->setEnabled(false);
        reading.ended->deleteLater();
    }
    if (!timedOut && reading.process->started()) {
        if (const GumboOutput* tree = reading.process->output()) {
            DvrPage page = writtenPage(*tree, reading.length < reading.utf8.size());
            page.html = true;
            page.cut = page.cut || reading.cut;
            finish(page);
            return;
        }
    }
    // Ended past its bounds (the process is ended with its reading): a
    // shorter start is read next.
    reading.process.reset();
    const std::optional<qsizetype> shorter = shorterStart(reading.utf8, reading.length);
    if (!shorter) {
        finish(nothingShown());
        return;
    }
    reading.length = *shorter;
    attempt();
}

void DvrPageMaker::finish(const DvrPage& page)
{
    stop();
    Q_EMIT made(page);
}

} // namespace qev
