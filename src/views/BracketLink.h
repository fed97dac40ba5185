#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace qev {

// A file a rich text pane names in square brackets, "[name.ext]", found
// around a caret position of the pane's text (line breaks as CR LF). The
// conversation panes and the intel upload log share this check.
struct BracketLink {
    int start = 0; // just after the "["
    int end = 0;   // the "]"
    QString file;
};

// Looks for the "]" among the 21 characters from `caret` on, and for the "["
// at `caret` or among the 20 before it. The name between them is a link when
// it has a non-empty extension after its first ".". Whether the name may be
// used as a file is the caller's to decide.
std::optional<BracketLink> findBracketLink(QStringView text, int caret);

} // namespace qev
