#pragma once

// The process a DVR page is parsed in, and the region of memory it builds
// its tree in.

#include "tools/DvrPage.h"

#include <QByteArray>

#include <gumbo.h>

#include <cstddef>
#include <optional>

#include <sys/types.h>

namespace qev {

class ProcessCopies;

namespace dvr {

// The parser has no way to be stopped and its work is not linear in the page,
// so it reads in a process of its own: a copy of this one, in which it runs
// alone and touches nothing but the page and one region of memory shared with
// this process. It builds its tree there, and this process writes the page
// from the tree once it has ended whole. The kernel ends it past its share of
// processor time, a timer here ends it past its time by the clock, and past
// the region's end it ends itself; then the region is simply unmapped.
class ParseRegion {
public:
    explicit ParseRegion(ProcessCopies& copies);
    ~ParseRegion();
    ParseRegion(const ParseRegion&) = delete;
    ParseRegion& operator=(const ParseRegion&) = delete;

    char* base() const { return base_; }
    static constexpr size_t kSize = size_t(DvrPageLimits::kParseMemory);

private:
    static constexpr size_t kGuard = 64 * 1024;
    char* base_ = nullptr;
};

// Whether the tree a parse left in a region may be read: every node,
// vector, attribute and text lies within [begin, end), aligned, every text
// ends there, and each child names its parent and its place among the
// parent's children (so no node is met twice). A parse that went wrong in
// its process cannot lead the writer anywhere else.
bool isTreeWithin(const char* begin, const char* end, const GumboOutput* tree);

// How the parser's process reads a page.
struct ParseRequest {
    // As XML first (an XHTML page is spelled as HTML for the parser; a
    // document that is not well-formed is read as HTML), else as HTML.
    bool xml = false;
    // The bytes given are the whole page, not a start of it.
    bool whole = true;
};

// What the parser's process made of a page.
struct ParseOutput {
    // The parser's tree of the page; none for an XML document that is no
    // XHTML page, which shows as its own text.
    const GumboOutput* tree = nullptr;
    bool document = false;
    // The XML reading stopped at one of its bounds: what fitted is there.
    bool cut = false;
};

// The parser's process, reading the first `length` bytes of `utf8`. It
// cannot start when the system refuses its region or its copy.
class ParseProcess {
public:
    ParseProcess(ProcessCopies& copies, const QByteArray& utf8, qsizetype length, ParseRequest request = {});
    // Ends the process if it still runs, and waits until it is gone.
    ~ParseProcess();
    ParseProcess(const ParseProcess&) = delete;
    ParseProcess& operator=(const ParseProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Readable once the process has ended, whole or not.
    int fd() const { return pidFd_; }

    // Waits, blocking, at most `ms` for the process to end.
    bool waitFor(int ms) const;

    // Once the process has ended (fd() readable): what the parser made, when
    // the parse ended whole and its tree holds together; nothing when not.
    // The process is gone afterwards.
    std::optional<ParseOutput> output();

    // Whether the process still runs or waits for the processor, as a parse
    // within its processor time does on a loaded machine; false once it
    // sleeps or has ended.
    bool running() const;

    // Ends the process without waiting for it to go.
    void kill();
    // Takes the process's end once it has ended, without waiting; true when
    // nothing of it is left.
    bool reaped();

private:
    bool reap(int options, int& status);
    [[noreturn]] void run(const char* text, size_t size, ParseRequest request, unsigned long salt, int report);

    ParseRegion region_;
    pid_t pid_ = -1;
    int pidFd_ = -1;
    int fd_ = -1;
};

} // namespace dvr

// How many times, since the program started, the parser's process ended by a
// fault of its own (a crash, or a report of the address sanitizer in builds
// that have it) rather than whole or past its bounds, or left a tree that
// does not hold together within its region. The station goes on as for a
// page past its bounds.
qsizetype dvrParserFaults();

} // namespace qev
