#pragma once

#include "views/BracketLink.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace qev {

// One message of a live conversation as "TEXTUPDATE" brings it: fields
// separated by byte 254, the header line, the pane 0 to 3, the direction
// ("1" outgoing) and the body; fields after the fourth are ignored.
struct ConversationRecord {
    QString header;
    int pane = 0;
    bool outgoing = false;
    // The body stays where it came, in the Windows code page: the record's
    // bytes from bodyFrom to bodyTo. A body may be megabytes, which are
    // decoded as they go into a pane rather than copied here.
    QByteArray record;
    qsizetype bodyFrom = 0;
    qsizetype bodyTo = 0;

    QString body() const;
};

// The record, or nothing when it has fewer than four fields or its pane is
// not a whole number 0 to 3: such a record shows nothing at all.
std::optional<ConversationRecord> parseConversationRecord(const QByteArray& record);

// A file a message names in square brackets, "[name.ext]" (see BracketLink).
using TextLink = BracketLink;

// The bracketed name around `caret` (findBracketLink) when it is also a bare
// file name that may be requested and stored: no path, no "@" (it would cut
// the request), no control characters, not hidden.
std::optional<TextLink> findTextLink(QStringView text, int caret);

// True for a name the viewer may request with "GETTXTPIC@" and store in the
// text data folder.
bool IsTextLinkName(QStringView name);

} // namespace qev
