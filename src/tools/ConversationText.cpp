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
    const QList<QByteArray> fields = record.split(kFieldSeparator);
    if (fields.size() < 4)
        return std::nullopt;
    const QByteArray paneText = fields[1].trimmed();
    bool ok = false;
    const int pane = paneText.toInt(&ok);
    if (!ok || pane < 0 || pane > 3)
        return std::nullopt;
    return ConversationRecord{cp1252::decode(fields[0]), pane, fields[2] == "1", cp1252::decode(fields[3])};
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
