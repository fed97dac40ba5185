#pragma once

#include <QtGlobal>

#include <vector>

namespace qev::slipped {

// A run of bytes that may be slipped messages: one message, or a whole read
// of several (`parts`, their sizes). `slack`: the message may also take up
// to that many bytes behind it, the line end and NUL of a live entry, which
// may be its own or the transfer's; it is the same message either way.
struct Candidate {
    qsizetype at;
    qsizetype size;
    std::vector<qsizetype> parts;
    qsizetype slack = 0;

    qsizetype longest() const { return size + slack; }
};

} // namespace qev::slipped
