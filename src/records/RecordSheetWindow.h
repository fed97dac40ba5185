#pragma once

#include "platform/VbTimer.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;

namespace qev {

class BulkContents;
class Client;
class FileDialogs;
class PersonRecords;
class Printers;
class RichTextBox;
class ServerProtocol;
struct GlobalParms;

// What the record sheet works with.
struct RecordSheetContext {
    PersonRecords& records;
    Client& client;
    ServerProtocol& protocol;
    BulkContents& contents;
    const GlobalParms& globals;
    Printers& printers;
    FileDialogs& dialogs;
};

// The record sheet: one person record of the event as a read-only rich text
// document with the person's photo, fetched from the server, that the user
// prints or saves as an RTF file. It shows the record it was opened for, and
// clears the records' "sheet open" flag when it closes.
class RecordSheetWindow : public QWidget {
    Q_OBJECT
public:
    RecordSheetWindow(const RecordSheetContext& context, int type, int record, QWidget* parent = nullptr);
    ~RecordSheetWindow() override;

    RichTextBox* RTB = nullptr;
    RichTextBox* RTBack = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* mnuExit = nullptr;

    // The waiting text's dots, and the limit of the wait for the photo.
    VbTimer DotTIM{320};
    VbTimer GetNewPicTIM{3500};

    // Asks the server for the photo, or builds the sheet at once when the
    // record has none. Call once, after the window is shown.
    void load();
    // Builds the whole sheet from the record as it is now.
    void Fillerup();
    // The sheet is built (and locked).
    bool built() const { return built_; }
    QString statusText() const { return status_; }

    void saveAsDocument();
    void print();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString fullName() const;
    QString firstName() const;
    QByteArray photoName() const;
    void requestPhoto();
    void dotTick();
    void photoTimedOut();
    void showBuilt(const QString& caption);

    RecordSheetContext context_;
    const int type_;
    const int record_;
    // The fitted photo, and where it lies in the work folder (empty: none).
    QImage Pic1;
    QString photoPath_;
    QString status_;
    bool built_ = false;
    bool closed_ = false;
};

// Opens the sheet of the record the records list selected, one at a time.
class RecordSheetOpener {
public:
    explicit RecordSheetOpener(const RecordSheetContext& context);

    void show();
    void close();
    RecordSheetWindow* window() const { return window_; }

private:
    RecordSheetContext context_;
    QPointer<RecordSheetWindow> window_;
};

} // namespace qev
