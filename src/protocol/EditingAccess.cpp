#include "protocol/EditingAccess.h"

#include "shell/Client.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qev {

namespace {

// The records lock asked for or kept; the record save's readiness check.
constexpr std::array<QByteArrayView, 2> kEditingWords{"NOEDIT", "CONFIRMSTAT"};

// Announcements of uploads (a block upload's CRC and file, a small file's
// header: records, photos, attachments and their list, the roster files),
// a hot key label written into every station's Main Log, the log stamped
// with the roster, and a notation (its keyword is followed by the field
// separator).
constexpr std::array<QByteArrayView, 7> kEditingStarts{
    "CRCVAL", "rCRCVAL", "RECIVE", "SDAT", "ADDCHANGEHK@", "StampLog", "QA\x19",
};

} // namespace

EditingAccess::EditingAccess(Client& client)
    : client_(client)
{
}

bool EditingAccess::needsEditing(QByteArrayView message)
{
    return std::find(kEditingWords.begin(), kEditingWords.end(), message) != kEditingWords.end()
        || std::any_of(kEditingStarts.begin(), kEditingStarts.end(),
                       [&](QByteArrayView start) { return message.startsWith(start); });
}

bool EditingAccess::allowed() const
{
    // Before the server has given any level there is no access to decide
    // on (nothing of the station's own sends editing work then).
    if (levelSent_ < 0 && !client_.shell.AccessInitDone)
        return true;
    return client_.shell.AccessLevel >= kEditing && (levelSent_ < 0 || levelSent_ >= kEditing);
}

void EditingAccess::enter(const void* work, std::function<QString()> stop)
{
    const auto found = works_.find(work);
    const unsigned long long order = found != works_.end() ? found->second.order : nextOrder_++;
    works_[work] = Work{order, std::move(stop)};
}

void EditingAccess::leave(const void* work)
{
    works_.erase(work);
}

QStringList EditingAccess::stopAll()
{
    std::vector<std::pair<const void*, Work>> stopping(works_.begin(), works_.end());
    std::sort(stopping.begin(), stopping.end(),
              [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    QStringList lines;
    for (auto& [work, entry] : stopping) {
        // A stop run by an earlier one (a window closing another) has gone.
        const auto found = works_.find(work);
        if (found == works_.end() || found->second.order != entry.order)
            continue;
        works_.erase(found);
        if (!entry.stop)
            continue;
        const QString line = entry.stop();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace qev
