#pragma once

#include "platform/VbTimer.h"

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QUrl;

namespace qev {

class Client;
class DvrBrowser;
class ProcessCopies;

// "Default Ulmet Phone IP": the stored DVR address, changed by typing. The
// first key typed of any kind marks it edited (yellow, "Save and Exit"); only
// digits, "." and Backspace are taken, and Tab moves the focus, typing
// nothing. Enter or the button then save a valid address and close, or show
// "Invalid IP"; unedited, they just close.
class DvrAddressWindow : public QDialog {
    Q_OBJECT
public:
    DvrAddressWindow(Client& client, QWidget* owner);

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    bool IPEdited = false;

    void Command1_Click();
    // One typed character; false when it is swallowed.
    bool Text1_KeyPress(QChar key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveAndClose();

    Client& client_;
};

// "Ulmet Phone DVR Logon Information": the logon instructions, the stored
// address when it is not the default, and the button to change it.
class DvrLogonInfo : public QWidget {
    Q_OBJECT
public:
    explicit DvrLogonInfo(Client& client);

    QLabel* Picture1 = nullptr;  // the logon instructions
    QFrame* Frame1 = nullptr;    // white box over the default address
    QLabel* Label1 = nullptr;    // "Ulmet Phone IP = " + address
    QPushButton* Command1 = nullptr;
    QFrame* Picture2 = nullptr;  // the device
    QLabel* Label2 = nullptr;    // "Use Legacy Ulmet Phone Viewer"

    // Shows the stored address over the picture, or lets the picture's
    // default show.
    void showAddress();
    // Opens the address window modally, then shows the address again.
    void Command1_Click();

private:
    Client& client_;
};

// " DVR Access": the legacy viewer of the DVR's page. The page area starts
// covered by a splash; the first page that loads at least 2 s after opening
// uncovers it and stores the address box's text as the DVR address, as does
// every later one. Navigation errors in those first 2 s are not reported; a
// page sent on to another address is opened only when the user asks for it.
// Closing the window ends the navigation still running.
class DvrLegacyViewer : public QWidget {
    Q_OBJECT
public:
    DvrLegacyViewer(Client& client, ProcessCopies& copies);

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr; // "Go"
    QPushButton* Command2 = nullptr; // "?"
    DvrBrowser* WB = nullptr;
    QLabel* Mask = nullptr;
    VbTimer Timer1{2000};

    // The load steps, run at each opening.
    void load();
    void Command1_Click();
    void Command2_Click();
    void navigateComplete();
    void navigateError(std::int32_t statusCode);
    void offerRedirect(const QUrl& target);

    // The help box's text.
    static QString helpText();

    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Client& client_;
};

} // namespace qev
