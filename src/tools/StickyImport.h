#pragma once

#include "tools/StickyCollection.h"

#include <QDialog>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace qev {

class MessageBoxes;

// The import window (`ImportNotes`, not modal): the notes read from a
// collection file as a check list; the ticked ones are merged into free
// slots of the collection or replace it.
class ImportNotes : public QDialog {
    Q_OBJECT
public:
    // Fills the list from the notes read (`StickyWorkNotes`) and the free
    // count from the collection, once.
    ImportNotes(StickySlots& presetNotes, const StickySlots& importedNotes, MessageBoxes& boxes,
                std::function<void()> saveLater, QWidget* parent = nullptr);

    QListWidget* List1 = nullptr;
    QLabel* Label1 = nullptr; // "N Free Spaces Left"
    QPushButton* SelectAll = nullptr;
    QPushButton* UnSelectAll = nullptr;
    QPushButton* Merge = nullptr;
    QPushButton* Replace = nullptr;
    QPushButton* CancelExit = nullptr;

    // Shows the notes of another file read while the window is open: the
    // list and the free count start afresh from them.
    void load(const StickySlots& importedNotes);
    void SelectAll_Click();
    void UnSelectAll_Click();
    void Merge_Click();
    void Replace_Click();

private:
    QByteArrayList tickedNotes() const;
    bool tellToSelectFirst(qsizetype ticked);

    StickySlots& presetNotes_;
    MessageBoxes& boxes_;
    std::function<void()> saveLater_;
    // The notes behind the list's entries, as read.
    QByteArrayList notes_;
};

} // namespace qev
