#pragma once

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace qev {

// The right column of the main window: the search frame, the proof-of-life
// frame, the text conversation and intel upload buttons and the recordings
// list with its new-file notice.
struct RightColumn {
    QGroupBox* Frame5 = nullptr; // "Search"
    QLineEdit* Text1 = nullptr;  // the text to find
    QPushButton* Command4 = nullptr; // "Find"
    QPushButton* Command6 = nullptr; // "Highlight Selected Text"
    QPushButton* Command7 = nullptr; // "Remove Selected Highlight"
    QPushButton* Command8 = nullptr; // "Find and Highlight"

    QGroupBox* Frame4 = nullptr; // "Last Proof of Life"
    QPushButton* Text_Button = nullptr; // "Text Conversations"
    QPushButton* IntULbtn = nullptr;    // " Intel Upload Files"
    QLabel* Label1 = nullptr;           // "Recordings"
    QTreeWidget* LV = nullptr;          // the recordings
    QGroupBox* Frame8 = nullptr;        // the new intel upload file notice

    void build(QWidget* parent);
};

// The player strip `Frame3` above the status bar. Only what the access
// levels switch is here yet: the frame and its "Listen to Live Stream" box.
struct PlayerStrip {
    QGroupBox* Frame3 = nullptr;
    QCheckBox* Check4 = nullptr; // "Listen to Live Stream"

    void build(QWidget* parent);
};

} // namespace qev
