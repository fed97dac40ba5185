#pragma once

#include "platform/VbTimer.h"

#include <QByteArray>
#include <QDialog>

#include <array>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace qev {

class Client;
class PersonRecords;
class ServerProtocol;
struct BulkContentsFlags;
struct GlobalParms;

// The master record display: one master person record (the row the add
// window handed over in MRI), read only, with its photo from the server and
// the person's prior events. A row whose event carries the person's last
// involvement opens a panel that slides up over the data with that text.
// "Load This Person" hands the person back to the add window.
class MasterRecordDisplay : public QDialog {
    Q_OBJECT
public:
    static constexpr int Fields = 20;
    // Where the slide-up panel rests, below the visible area, and where it
    // stops on the way up, in twips.
    static constexpr int PanelDown = 6720;
    static constexpr int PanelUpLimit = 1680;
    static constexpr int PanelStep = 500;

    MasterRecordDisplay(PersonRecords& records, Client& client, ServerProtocol& protocol, BulkContentsFlags& flags,
                        const GlobalParms& globals, QWidget* parent = nullptr);
    ~MasterRecordDisplay() override;

    std::array<QLabel*, Fields> Label1{}; // captions
    std::array<QLabel*, Fields> Label2{}; // values
    QLabel* Label3 = nullptr;             // "Master Record #" and the index
    QLabel* Pic1 = nullptr;
    QTreeWidget* LV1 = nullptr;
    QPushButton* Command2 = nullptr; // "Load This Person"
    QPushButton* Command1 = nullptr; // "Exit"
    QFrame* Panel = nullptr;
    QLabel* Label4 = nullptr;
    QTextEdit* RTB = nullptr;
    QPushButton* Command3 = nullptr; // "Done"

    VbTimer PopTIM{50};
    VbTimer SafetyTimerPIC{2000};
    VbTimer UpTIM{20};
    VbTimer DownTIM{20};

    // The master row shown, 0 until the data is filled in.
    int shownIndex() const { return shown_; }
    // The panel's top in twips.
    int panelTop() const { return panelTop_; }
    // A picture was drawn into Pic1.
    bool photoShown() const { return photoShown_; }
    // The photo wait runs.
    bool waitingForPhoto() const { return waiting_; }

    void Command1_Click(); // "Exit"
    void Command2_Click(); // "Load This Person"
    void Command3_Click(); // "Done"
    // A double click on a prior event's row.
    void openPanel(QTreeWidgetItem* item);

    void done(int result) override;

private:
    void load();
    void fill();
    void showPhoto(const QByteArray& photoFile);
    void listPriorEvents(const QByteArray& events);
    void setPanelTop(int twips);
    void panelUp();
    void panelDown();

    PersonRecords& records_;
    Client& client_;
    ServerProtocol& protocol_;
    BulkContentsFlags& flags_;
    const GlobalParms& globals_;
    int shown_ = 0;
    QByteArray lastCase_;
    QByteArray lastText_;
    int step_ = PanelStep;
    int panelTop_ = PanelDown;
    bool photoShown_ = false;
    bool waiting_ = false;
    bool closing_ = false;
};

} // namespace qev
