#pragma once

#include "tools/StickyCollection.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qev {

class MessageBoxes;

// The organizer (`SNOrganizer`): works on a copy of the collection
// (`StickyWorkNotes`), where the user adds, edits, deletes, reorders and
// sorts notes; "Save and Exit" writes the copy back over the collection and
// asks for the deferred save, "Cancel and Exit" drops it.
class SNOrganizer : public QDialog {
    Q_OBJECT
public:
    SNOrganizer(StickySlots& presetNotes, StickySlots& workNotes, MessageBoxes& boxes,
                std::function<void()> saveLater, QWidget* parent = nullptr);

    QTreeWidget* SV1 = nullptr;
    QLabel* Label1 = nullptr; // "N Free Spaces Left"
    QGroupBox* Frame1 = nullptr; // "Order of Importance"
    QPushButton* MoveUp = nullptr;
    QPushButton* MoveDown = nullptr;
    QPushButton* AddNew = nullptr;
    QPushButton* EditSelected = nullptr;
    QPushButton* SortNotes = nullptr;
    QPushButton* DeleteSelected = nullptr;
    QPushButton* DeleteAll = nullptr;
    QPushButton* CancelExit = nullptr;
    QPushButton* SaveExit = nullptr;

    // The row each refill selects: 1 when the organizer opens, moved by
    // "Move UP" and "Move DOWN" to follow the note.
    int currentRow = 1;

    // Refills the list, the count and the caption from the copy.
    void PopulateStickies();
    int TotalNotes() const;

    void AddNew_Click();
    void EditSelected_Click();
    void MoveUp_Click();
    void MoveDown_Click();
    void SortNotes_Click();
    void DeleteSelected_Click();
    void DeleteAll_Click();
    void SaveExit_Click();

    // Shows the add-or-edit dialog modally for `mode` "Add" or "Edit" on `slot`.
    std::function<void(const QString& mode, int slot)> showNoteMOD;

private:
    // The slot of the selected row, or 0 after telling the user there is none.
    int selectedSlot();
    void reportFailure(int number, const QString& description);

    StickySlots& presetNotes_;
    StickySlots& workNotes_;
    MessageBoxes& boxes_;
    std::function<void()> saveLater_;
};

// The organizer's add-or-edit dialog (`NoteMOD`): "Edit" rewrites one slot
// of the copy, "Add" writes the first blank one. No length limit.
class NoteMOD : public QDialog {
    Q_OBJECT
public:
    NoteMOD(StickySlots& workNotes, const QString& mode, int slot, MessageBoxes& boxes, std::function<void()> refill,
            QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QPushButton* Apply = nullptr;
    QPushButton* Cancel = nullptr;

    void Apply_Click();

private:
    StickySlots& workNotes_;
    QString mode_;
    int slot_;
    MessageBoxes& boxes_;
    std::function<void()> refill_;
};

} // namespace qev
