#pragma once

namespace qev {

// Every buffer of a mebibyte or more (a log's bytes as they arrive, its text,
// the tables of the document it goes into) gets pages of its own from the
// system. Growing such a buffer then moves its pages rather than copying its
// bytes into new memory, where the first touch of each new page is what
// costs: done in one step, that copy held the thread for a tenth of a second
// on a log of megabytes. Called first thing in a program's main.
void useOwnPagesForLargeBuffers();

} // namespace qev
