#pragma once

#include <QByteArray>
#include <QString>

namespace qev {

class MessageBoxes;
class RichTextBox;
struct HotKeyTable;

// Applies the hot key changes the server passes on to every station (the
// asking one included), at any access level: "ADDCHANGEHK", "@", a
// notation's header, "@", the hot key's index (0 to 11), then "@1" to add
// the label line or "@0" to replace the label there. A message that names no
// known header, or fails any check, changes nothing.
class HotKeyChanges {
public:
    HotKeyChanges(RichTextBox& mainLog, HotKeyTable& hotKeys, MessageBoxes& boxes);

    // Where the label line of the last header located starts (0: not found).
    int HeaderLabelPos = 0;

    void NETACHK(const QByteArray& msg);
    // Finds the first notation with this header (case not significant).
    bool LocateNoteHeader(const QString& header);

private:
    RichTextBox& rtb1_;
    HotKeyTable& hotKeys_;
    MessageBoxes& boxes_;
};

} // namespace qev
