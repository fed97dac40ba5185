#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace qev {

class Client;
class FileDialogs;
class LogSearch;
class MainViews;
class Printers;
class RichTextBox;

// Paper and file copies of the four log boxes, and the plain-text copy of the
// Main Log's selection: the File menu's "Print" and "Save" items and the Main
// Log popup's "Copy Selected Text".
class LogCopies : public QObject {
    Q_OBJECT
public:
    // Margins of a printed log on every side.
    static constexpr int kPrintMarginTwips = 1000;

    LogCopies(Client& client, MainViews& views, Printers& printers, FileDialogs& dialogs,
              QObject* parent = nullptr);
    ~LogCopies() override;

    // Prints the whole box after the print dialog; Cancel prints nothing.
    // The box is printed as it stands once what was queued for it when the
    // user asked is in, in steps that let the station answer meanwhile; so
    // is one saved. A print or save that fails is told, never passed over.
    void printLog(RichTextBox& box);

    // One save item: the name offered, the dialog's title and its file type.
    struct SaveItem {
        QString fileName;
        QString title;
        QString filter;
    };
    // Asks where to save and writes the box's rich text there. The box's
    // text is taken in its steps; the file is then written in steps of its
    // own, so the box takes what arrives meanwhile. Saves reach their files
    // in the order asked.
    void saveLog(RichTextBox& box, const SaveItem& item);
    // Whether a save asked is not yet in its file (or failed).
    bool saving() const { return *saves_ > 0; }

    // Starts putting a stretch of a file on the disk without waiting for it,
    // as sync_file_range does; its answer is not relied on.
    using WriteBackStart = std::function<int(int fd, qint64 offset, qint64 length)>;
    // Waits until a file's data is on the disk: 0, or -1 with errno set, as
    // fdatasync answers.
    using DiskSync = std::function<int(int fd)>;
    // The system's calls unless replaced (a slow or failing disk in a test);
    // a save takes them as they are when its file starts.
    WriteBackStart startWriteBack;
    DiskSync syncToDisk;

    void mnuPrint_Click();
    void mnuPrintNPP_Click();
    void mnuPrintADMIN_Click();
    void mnuPrintNOC_Click();
    void mnuSave_Click();
    void mnuSaveNPP_Click();
    void mnuSaveADMIN_Click();
    void mnuSaveNOCcopy_Click();
    // The Main Log popup's "Copy Selected Text", with the text that was
    // selected when the popup opened (a live update moves the selection).
    void mnuMLCopyText_Click(const QString& selected);
    // Puts "Copy Selected Text" first in the Main Log popup, among the items
    // that are enabled only while text is selected.
    void addCopyItem(LogSearch& search);

private:
    struct PendingFile;
    void stepFiles();

    Client& client_;
    MainViews& views_;
    Printers& printers_;
    FileDialogs& dialogs_;
    // Saves asked and not yet ended, shared with what each save holds.
    std::shared_ptr<int> saves_ = std::make_shared<int>(0);
    // Files whose text is taken, written one after the other.
    std::deque<std::unique_ptr<PendingFile>> files_;
    QTimer fileSteps_;
};

} // namespace qev
