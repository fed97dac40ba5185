/*
 * Applies a hot key change message to the Main Log. NETACHK splits the message on "@", checks the
 * key index and finds the named notation through LocateNoteHeader. It then either inserts the
 * key's name as a bold label line, or replaces the hot key name already standing at the label
 * position. Last, it marks that key used.
 */
#include "notations/HotKeyChanges.h"

#include "notations/HotKeys.h"
#include "notations/NotationEntry.h"
#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "views/RichTextBox.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

bool allDigits(const QString& s)
{
    // Only a non-empty run of ASCII digits passes; with the two-digit limit that NETACHK adds, the
    // value always fits an int, so "07" gives 7.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

HotKeyChanges::HotKeyChanges(RichTextBox& mainLog, HotKeyTable& hotKeys, MessageBoxes& boxes)
    : rtb1_(mainLog), hotKeys_(hotKeys), boxes_(boxes)
{
}

bool HotKeyChanges::LocateNoteHeader(const QString& header)
{
    const std::optional<int> at = NotationEntry::labelPosOf(rtb1_.text(), header);
    // The returned flag, not the 0, is what tells a missing header from one that was found.
    HeaderLabelPos = at.value_or(0);
    return at.has_value();
}

void HotKeyChanges::NETACHK(const QByteArray& msg)
{
    const QStringList fields = cp1252::decode(msg).split(u'@');
    if (fields.size() < 4 || !allDigits(fields[2]) || fields[2].size() > 2)
        return;
    const int k = fields[2].toInt();
    // "12" passes the digit and length checks and is dropped here.
    if (k > 11)
        return;
    const QString name = hotKeys_[k].Name;
    if (name.isEmpty())
        return;
    RichTextBox& box = rtb1_;
    // Kept so that the user's caret returns to where it was after the edit.
    const int caret = box.selStart();
    if (!LocateNoteHeader(fields[1])) {
        boxes_.beep();
        return;
    }
    if (HeaderLabelPos < 10)
        return;
    const QString& mode = fields[3];
    if (mode == u"1"_s) {
        box.setSelStart(HeaderLabelPos);
        box.setSelBold(true);
        box.setSelText(name + u"\r\n"_s);
    } else if (mode == u"0"_s) {
        const QString text = box.text();
        int length = -1;
        // Only a name already standing at the label position can be replaced; the first table
        // entry from 1 up that matches there sets how much text is cut out.
        for (int j = 1; j <= 11; ++j) {
            const QString& old = hotKeys_[j].Name;
            if (!old.isEmpty() && QStringView(text).mid(HeaderLabelPos, old.size()) == old) {
                length = int(old.size());
                break;
            }
        }
        if (length < 0)
            return;
        box.select(HeaderLabelPos, length);
        box.setSelText(name);
        box.select(HeaderLabelPos, int(name.size()));
        box.setSelBold(true);
    } else {
        return;
    }
    box.setSelStart(caret);
    // Only the first entry bearing the new name is marked; a duplicate later in the table stays as
    // it was.
    for (int i = 1; i <= 11; ++i) {
        if (hotKeys_[i].Name == name) {
            hotKeys_[i].Used = true;
            break;
        }
    }
}

} // namespace qev
