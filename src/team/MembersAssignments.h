#pragma once

#include "platform/VbTimer.h"

#include <QDialog>
#include <QStringList>

#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qev {

// The attendance and assignments window: the members with a tick for those
// on scene, the ten role boxes (editable: a member from the list, or any name
// typed), the three lines of others on scene, "Save and Exit" and "Cancel".
// It holds no roster logic: TeamRoster fills it and takes its events.
class MembersAssignments : public QDialog {
    Q_OBJECT
public:
    explicit MembersAssignments(QWidget* owner);

    QFrame* Frame1 = nullptr;
    QLabel* Label11 = nullptr;        // "Check Members on Scene"
    QTreeWidget* LV1 = nullptr;       // the members, ticked when on scene
    // The role boxes Combo1 to Combo10 at index 1 to 10 (index 0 unused).
    std::array<QComboBox*, 11> Combo{};
    std::array<QLabel*, 3> Label17{}; // "TEAM Leader", "Incident Commander", "Tactical Commander"
    QLabel* Label7 = nullptr;         // the primary's caption
    QLabel* Label14 = nullptr;        // the coach's caption
    QLabel* Label10 = nullptr;        // the scribe's caption
    QLabel* Label13 = nullptr;        // "Select who will work INTEL"
    std::array<QLabel*, 3> Label15{}; // "1", "2", "3"
    QLabel* Label19 = nullptr;        // "VORN Tessivane Operator:"
    QFrame* Frame2 = nullptr;         // others on scene, light green
    QLabel* Label1 = nullptr;         // "Others on Scene"
    std::array<QLineEdit*, 3> Text1{};
    QPushButton* Command4 = nullptr;  // "?"
    QPushButton* Command2 = nullptr;  // "Cancel"
    QPushButton* Command1 = nullptr;  // "Save and Exit"
    // Gives the list the focus once the window shows.
    VbTimer EntryFocusTIM{50};

    // The list's rows; the tick change signals are held while it fills.
    void fillMembers(const QList<std::pair<QString, bool>>& rows);
    QStringList tickedRows() const;
    std::array<QString, 10> roleTexts() const;
    // A role box's list and text (1 to 10).
    void setRoleBox(int box, const QStringList& items, const QString& text);
    void setRoleText(int box, const QString& text);
    // A caption over a box, in a smaller type when it would not fit its width.
    void setCaption(QLabel* label, const QString& text);

Q_SIGNALS:
    // A row's tick changed, or a row was double clicked (its tick already turned).
    void ticksChanged();

private:
    void rowChanged(QTreeWidgetItem* item, int column);
    void rowDoubleClicked();

    bool filling_ = false;
};

} // namespace qev
