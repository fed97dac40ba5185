#pragma once

#include "platform/VbTimer.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qev {

class MessageBoxes;

// The description dialog of an add: the file's original and new names, and
// a line for a short description (at most 90 characters). "Done" or Enter
// hands the text over, once it can go to the server as typed (else the user
// is told, and the text stays); closing the dialog in any other way hands
// over none.
// Not modal; it stays on top.
class AttachDESC : public QDialog {
    Q_OBJECT
public:
    // `done` gets the text typed (empty when none) once, when the dialog ends.
    AttachDESC(MessageBoxes& boxes, const QString& originalName, const QString& newName,
               std::function<void(const QString&)> done, QWidget* parent = nullptr);

    QLabel* origValue;
    QLabel* newValue;
    QLineEdit* Text1;
    QPushButton* Done;

    // Focus to the text line, 50 ms after the dialog shows.
    VbTimer SetFocTIMER{50};

    void Done_Click();
    // Nothing more can be handed over: "Done" and Enter do nothing, the text
    // stays to be copied, and closing the dialog hands over none.
    void freeze();

    // Escape, the close box or the station's shutdown: no text.
    void reject() override;

    // Deleted with its window without being closed first: no text either, so
    // the add that waits on the dialog never waits for nothing.
    ~AttachDESC() override;

private:
    void finish(const QString& text);

    MessageBoxes& boxes_;
    std::function<void(const QString&)> done_;
    bool frozen_ = false;
};

} // namespace qev
