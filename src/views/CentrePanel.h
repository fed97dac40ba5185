#pragma once

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace qev {

class RichTextBox;

// The centre panel `Frame6` of the main window and everything the five views
// show in it: the four log boxes, the message input, the records list, the
// NOC view's sticky note controls and the three button strips. Which of them
// is visible is the views' business; the work behind most of them belongs to
// the features that own them, which connect to the controls.
struct CentrePanel {
    QFrame* Frame6 = nullptr;

    RichTextBox* RTB1 = nullptr;   // the Main Log
    RichTextBox* RTB2 = nullptr;   // the NPP Report
    RichTextBox* RTBC1 = nullptr;  // the ADMIN COMM log
    RichTextBox* RTBNOC = nullptr; // the NOC log
    RichTextBox* RTBC2 = nullptr;  // a message for the ADMIN COMM or NOC log

    QTreeWidget* LV1 = nullptr; // the person records
    QMenu* mnuPop = nullptr;    // the records list's pop-up menu
    QAction* mnuPopEdit = nullptr;
    QAction* mnuPopRSR = nullptr;

    // The NOC view's sticky notes.
    QTreeWidget* SV1 = nullptr; // the preset notes
    RichTextBox* InText = nullptr;
    QPushButton* Command22 = nullptr; // "Send Note"
    QProgressBar* PB2 = nullptr;

    // The log buttons of the Main Log and NPP Report views.
    QFrame* Frame1 = nullptr;
    QCheckBox* Check3 = nullptr;      // "Auto Update and Scroll"
    QPushButton* Command1 = nullptr;  // "Refresh Main Log"
    QPushButton* Command3 = nullptr;  // "Refresh NPP Report"
    QPushButton* Command2 = nullptr;  // "Add Notation"
    QLabel* SearchResultText = nullptr;
    QLabel* Label9 = nullptr;         // "NPP Updated"

    // The record buttons of the Records view.
    QFrame* Frame7 = nullptr;
    QPushButton* Command16 = nullptr; // "Add New"
    QPushButton* Command17 = nullptr; // "Edit Selected"
    QPushButton* Command18 = nullptr; // "View Selected Record"
    QPushButton* Command20 = nullptr; // "Refresh List"
    QLabel* Label6 = nullptr;         // who holds the records' edit lock

    // The message buttons of the ADMIN COMM and NOC views.
    QFrame* Frame2 = nullptr;
    QCheckBox* Check1 = nullptr; // "Audible Alert"
    QCheckBox* Check2 = nullptr; // "Receive Sticky Notes"
    QPushButton* VoiceChatREQ_Button = nullptr;
    QPushButton* SitBrd_Button = nullptr; // "Situation Board"
    QPushButton* Command10 = nullptr;     // "Send Message"
    QPushButton* Command9 = nullptr;      // reloads the ADMIN COMM or NOC log
    QPushButton* Command15 = nullptr;     // the hidden test-mode button

    // Builds the panel on `parent` in the state of the window's design.
    void build(QWidget* parent);
};

} // namespace qev
