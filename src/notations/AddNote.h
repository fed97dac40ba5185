#pragma once

#include "platform/VbTimer.h"

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;

namespace qev {

class Client;
class RichTextBox;
class ServerLink;
struct HotKeyTable;

// The notation window: one notation for the Main Log, optionally headed by a
// bold hot key label line (F1 to F9, F12, "New Proof of Life"), sent to the
// server as "QA" with the font size and the hot key's index. Modeless and
// kept on top, so a user can send one notation after another.
//
// A notation is never emptied away unsent: when the station is not connected
// or a block upload holds the socket, the text stays and the user is told.
class AddNote : public QWidget {
    Q_OBJECT
public:
    // The separator of the notation message's fields.
    static constexpr char DELIN = char(25);

    AddNote(Client& client, ServerLink& sender, HotKeyTable& hotKeys, std::function<QString()> usePOL,
            QWidget* parent = nullptr);
    ~AddNote() override;

    // The hot key that heads the note: 0 none, 1 to 9 for F1 to F9, 10 for
    // F12, 11 for the proof of life.
    int NoteHotKey = 0;

    RichTextBox* RTB2 = nullptr; // the note
    QFrame* Line1 = nullptr;     // the frame around the ENTER key options
    QLabel* Label2 = nullptr;    // "ENTER Key"
    QRadioButton* Option1 = nullptr; // "Insert Text"
    QRadioButton* Option2 = nullptr; // "Next Line"
    QPushButton* InsertPOL = nullptr; // "New Proof of Life"
    QPushButton* Command3 = nullptr;  // "Insert"
    QPushButton* Command1 = nullptr;  // "Done"
    QPushButton* Command2 = nullptr;  // "Cancel"
    QMenu* mnuJCP = nullptr;
    QAction* mnuJCOPY = nullptr;
    QAction* mnuJPaste = nullptr;

    // 50 ms after the window opens: the note box emptied and focused.
    VbTimer Timer1{50};
    // 10 ms after Backspace: an emptied box types plain again.
    VbTimer RemoveBoldTIM{10};

    // Opens the window (its load step), or brings an open one forward with its text.
    void open();
    // Closes it; the note is discarded.
    void unload();

    // What a send did with the note.
    enum class Sent { Empty, Sent, Kept };
    Sent SendNote();

    // The header step: the note headed by hot key n (1 to 11).
    void headWith(int n);

    void Command3_Click(); // "Insert"
    void Command1_Click(); // "Done"
    void Command2_Click(); // "Cancel"
    void InsertPOL_Click();

    // The note's first character is bold.
    bool FirstCharBold() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void load();
    bool keyDown(int key);
    void escape();
    void removeBold();
    QString fontSizeText() const;
    void keepNote(const QString& title, const QString& text);

    Client& client_;
    ServerLink& sender_;
    HotKeyTable& hotKeys_;
    std::function<QString()> usePOL_;
    bool sending_ = false;
};

} // namespace qev
