#include "tools/DvrParseProcess.h"

#include <QDeadlineTimer>

#include <atomic>
#include <cerrno>
#include <cstddef>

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

namespace qev {

namespace dvr {

namespace {

using L = DvrPageLimits;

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


} // namespace

ParseRegion::ParseRegion()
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

ParseRegion::~ParseRegion()
{
    if (base_)
        ::munmap(base_, kSize + kGuard);
}

ParseProcess::ParseProcess(const QByteArray& utf8, qsizetype length)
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

ParseProcess::~ParseProcess()
{
    end();
    if (fd_ >= 0)
        ::close(fd_);
}

bool ParseProcess::waitFor(int ms) const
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

const GumboOutput* ParseProcess::output()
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

void ParseProcess::end()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    if (reap(0, status))
        noteEnd(status);
}

bool ParseProcess::reap(int options, int& status)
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
void ParseProcess::run(const char* text, size_t size, int report)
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

} // namespace dvr

qsizetype dvrParserFaults()
{
    return dvr::parserFaults;
}

} // namespace qev
