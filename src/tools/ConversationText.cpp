/*
 * Parses a "TEXTUPDATE" record by finding its byte-254 separators instead of splitting it, so the
 * body stays as offsets into the kept record and body() decodes it only when asked. It also
 * accepts a bracketed link name only when it is fit to request as a file.
 */
#include "tools/ConversationText.h"

#include "platform/Cp1252.h"
#include "shell/ReceivedFiles.h"

#include <QList>

namespace qev {

namespace {

constexpr char kFieldSeparator = char(254);

} // namespace

std::optional<ConversationRecord> parseConversationRecord(const QByteArray& record)
{
    // The fields are found, not split off: the body is left where it is.
    qsizetype ends[4];
    qsizetype at = 0;
    for (int i = 0; i < 3; ++i) {
        ends[i] = record.indexOf(kFieldSeparator, at);
        if (ends[i] < 0)
            return std::nullopt;
        at = ends[i] + 1;
    }
    // Only the first three separators are required; without a fourth the body runs to the end of
    // the record.
    ends[3] = record.indexOf(kFieldSeparator, at);
    if (ends[3] < 0)
        ends[3] = record.size();
    const QByteArrayView bytes(record);
    const QByteArrayView paneText = bytes.sliced(ends[0] + 1, ends[1] - ends[0] - 1).trimmed();
    bool ok = false;
    const int pane = paneText.toInt(&ok);
    // The pane is read after trimming, so " 3 " is accepted, while "4" or "x" rejects the whole
    // record.
    if (!ok || pane < 0 || pane > 3)
        return std::nullopt;
    // The record counts as outgoing only when its direction field is exactly "1"; "01" or " 1"
    // counts as incoming.
    return ConversationRecord{cp1252::decode(bytes.first(ends[0])), pane,
                              bytes.sliced(ends[1] + 1, ends[2] - ends[1] - 1) == "1", record, ends[2] + 1, ends[3]};
}

QString ConversationRecord::body() const
{
    return cp1252::decode(QByteArrayView(record).sliced(bodyFrom, bodyTo - bodyFrom));
}

bool IsTextLinkName(QStringView name)
{
    return IsPlainFileName(name) && !name.startsWith(u'.') && !name.contains(u'@');
}

std::optional<TextLink> findTextLink(QStringView text, int caret)
{
    std::optional<TextLink> link = findBracketLink(text, caret);
    if (link && !IsTextLinkName(link->file))
        return std::nullopt;
    return link;
}

} // namespace qev
