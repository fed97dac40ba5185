#pragma once

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace qev {

class FileListBox;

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
    QLabel* Label8 = nullptr;    // the last proof of life's stamp
    // True once the proof-of-life frame has been shown; it never hides again,
    // and the recordings list then starts lower.
    bool POLVisible = false;
    QPushButton* Text_Button = nullptr; // "Text Conversations"
    QPushButton* IntULbtn = nullptr;    // " Intel Upload Files"
    QLabel* Label1 = nullptr;           // "Recordings"
    QTreeWidget* LV = nullptr;          // the recordings
    FileListBox* File1 = nullptr;       // hidden: the recording files, "*.mp3"
    // The new intel upload file notice: a yellow panel over the list with
    // "New Intel Upload File:" and the file's name; hidden at rest.
    QFrame* Frame8 = nullptr;
    QLabel* Label2 = nullptr; // "New Intel Upload File:"
    QLabel* Label3 = nullptr; // the file's name

    void build(QWidget* parent);
};

// The player strip `Frame3` above the status bar: the waveform across the
// top; below it the play, pause and stop buttons, the time, the volume bar
// and the player's status text; the "Listen to Live Stream" box and "Catch
// Up" at the right. The recordings player draws and fills them.
struct PlayerStrip {
    QGroupBox* Frame3 = nullptr;
    QLabel* NPLabel = nullptr;        // the player's status text
    QFrame* PlayGRFX = nullptr;       // the waveform
    QPushButton* PlayButton = nullptr;
    QPushButton* PauseButton = nullptr;
    QPushButton* StopButton = nullptr;
    QLabel* lblTime = nullptr;        // position and duration, "0:00/0:00"
    QLabel* VolLable = nullptr;       // "Vol"
    QFrame* Vol = nullptr;            // the volume bar
    QCheckBox* Check4 = nullptr;      // "Listen to Live Stream"
    QPushButton* Command19 = nullptr; // "Catch Up"

    void build(QWidget* parent);
};

} // namespace qev
