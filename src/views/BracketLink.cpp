/*
 * Finds a bracketed file name around a caret: one scan forward finds the "]", one scan backward
 * finds the "[", and the name counts only if the piece after its first dot is a type FileTypeName
 * knows.
 */
#include "views/BracketLink.h"

#include "shell/FileTypes.h"

#include <QStringList>

namespace qev {

namespace {

constexpr int kLookAhead = 20;

} // namespace

std::optional<BracketLink> findBracketLink(QStringView text, int caret)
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
        // A caret at the very end of the text has no character of its own to test.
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
    return BracketLink{start, end, file};
}

} // namespace qev
