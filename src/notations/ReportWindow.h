#pragma once

#include "notations/ReportScans.h"
#include "platform/VbTimer.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qev {

class FileDialogs;
class LogSnapshot;
class MessageBoxes;
class Printers;
class RichTextBox;

// What a report window needs of the station.
struct ReportContext {
    MessageBoxes& boxes;
    Printers& printers;
    FileDialogs& dialogs;
    QString agencyText;
    QString teamText;
    QString caseNumber;
    QString deskTopPath;
};

// The design both report windows share: a snapshot of the Main Log is cut
// into reports, one of which shows in `RTB`, where the user finds text,
// highlights whole words, prints and saves it. The selector (hot keys or
// names) and the cutting are the windows' own.
class ReportWindow : public QDialog {
    Q_OBJECT
public:
    // The highlight colour of "Find and Highlight" (its own background).
    static QColor highlightColor() { return {255, 255, 128}; }

    ReportWindow(ReportContext context, int focusMs, QWidget* parent = nullptr);
    ~ReportWindow() override;

    QFrame* leftPanel = nullptr;
    QFrame* selectorBox = nullptr;
    QLabel* heading = nullptr;
    QLabel* status = nullptr;
    QLineEdit* SearchText = nullptr;
    QPushButton* FindButton = nullptr;
    QPushButton* FindHighlightButton = nullptr;
    QPushButton* SaveDoc = nullptr;
    QPushButton* PrintHKReport = nullptr;
    QFrame* whiteBar = nullptr;
    RichTextBox* RTB = nullptr;

    VbTimer SearchTIM{1000};
    VbTimer FNDTim{2000};
    VbTimer Focustim;

    bool FindActive = false;
    int NextStart = 0;

    // The Find button: the next hit (anywhere in words, case not significant).
    void FindNext();
    // "Find and Highlight": every whole-word hit, "N Found" for two seconds.
    void HighlightAll(const QString& text, const QColor& color);
    // Highlights the box's selection; the caret ends at its end.
    static void HighlightSelection(RichTextBox& box, const QColor& color);
    void printReport();
    void saveReport();

    // Writes the title block into an empty box, then entries after it.
    void writeTitle(RichTextBox& box, const QString& eventLine, const QString& titleLine) const;
    static void appendEntries(RichTextBox& box, const QList<ReportScans::Entry>& entries);
    // The scan's entries after the title block, scanned and put in in steps
    // of the box's own queue, an entry at a time, so that the station
    // answers meanwhile: what reads the box first puts in the rest, what
    // replaces it drops the rest. `done` gets the number of entries once
    // all of them are in, or -1 when the build failed.
    static void queueEntries(RichTextBox& box, std::shared_ptr<ReportScans::EntryScan> scan,
                             std::function<void(int count)> done);

    // The snapshot a report is cut from: the Main Log copied in steps of its
    // own queue, as it stands once what came before is in (what arrives
    // meanwhile goes in after the copy), `length` characters from `position`
    // on left out. `taken` gets it from the event loop; nothing is taken
    // for a window that closed meanwhile.
    void takeSnapshot(RichTextBox& mainLog, int position, int length,
                      std::function<void(std::shared_ptr<const LogSnapshot>)> taken);

    // "N Entry Located" / "N Entries Located".
    static QString entriesLocated(int count);

protected:
    // The status line's text when a hit count has had its two seconds.
    virtual QString entryStatus() const = 0;
    // The print dialog's title.
    virtual QString printTitle() const = 0;
    // A report has just been put into RTB: the search starts anew.
    void reportShown();
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    ReportContext context_;
};

} // namespace qev
