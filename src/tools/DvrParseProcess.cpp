#include "tools/DvrParseProcess.h"

#include "platform/ProcessCopies.h"
#include "tools/DvrPageXml.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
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

namespace qev {

namespace dvr {

namespace {

using L = DvrPageLimits;

// How the parser's process ends when it does not end whole.
constexpr int kOutOfMemory = 3;
constexpr int kReportLost = 4;

std::atomic<qsizetype> parserFaults{0};

// What the parser's process reports, in one write to its pipe.
struct Report {
    const GumboOutput* tree;
    int document;
    int cut;
};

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


// Whether `size` bytes at `at`, aligned for `align`, lie within [begin, end).
bool within(const char* begin, const char* end, const void* at, size_t size, size_t align)
{
    const auto first = reinterpret_cast<uintptr_t>(begin);
    const auto last = reinterpret_cast<uintptr_t>(end);
    const auto p = reinterpret_cast<uintptr_t>(at);
    return p >= first && p <= last && size <= last - p && p % align == 0;
}

template <typename T>
bool holds(const char* begin, const char* end, const T* at)
{
    return within(begin, end, at, sizeof(T), alignof(T));
}

// A text that starts and ends within [begin, end).
bool textWithin(const char* begin, const char* end, const char* text)
{
    return within(begin, end, text, 1, 1) && std::memchr(text, 0, size_t(end - text)) != nullptr;
}

// The value an enumeration field holds, whatever it holds: a parse gone
// wrong may have left one no enumerator names.
template <typename Enum>
unsigned valueOf(const Enum& field)
{
    static_assert(sizeof(Enum) == sizeof(unsigned));
    unsigned value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// A vector whose pieces lie within [begin, end); an empty one may have none.
bool vectorWithin(const char* begin, const char* end, const GumboVector& vector)
{
    if (vector.length == 0)
        return true;
    return within(begin, end, vector.data, size_t(vector.length) * sizeof(void*), alignof(void*));
}

} // namespace

bool isTreeWithin(const char* begin, const char* end, const GumboOutput* tree)
{
    if (!holds(begin, end, tree) || !holds(begin, end, tree->document) || !holds(begin, end, tree->root))
        return false;
    const GumboNode* document = tree->document;
    if (valueOf(document->type) != GUMBO_NODE_DOCUMENT || document->parent != nullptr)
        return false;
    // The root is one of the document's children, so the walk below meets it.
    const GumboNode* root = tree->root;
    const GumboVector& top = document->v.document.children;
    if (root->parent != document || !vectorWithin(begin, end, top) || root->index_within_parent >= top.length ||
        top.data[root->index_within_parent] != root)
        return false;
    std::vector<const GumboNode*> open{document};
    while (!open.empty()) {
        const GumboNode* node = open.back();
        open.pop_back();
        const GumboVector* children = nullptr;
        switch (valueOf(node->type)) {
        case GUMBO_NODE_DOCUMENT:
            if (node != document)
                return false;
            children = &node->v.document.children;
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = node->v.element;
            if (valueOf(element.tag) > GUMBO_TAG_LAST || valueOf(element.tag_namespace) > GUMBO_NAMESPACE_MATHML ||
                !vectorWithin(begin, end, element.attributes))
                return false;
            for (unsigned k = 0; k < element.attributes.length; ++k) {
                const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[k]);
                if (!holds(begin, end, attribute) || !textWithin(begin, end, attribute->name) ||
                    !textWithin(begin, end, attribute->value))
                    return false;
            }
            children = &element.children;
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_WHITESPACE:
            if (!textWithin(begin, end, node->v.text.text))
                return false;
            continue;
        default:
            return false;
        }
        if (!vectorWithin(begin, end, *children))
            return false;
        for (unsigned k = 0; k < children->length; ++k) {
            const auto* child = static_cast<const GumboNode*>(children->data[k]);
            // A child that names this node and this place is met only here.
            if (!holds(begin, end, child) || child->parent != node || child->index_within_parent != k)
                return false;
            open.push_back(child);
        }
    }
    return true;
}

ParseRegion::ParseRegion(ProcessCopies& copies)
{
    // One page past the end is never mapped in, so that no write runs on
    // past the region unnoticed.
    void* at = copies.mapShared(kSize + kGuard);
    if (!at)
        return;
    base_ = static_cast<char*>(at);
    ::mprotect(base_ + kSize, kGuard, PROT_NONE);
}

ParseRegion::~ParseRegion()
{
    if (base_)
        ::munmap(base_, kSize + kGuard);
}

ParseProcess::ParseProcess(ProcessCopies& copies, const QByteArray& utf8, qsizetype length, ParseRequest request)
    : region_(copies)
{
    if (!region_.base())
        return;
    // Drawn here: the copy takes nothing from the system it need not.
    const unsigned long salt = QRandomGenerator::system()->generate64() | 1;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t pid = copies.copy();
    if (pid == 0) {
        ::close(ends[0]);
        run(utf8.constData(), size_t(length), request, salt, ends[1]);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return;
    }
    pid_ = pid;
    fd_ = ends[0];
    // The process's end is watched where the event loop can wait on it, so
    // that it is taken without waiting.
    pidFd_ = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd_ < 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        reap(0, status);
    }
}

ParseProcess::~ParseProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        if (reap(0, status))
            noteEnd(status);
    }
    if (pidFd_ >= 0)
        ::close(pidFd_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool ParseProcess::waitFor(int ms) const
{
    QDeadlineTimer deadline(ms);
    pollfd ready{pidFd_, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

std::optional<ParseOutput> ParseProcess::output()
{
    int status = 0;
    // Readable means ended, so the end is there to take.
    if (!reap(WNOHANG, status) && !reap(0, status))
        return std::nullopt;
    noteEnd(status);
    // The process has ended: what it wrote is there, or the pipe is at its
    // end.
    Report report{};
    ssize_t n;
    do
        n = ::read(fd_, &report, sizeof report);
    while (n < 0 && errno == EINTR);
    if (n != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    ParseOutput made;
    made.document = report.document != 0;
    made.cut = report.cut != 0;
    if (made.document)
        return made;
    if (!isTreeWithin(region_.base(), region_.base() + ParseRegion::kSize, report.tree)) {
        ++parserFaults;
        return std::nullopt;
    }
    made.tree = report.tree;
    return made;
}

bool ParseProcess::running() const
{
    if (pid_ <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid_));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char stat[512];
    ssize_t n;
    do
        n = ::read(fd, stat, sizeof stat - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return false;
    stat[n] = '\0';
    // "pid (name) state ...": the name may hold any byte, the state follows
    // its last ')'. A process waiting for a page from the disk counts as
    // running too.
    const char* nameEnd = std::strrchr(stat, ')');
    if (!nameEnd || nameEnd[1] != ' ')
        return false;
    return nameEnd[2] == 'R' || nameEnd[2] == 'D';
}

void ParseProcess::kill()
{
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
}

bool ParseProcess::reaped()
{
    int status = 0;
    if (pid_ > 0 && reap(WNOHANG, status))
        noteEnd(status);
    return pid_ <= 0;
}

bool ParseProcess::reap(int options, int& status)
{
    if (pid_ <= 0)
        return false;
    pid_t reaped;
    do
        reaped = ::waitpid(pid_, &status, options);
    while (reaped < 0 && errno == EINTR);
    // Not ended yet: it is taken later.
    if (reaped == 0)
        return false;
    pid_ = -1;
    return reaped > 0;
}

// The parser's process: the parse, within its processor time and its
// region, and the tree's place reported. Only calls that are safe in a
// copy of a process with threads are made here: no heap, no locks. A page
// sent as XML is read by the XML reader here too, in the same bounds.
void ParseProcess::run(const char* text, size_t size, ParseRequest request, unsigned long salt, int report)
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
    Report made{};
    if (request.xml) {
        const XmlReading xml = readXml(text, size, request.whole, salt, {&ParseArena::allocate, &arena});
        made.cut = xml.cut ? 1 : 0;
        switch (xml.kind) {
        case XmlReading::Kind::Page:
            text = xml.html;
            size = xml.htmlSize;
            break;
        case XmlReading::Kind::Document:
            made.document = 1;
            break;
        case XmlReading::Kind::NotWellFormed:
            made.cut = 0;
            break;
        }
    }
    if (!made.document)
        made.tree = gumbo_parse_with_options(&options, text, size);
    ssize_t n;
    do
        n = ::write(report, &made, sizeof made);
    while (n < 0 && errno == EINTR);
    ::_exit(n == sizeof made ? 0 : kReportLost);
}

} // namespace dvr

qsizetype dvrParserFaults()
{
    return dvr::parserFaults;
}

} // namespace qev
