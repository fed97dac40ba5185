#include "tools/ConversationText.h"

#include "platform/Cp1252.h"
#include "shell/FileTypes.h"
#include "shell/ReceivedFiles.h"

#include <QList>
#include <QStringList>

namespace qev {

namespace {

constexpr char kFieldSeparator = char(254);
constexpr int kLookAhead = 20;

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
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    int end = -1;
    for (int i = 0; i <= kLookAhead && caret + i < text.size(); ++i) {
        if (text[caret + i] == u']') {
            end = caret + i;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;
    int start = -1;
    for (int j = 0; j <= kLookAhead && caret - j >= 0; ++j) {
        if (caret - j < text.size() && text[caret - j] == u'[') {
            start = caret - j + 1;
            break;
        }
    }
    if (start < 0 || start > end)
        return std::nullopt;
    const QString file = text.sliced(start, end - start).toString();
    const QStringList parts = file.split(u'.');
    if (parts.size() < 2 || FileTypeName(parts[1]) == u"Unknown")
        return std::nullopt;
    if (!IsTextLinkName(file))
        return std::nullopt;
    return TextLink{start, end, file};
}

} // namespace qev
