#pragma once

// The process a DVR page is parsed in, and the region of memory it builds
// its tree in.

#include "tools/DvrPage.h"

#include <QByteArray>

#include <gumbo.h>

#include <cstddef>

#include <sys/types.h>

namespace qev::dvr {

// The parser has no way to be stopped and its work is not linear in the page,
// so it reads in a process of its own: a copy of this one, in which it runs
// alone and touches nothing but the page and one region of memory shared with
// this process. It builds its tree there, and this process writes the page
// from the tree once it has ended whole. The kernel ends it past its share of
// processor time, a timer here ends it past its time by the clock, and past
// the region's end it ends itself; then the region is simply unmapped.
class ParseRegion {
public:
    ParseRegion();
    ~ParseRegion();
    ParseRegion(const ParseRegion&) = delete;
    ParseRegion& operator=(const ParseRegion&) = delete;

    char* base() const { return base_; }
    static constexpr size_t kSize = size_t(DvrPageLimits::kParseMemory);

private:
    static constexpr size_t kGuard = 64 * 1024;
    char* base_ = nullptr;
};

// The parser's process, reading the first `length` bytes of `utf8`.
class ParseProcess {
public:
    ParseProcess(const QByteArray& utf8, qsizetype length);
    ~ParseProcess();
    ParseProcess(const ParseProcess&) = delete;
    ParseProcess& operator=(const ParseProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Readable once the parse has ended, whole or not.
    int fd() const { return fd_; }

    // Waits, blocking, at most `ms` for the parse to end.
    bool waitFor(int ms) const;

    // The parser's tree, once the parse has ended whole; nothing when it did
    // not. The process is gone afterwards.
    const GumboOutput* output();

    // Ends the process if it still runs.
    void end();

private:
    bool reap(int options, int& status);
    [[noreturn]] void run(const char* text, size_t size, int report);

    ParseRegion region_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

} // namespace qev::dvr
