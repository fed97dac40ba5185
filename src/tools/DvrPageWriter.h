#pragma once

// Writes what the layout gets from the parser's tree of a DVR page: a few
// elements and attributes spelled by this program, every element closed,
// every text escaped, within the layout budget.

#include "tools/DvrPage.h"

#include <gumbo.h>

namespace qev::dvr {

// What the layout gets of a page the parser has read; `shortened` when it
// read only a start of it.
DvrPage writtenPage(const GumboOutput& tree, bool shortened);

} // namespace qev::dvr
