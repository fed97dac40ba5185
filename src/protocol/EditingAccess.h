#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace qev {

class Client;

// Editing access decides at the moment work goes out, not when the window
// that does the work opened. Two halves, each in one place:
//
// - The sender asks mayGoOut() for every message it accepts. A message of
//   editing work (asking for or keeping the records lock, an upload's
//   announcement, a hot key change, a notation, the roster stamp) is refused
//   unless the station holds editing access now: the level applied, and the
//   last level the server sent, which holds from the moment it arrives even
//   while an older change's box is still open.
// - A window whose work needs editing access enters it while that work is
//   open (a record form, the roster window, an attachment being described,
//   the road to the editor). When the level drops below editing, the
//   dispatcher stops every entered work at once: each closes or freezes its
//   window, keeping what the user typed, and says in a line what was lost.
//
//   access.enter(this, [this] { freeze(); return u"The record was not saved."_s; });
//   ...
//   access.leave(this);
class EditingAccess {
public:
    explicit EditingAccess(Client& client);

    // The level editing work needs.
    static constexpr int kEditing = 3;

    // Whether the message is editing work.
    static bool needsEditing(QByteArrayView message);

    // The station holds editing access now.
    bool allowed() const;
    // False for editing work while the station does not hold editing access.
    bool mayGoOut(QByteArrayView message) const { return !needsEditing(message) || allowed(); }

    // A message of the server named `level`; it is in force for sending from
    // now on, before its change has been applied. The link's end is level 0.
    void levelSent(int level) { levelSent_ = level; }

    // `stop` ends the work when editing access is withdrawn and returns a
    // line for the user (empty: nothing to say). Entering again replaces the
    // stop. A stop runs once: the work has left when it runs.
    void enter(const void* work, std::function<QString()> stop);
    void leave(const void* work);
    bool entered(const void* work) const { return works_.contains(work); }

    // Stops every entered work, in the order entered; returns their lines.
    QStringList stopAll();

private:
    Client& client_;
    int levelSent_ = -1;
    struct Work {
        unsigned long long order;
        std::function<QString()> stop;
    };
    std::map<const void*, Work> works_;
    unsigned long long nextOrder_ = 0;
};

} // namespace qev
