#pragma once

#include <QObject>
#include <QString>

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
    // Asks where to save and writes the box's rich text there.
    void saveLog(RichTextBox& box, const SaveItem& item);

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
    Client& client_;
    MainViews& views_;
    Printers& printers_;
    FileDialogs& dialogs_;
};

} // namespace qev
