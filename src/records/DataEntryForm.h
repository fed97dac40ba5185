#pragma once

#include "platform/VbTimer.h"
#include "records/RecordUpdate.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace qev {

class BulkContents;
class Client;
class FileDialogs;
class PersonRecords;
class ServerProtocol;
struct FeatureState;
struct GlobalParms;

// The record editor: one person of the event in four tabs, filled from the
// record, from a master record or with the names of a new person. Its
// background is its change state: grey unchanged, yellow changed, and a
// yellow window asks before it closes. It holds the records' edit lock while
// it is open and hands it back when it closes.
class DataEntryForm : public QWidget {
    Q_OBJECT
public:
    DataEntryForm(PersonRecords& records, Client& client, ServerProtocol& protocol, BulkContents& contents,
                  FeatureState& features, const GlobalParms& globals, FileDialogs& dialogs,
                  QWidget* parent = nullptr);
    ~DataEntryForm() override;

    QTabWidget* SSTab1 = nullptr;
    std::array<QLineEdit*, 4> Text1{}; // first, middle, last, suffix
    QLineEdit* Text4 = nullptr;        // ID
    QComboBox* Combo2 = nullptr;       // sex
    QComboBox* Combo3 = nullptr;       // race
    QLineEdit* Text5 = nullptr;        // date of birth
    QLineEdit* Text6 = nullptr;
    QLineEdit* Text7 = nullptr;
    QComboBox* Combo4 = nullptr; // hair
    QComboBox* Combo5 = nullptr; // eyes
    QLineEdit* Text8 = nullptr;
    QLineEdit* Text9 = nullptr;
    QLineEdit* Text10 = nullptr;
    QLineEdit* Text11 = nullptr;
    QComboBox* Combo6 = nullptr; // state
    QLineEdit* Text12 = nullptr;
    QLineEdit* Text13 = nullptr;
    QLineEdit* Text14 = nullptr;
    QLineEdit* Text15 = nullptr;
    QLineEdit* Text16 = nullptr;
    QLineEdit* Text17 = nullptr;
    QPlainTextEdit* Text18 = nullptr;
    QPlainTextEdit* Text20 = nullptr;
    QPlainTextEdit* Text21 = nullptr;
    QPlainTextEdit* Text19 = nullptr;
    QPlainTextEdit* Text23 = nullptr;
    QPlainTextEdit* Text24 = nullptr;
    QPlainTextEdit* Text22 = nullptr;
    QLabel* Label14 = nullptr; // first ID number's label
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label17 = nullptr;
    QLabel* Label4 = nullptr; // the age line
    QLabel* Label5 = nullptr; // the master record number
    QLabel* Label8 = nullptr; // the save's trace
    QLabel* Pic1 = nullptr;
    QPushButton* OpenPIC = nullptr;
    QPushButton* Command2 = nullptr; // "Clear"
    QTreeWidget* LV1 = nullptr;
    // "SAVE RECORD", "CANCEL" and "Exit" of the four tabs, by their index.
    std::array<QPushButton*, 12> Command1{};
    std::array<QProgressBar*, 4> PB{};

    VbTimer PauseTIM{150};
    VbTimer TimeOutTIM{2000};
    VbTimer FinishLoadTim{100};
    VbTimer GetThePicTIM{1000};
    VbTimer SafetyTimerPIC{2000};
    VbTimer ExitTIM{25};
    // The save's limits: the readiness answer, the stored or bad-CRC answer
    // after an upload, and each acknowledgement of the photo and master
    // record stages (1000 ms until a master record stage ran, then 5000 ms).
    VbTimer SaveSTAGE2TIM{5000};
    VbTimer SndDelayTIM{2000};
    VbTimer SafetyTim{1000};
    bool ConfirmTimedOut = false;
    // The CRC text of the file last announced.
    QByteArray FileCrcText;

    EditorPhotoState photo;
    // The photo as the record was filled or last saved: what CANCEL goes
    // back to.
    EditorPhotoState photoAsFilled;
    // The record's own photo file in the work folder.
    QString RecordPhotoFile;
    int PicWaitTicks = 0;
    bool CaseNumberTimedOut = false;

    // Yellow: changed since it was filled or saved.
    bool changed() const { return changed_; }
    // The boxes as typed.
    RecordForm form() const;

    void EnableAllCtls();
    void iPopulate();
    void EditModeSet();
    // Grey, "SAVE RECORD" and "CANCEL" disabled.
    void setUnchanged();
    void cancelEdits();
    void loadPicture();
    void clearPicture();
    void toggleTrace();

    // "SAVE RECORD": checks, then the save; nothing while a save runs or the
    // record photo is being fetched.
    void saveClicked();
    bool saving() const { return saving_; }
    // A simple upload of the station ended: a photo upload that did not end
    // (none does, while no save runs) no longer keeps the window open.
    void uploadEnded();
    // Closes the window without asking, also while a save runs: the way out
    // of the program. An open exit warning is dismissed first.
    void unload();
    // The way out of the program while a save runs: past its record file
    // the save runs to its end, with the window hidden; before it, it stops
    // at its next step and the user is told what was not saved. False when
    // no save runs; otherwise `resume` is called once the save has ended.
    bool holdWayOut(std::function<void()> resume);
    // Editing access was withdrawn: a running save ends as the way out ends
    // it; an unchanged window closes, a changed one stays, frozen, with its
    // text there to copy and only Exit left. Returns what to tell the user.
    QString withdrawEditing();
    // Ends a save whose editing access was withdrawn after its last file
    // had gone: tells what the server holds, then stops as withdrawEditing.
    void stopAfterLastFile(bool saved);
    bool frozen() const { return frozen_; }
    // The exit warning, when it is open.
    void dismissWarning();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void pauseStep();
    void finishLoad();
    void fillFromMaster();
    void fetchMasterPhoto();
    void picWaitTick();
    void showForm(const RecordForm& form);
    void dobChanged();
    void setBackground(bool yellow);
    void showIdLabels();
    void listPriorEvents();
    bool askExitWithoutSaving();
    void SaveAllData();
    // The type's record count for the save, which covers the record itself.
    void countRecordType();
    // Reads the record file again before a save; false (and the save ends)
    // when it does not come whole.
    // With `freshMaster` the master file is read once in any case: the
    // server tells of no master file another station stored. Without
    // `records` only the master file is read.
    bool catchUpWithServer(bool freshMaster = false, bool records = true);
    // A new person keeps the number reserved unless a reload gave it to
    // another person; then the next free one. False when the type is full.
    bool placeNewRecord();
    // Record (t, r) as read names the person typed.
    bool sameNames(int t, int r, const RecordForm& typed) const;
    // Record (t, r) as read is the person this save stored there: another
    // station's new person under the same names is not.
    bool heldAsStored(int t, int r) const;
    // The local copy of record (t, r)'s photo goes: the person it shows no
    // longer holds that number.
    void dropLocalPhoto(int t, int r);
    // After a read: the person this save stored moves to a free number when
    // another station's person now holds theirs.
    bool placeAgain();
    enum class Stage { Ended, Stored, Stale };
    Stage saveRecordFile();
    Stage sendPhoto(int t, int r);
    Stage saveMasterRecord(int t, int r, int row, RecordForm& form);
    void completeSave();
    void endSave();
    void setProgress(int value);
    void resetProgress();
    void setWayOutEnabled(bool on);
    void stopTimers();
    void trace(const QString& text);
    void traceAppend(const QString& text);
    bool linkUp() const;
    bool saveAbandoned() const;
    // Ends a running save as cancelled, as the window closes: its waits end,
    // a block upload of it at once, and nothing counts as saved.
    void abandonSave();
    // Waits until `done` holds, the timer stops, the window closes or the link drops.
    void saveWait(const std::function<bool()>& done, const VbTimer* limit);
    void errorBox(const QString& text);
    // The link dropped during `step`; `maybeSaved` when the file had gone
    // out whole, so the server may hold it.
    void linkLostBox(const QString& step, bool maybeSaved = false);
    // What the server holds of a save that ended part way, once its record
    // file went: a sentence for the user, or nothing when it went nowhere.
    QString recordHeldOnServer() const;
    // A failure's text with what the server holds of the save behind it.
    QString withWhatIsHeld(const QString& failure) const;
    // The master row the save writes the person into: the one the person
    // came with, a fresh one for a new person whose row another save took,
    // and the rows other records name placed where a load finds them.
    int masterRowForSave(int t, int r, const RecordForm& person);
    // The event and station settings the record updates need.
    RecordUpdateContext updateContext() const;

    // What a save changes on this station before the server holds it, as it
    // was before the save: put back when the save does not complete.
    struct SaveBaseline {
        RecordTable records;
        MasterTable master;
        int MRI = 0;
        QString mriLabel;
        QString photoFile;
        std::optional<QByteArray> photoBytes;
    };
    void keepBaseline(int t, int r);
    // Puts back what the save changed that the server does not hold: the
    // record while its file was not stored, the master rows always.
    void undoSave();
    std::optional<SaveBaseline> baseline_;
    bool recordOnServer_ = false;
    bool masterWritten_ = false;
    // A file of the save went out whole and its answer never came: the
    // server may hold it. Nothing of it is given back, and the station
    // reads the server's files again before it saves.
    bool recordMaybeOnServer_ = false;
    bool masterMaybeOnServer_ = false;
    // Editing access was withdrawn once the master file had gone whole: its
    // answer, on its way, decides what the user is told (savedSince()).
    bool withdrawnAfterMaster_ = false;
    // The person is new and its master row was picked as free when the
    // editor opened; until the server holds the record, another station's
    // save may take that row.
    bool masterRowReserved_ = false;
    // The person came with a fresh master row ("Create New Record"), not
    // with a row of the master records, which stays theirs wherever their
    // record goes.
    bool freshRow_ = false;
    // The master rows this save wrote its person onto: one it leaves for
    // another record goes back to that record's person, and one still
    // holding its person is not another's.
    std::vector<int> rowsWritten_;
    // The changes the server had told of when this save's record file was
    // made from the server's latest.
    int heardAtRound_ = 0;
    // The person's cells (PersonCells) as this save's last stored record
    // file holds them.
    std::optional<QList<QByteArray>> storedCells_;
    // This save sent the record's photo: the local copy is the server's.
    bool photoSentThisSave_ = false;
    // The server's record names a photo that has not reached it yet: the
    // window stays changed until a save sends it.
    bool photoDue_ = false;
    // The boxes as the window was filled: what CANCEL brings back while the
    // record is a reservation the server does not hold.
    RecordForm formAsFilled_;
    // The boxes before this window's first completed save and as its last
    // one saved them: a box they changed that the server holds at its old
    // value again goes up again with the next save.
    std::optional<std::pair<RecordForm, RecordForm>> savedChange_;
    RecordForm changesCountedFrom(const RecordForm& latest) const;
    // The person's record as the event's file held it when the boxes were
    // filled (none for a person this window adds until the server holds
    // them): a field the file holds otherwise now was changed by another
    // station, whose own master upload this save's may have replaced.
    std::optional<RecordForm> recordAsFilled_;

    PersonRecords& records_;
    Client& client_;
    ServerProtocol& protocol_;
    BulkContents& contents_;
    FeatureState& features_;
    const GlobalParms& globals_;
    FileDialogs& dialogs_;
    // The stored date of birth the box was filled from.
    QString dobAsStored_;
    bool changed_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool saving_ = false;
    bool forced_ = false;
    // The user closed the window while its save was past the record file:
    // the window is hidden and the save runs to its end, then the window
    // closes.
    bool detached_ = false;
    // The way out waits for this save's end (holdWayOut); it stopped the
    // save rather than let it finish.
    std::function<void()> wayOutResume_;
    bool stoppedForWayOut_ = false;
    // Editing access was withdrawn while the window held unsaved work.
    bool frozen_ = false;
    QPointer<QDialog> warning_;
};

} // namespace qev
