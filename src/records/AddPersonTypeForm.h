#pragma once

#include "platform/VbTimer.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qev {

class AddPersonRoad;
class Client;
class MainViews;
class PersonRecords;
class ServerProtocol;
struct FeatureState;
struct GlobalParms;

// The add window: the person's involvement type, a lookup of the master
// records by last or first name, and the choice between a known person and a
// new one. Either choice reserves the next record of the type and hands the
// editor the rest; every other way out gives the edit lock back.
class AddPersonTypeForm : public QDialog {
    Q_OBJECT
public:
    AddPersonTypeForm(PersonRecords& records, Client& client, ServerProtocol& protocol, MainViews& views,
                      FeatureState& features, const GlobalParms& globals, AddPersonRoad& road,
                      QWidget* parent = nullptr);

    QLabel* Label3 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label4 = nullptr; // "Start Here"
    QLabel* Label7 = nullptr; // the arrow
    QLabel* Label2 = nullptr; // the master record count
    QFrame* SearchFrame = nullptr;
    QLineEdit* Text1 = nullptr; // last name
    QLineEdit* Text2 = nullptr; // first name
    QPushButton* ClearItAllUp = nullptr;
    QPushButton* ShowAll_Button = nullptr;
    QTreeWidget* LV1 = nullptr;
    QPushButton* Command4 = nullptr; // "View Selected Record"
    QPushButton* Command2 = nullptr; // "Cancel"
    QPushButton* Command3 = nullptr; // "Use Selected Record"
    QPushButton* Command1 = nullptr; // "Create New Record"

    VbTimer PauseTIM{150};
    // "Load This Person" in the master record display takes the person shown.
    VbTimer LoadItTIM{150};
    VbTimer StartITtim{1500};
    VbTimer MovArrowTIM{20};
    VbTimer FlashTIM{200};
    VbTimer GoAwayTIM{2000};

    // The lock goes on to the editor, so closing must not release it.
    bool HandedToEditor = false;
    // The master row last opened in the display from this window; only
    // "Load This Person" takes it.
    int ViewedMRI = 0;
    int FlashCount = 0;

    void chooseType(int type);
    void DoTheSearch(const QString& text, int column);
    bool AddRecord(int index);
    void showAll();
    void clearSearch();
    void sortBy(int column);
    void rowSelected();
    void viewSelected();
    void Command1_Click(); // "Create New Record"
    void Command3_Click(); // "Use Selected Record"
    void Command2_Click(); // "Cancel"
    // Editing access was withdrawn: the window closes without handing on.
    void withdrawEditing();

    // The Record ID of the selected lookup row, 0 when none.
    int selectedIndex() const;
    // The window's back colour shows whether a type has been chosen.
    bool typeChosen() const { return typeChosen_; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void useRecord(int index);
    bool reserve();
    void setBackColour(const QColor& colour);
    void moveArrow();
    void flash();
    void stopArrow();

    PersonRecords& records_;
    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    FeatureState& features_;
    const GlobalParms& globals_;
    AddPersonRoad& road_;
    bool ClearingSearch = false;
    bool typeChosen_ = false;
    bool unloaded_ = false;
};

} // namespace qev
