/*
 * Builds the test mode's debug tool window, which is one plain-text edit filling the window, and
 * adds text to the end of that edit one line at a time, each line bold or normal. DebugDATA either
 * lays out a relay message field by field between bold rulers or appends the text as given, and
 * always follows it with a blank line.
 */
#include "audio/DEBUG_Frm.h"

#include "views/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qev {

DEBUG_Frm::DEBUG_Frm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(u"DEBUG_Frm"_s);
    setWindowTitle(u"Debug Window"_s);
    setFixedSize(px(15060), px(6285));
    RTB = new QTextEdit(this);
    RTB->setObjectName(u"RTB"_s);
    RTB->setAcceptRichText(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RTB);
    // The window is centred on the primary screen's free area. With no screen it keeps the
    // position the system gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void DEBUG_Frm::append(const QString& line, bool bold)
{
    // A new cursor placed at the end means text always lands after the last line, and the user's
    // own cursor or selection in RTB is not moved.
    QTextCursor cursor(RTB->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(line + u"\n"_s, format);
}

void DEBUG_Frm::DebugDATA(const QString& text, bool IsDeliniated, bool MarkBOLD)
{
    if (IsDeliniated) {
        // fields.value gives an empty string for a missing index, so a short message still prints
        // every line. For example, "A|7|B" prints ID 7 and target B, and no port line. Field 0
        // only appears in the header line.
        const QStringList fields = text.split(u'|');
        const QString ruler(51, u'=');
        append(ruler, true);
        append(u"QEV to QEV VC Command Received: "_s + text, true);
        append(u"\tCommand ID Number = "_s + fields.value(1), false);
        append(u"\tTarget IP = "_s + fields.value(2), false);
        if (fields.size() >= 4)
            append(u"\tNew Port ID = "_s + fields.value(3), false);
        append(ruler, true);
    } else {
        append(text, MarkBOLD);
    }
    // The single space makes the blank line that separates one entry from the next.
    append(u" "_s, false);
}

} // namespace qev
