#pragma once

#include "tools/StickyCollection.h"

#include <QDialog>
#include <QLineEdit>

#include <functional>

class QPushButton;

namespace qev {

class StickyTypingLimit;
class MessageBoxes;

// A one-line box that refuses typed or pasted text beyond `limit`
// characters, yet shows and keeps a longer text put into it whole.
class StickyTypingEdit : public QLineEdit {
public:
    StickyTypingEdit(int limit, QWidget* parent = nullptr);
    // Puts a stored text into the box, whatever its length.
    void setStoredText(const QString& text);

private:
    StickyTypingLimit* limit_;
};

// The single-note editor (`StickyEditor`): rewrites one slot of the
// collection in place; "Done" (or Enter) stores the box's text and asks for
// the deferred save, "Cancel" leaves the slot alone.
class StickyEditor : public QDialog {
    Q_OBJECT
public:
    // The most characters the user may type into the box.
    static constexpr int kMostTyped = 95;

    StickyEditor(StickySlots& presetNotes, int slot, MessageBoxes& boxes, std::function<void()> saveLater,
                 QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr; // "Done"
    QPushButton* Command2 = nullptr; // "Cancel"

    void Done_Click();

private:
    StickySlots& presetNotes_;
    int slot_;
    MessageBoxes& boxes_;
    std::function<void()> saveLater_;
};

} // namespace qev
