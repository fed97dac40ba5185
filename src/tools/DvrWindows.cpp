/*
 * Builds the three DVR windows at fixed twip geometry converted by px, and connects them to the
 * stored DVR address. The address window checks and saves a typed address. The logon window opens
 * it modally and rereads the stored address afterwards. The legacy viewer drives a DvrBrowser: Go
 * or Enter starts a navigation, and the browser's completion and error signals come back to
 * navigateComplete and navigateError. Both of these stay silent while Timer1 runs after load.
 * Errors map through navigationBoxes to a message, except a failed redirect, which goes to
 * offerRedirect. Closing the viewer stops the browser and calls onClosed.
 */
#include "tools/DvrWindows.h"

#include "platform/MessageBox.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/Shutdown.h"
#include "tools/DvrAddress.h"
#include "tools/DvrBrowser.h"
#include "tools/WindowLooks.h"
#include "views/Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <map>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Line break used inside message box texts, in the help box and the redirect question.
const QString crlf = u"\r\n"_s;

// Stores the DVR address; a failure is told to the user, since the address
// they chose would otherwise be lost without a word.
bool saveAddress(Client& client, const QString& address)
{
    // The result lets saveAndClose keep its window open after a failure; navigateComplete ignores
    // it, since the box has already told the user.
    if (SaveDVRIPFile(client.shell.AppDataPath, address))
        return true;
    client.boxes().show(u"Save Error"_s, u"The DVR address could not be saved."_s, BoxIcon::Exclamation);
    return false;
}

// Title and text of the box shown for one navigation status code.
struct NavigationBox {
    QString text;
    QString title;
};

// Built once on first call; a status code missing from the map gets only the beep in
// navigateError, and no box.
const std::map<std::int32_t, NavigationBox>& navigationBoxes()
{
    static const std::map<std::int32_t, NavigationBox> boxes{
        {DvrBrowser::kInvalidUrl, {u"The IP Address entered was invalid on this LAN.    "_s, u"Error"_s}},
        {std::int32_t(0x800C0003u), {u"No Session.    "_s, u"Error"_s}},
        {DvrBrowser::kCannotConnect, {u"DVR Not Found at this address - Unable to connect.    "_s, u"UTL"_s}},
        {DvrBrowser::kResourceNotFound, {u"DVR Not Found at this address - Unable to connect.   "_s, u"UTL"_s}},
        {DvrBrowser::kObjectNotFound, {u"DVR Not Found at this address - Unable to connect.   "_s, u"UTL"_s}},
        {DvrBrowser::kDataNotAvailable, {u"DVR Data Not Available.    "_s, u"Error"_s}},
        {DvrBrowser::kConnectionTimeout,
         {u"Connection Timeout - DVR Not Found at this Address.    "_s, u"Time Out"_s}},
        {DvrBrowser::kInvalidRequest, {u"Invalid Request.    "_s, u"Error"_s}},
        {DvrBrowser::kUnknownProtocol, {u"Device responded with an unknown protocol.    "_s, u"Error"_s}},
        {DvrBrowser::kSecurityProblem, {u"Security Problem.    "_s, u"Error"_s}},
        {std::int32_t(0x800C0010u), {u"Could Not Initiate the WEB Client Plugin.   "_s, u"Error"_s}},
        {DvrBrowser::kInvalidCertificate, {u"Invalid Certificate.    "_s, u"Error"_s}},
    };
    return boxes;
}

} // namespace

// ---- the address window ------------------------------------------------------------

DvrAddressWindow::DvrAddressWindow(Client& client, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , client_(client)
{
    setObjectName(u"IPChange"_s);
    setWindowTitle(u"Default Ulmet Phone IP"_s);
    setFixedSize(px(5550), px(1410));
    setModal(true);

    Label1 = plainLabel(this, "Label1", u"Current IP:"_s);
    Label1->setFont(tahoma(14.25));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(px(120), px(180), px(1815), px(435));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(u"Text1"_s);
    Text1->setAccessibleName(u"Current IP"_s);
    Text1->setFont(tahoma(14.25));
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setGeometry(px(2055), px(180), px(3255), px(435));
    Text1->installEventFilter(this);
    Command1 = new QPushButton(u"Exit"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setAutoDefault(false);
    Command1->setGeometry(px(2055), px(735), px(3255), px(435));
    connect(Command1, &QPushButton::clicked, this, &DvrAddressWindow::Command1_Click);

    Text1->setText(GetGoodPath(client_.shell.AppDataPath));
    Text1->setCursorPosition(int(Text1->text().size()));
    IPEdited = false;
    centreOnScreen(this);
}

void DvrAddressWindow::saveAndClose()
{
    const QString address = ValidateIP(Text1->text());
    if (address == u"0"_s || address.size() < 7) {
        client_.boxes().show(u"Invalid IP"_s, u"Please enter a valid IPv4 Address"_s, BoxIcon::Exclamation);
        return;
    }
    // The box shows the validated form before saving, so after a failed save the user sees what
    // was tried.
    Text1->setText(address);
    if (!saveAddress(client_, address))
        return;
    // Reached only after a successful save; a failed save leaves the window open and edited.
    close();
}

void DvrAddressWindow::Command1_Click()
{
    // An unedited window closes without writing the stored address.
    if (!IPEdited) {
        close();
        return;
    }
    saveAndClose();
}

bool DvrAddressWindow::Text1_KeyPress(QChar key)
{
    // Enter is always swallowed, whether it closed the window or only showed a box.
    if (key == u'\r') {
        if (!IPEdited)
            close();
        else
            saveAndClose();
        return false;
    }
    // Runs once, on the first key other than Enter, even a key that is then refused: for example
    // "a" turns the window yellow and relabels the button, but types nothing.
    if (!IPEdited) {
        IPEdited = true;
        Command1->setText(u"Save and Exit"_s);
        fillBackground(this, QColor(255, 255, 0));
    }
    // Only digits, "." and Backspace reach the box.
    return (key >= u'0' && key <= u'9') || key == u'.' || key == u'\b';
}

bool DvrAddressWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Stays null for keys that carry no text, which then pass through untouched.
        QChar typed;
        // Tab moves the focus on, as it does in every window; it types nothing.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return QDialog::eventFilter(watched, event);
        // Return and Backspace are mapped to the characters Text1_KeyPress tests for. Delete is
        // left out so that it edits as usual instead of being treated as a typed character and
        // refused.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            typed = u'\r';
        else if (key->key() == Qt::Key_Backspace)
            typed = u'\b';
        else if (key->key() != Qt::Key_Delete && !key->text().isEmpty())
            typed = key->text().front();
        // Keys that type nothing (arrows, Delete) move or edit as usual.
        if (!typed.isNull() && !Text1_KeyPress(typed))
            return true;
    }
    // Events for other objects, other event types and accepted keys go on to the line edit
    // unchanged.
    return QDialog::eventFilter(watched, event);
}

// ---- the logon information ------------------------------------------------------------

DvrLogonInfo::DvrLogonInfo(Client& client)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , client_(client)
{
    // The logon window is a tool window with no owner, so it stays independent of the main window.
    setObjectName(u"DVRLoginINFO"_s);
    setWindowTitle(u"Ulmet Phone DVR Logon Information"_s);
    setFixedSize(px(12675), px(6990));

    // The instructions stand in the picture's place, stating the default address
    // and the default logons of each DVR generation.
    Picture1 = plainLabel(this, "Picture1",
                          u"Ulmet Phone DVR default IP Address: "_s + DefaultDVRIP() + u"\n\n"_s +
                              u"Corvel Technologies DVRs:  User Name \"admin\"   Password \"790213\"\n"_s +
                              u"Ulmet DVRs purchased after 5/2020:  User Name \"admin\"   Password \"qulvan274\"\n\n"_s +
                              u"Open the Ulmet Phone Viewer from the View menu and log on with these."_s);
    // The instructions fill the whole window as its background; the frame, box and button created
    // after it are stacked above it.
    Picture1->setGeometry(0, 0, width(), height());
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setContentsMargins(px(360), px(360), px(360), px(360));
    Picture1->setFont(tahoma(14.25));
    Picture1->setWordWrap(true);
    fillBackground(Picture1, QColor(224, 232, 240));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(u"Frame1"_s);
    Frame1->setFrameShape(QFrame::NoFrame);
    // Lies over the top of the instructions; showAddress shows it only when a different address is
    // stored.
    Frame1->setGeometry(px(240), px(240), px(12195), px(735));
    fillBackground(Frame1, Qt::white);
    Label1 = plainLabel(Frame1, "Label1", QString());
    Label1->setFont(tahoma(24));
    // Fills the frame, so the address text sits on the white box.
    Label1->setGeometry(0, 0, Frame1->width(), Frame1->height());

    Picture2 = new QFrame(this);
    Picture2->setObjectName(u"Picture2"_s);
    Picture2->setFrameShape(QFrame::Box);
    Picture2->setAccessibleDescription(u"The Ulmet Phone"_s);
    Picture2->setGeometry(px(9600), px(3480), px(2700), px(2160));

    Command1 = new QPushButton(u"Change Default IP Address"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(px(360), px(6120), px(3255), px(495));
    connect(Command1, &QPushButton::clicked, this, &DvrLogonInfo::Command1_Click);

    Label2 = plainLabel(this, "Label2", u"Use Legacy Ulmet Phone Viewer"_s);
    Label2->setFont(tahoma(12));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFrameShape(QFrame::Box);
    fillBackground(Label2, QColor(255, 255, 192));
    Label2->setGeometry(px(4200), px(6120), px(4200), px(495));

    centreOnScreen(this);
    // Runs at construction; DvrViewers runs it again whenever the hidden window is shown anew.
    showAddress();
}

void DvrLogonInfo::showAddress()
{
    const QString address = GetGoodPath(client_.shell.AppDataPath);
    // When the stored address equals the default, the frame is hidden and the instructions'
    // default address shows through.
    if (address != DefaultDVRIP()) {
        Frame1->show();
        Label1->setText(u"Ulmet Phone IP = "_s + address);
    } else {
        Frame1->hide();
        Label1->clear();
    }
}

void DvrLogonInfo::Command1_Click()
{
    // Lives on the stack: execModal blocks until the window closes, and then the address is reread
    // because the window may have saved a new one.
    DvrAddressWindow window(client_, this);
    execModal(window);
    showAddress();
}

// ---- the legacy viewer ---------------------------------------------------------------

DvrLegacyViewer::DvrLegacyViewer(Client& client, ProcessCopies& copies)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , client_(client)
{
    setObjectName(u"DVRMain"_s);
    setWindowTitle(u" DVR Access"_s);
    setFont(tahoma(8.25));

    Command2 = new QPushButton(u"?"_s, this);
    Command2->setObjectName(u"Command2"_s);
    Command2->setAccessibleDescription(u"DVR Help"_s);
    Command2->setFont(tahoma(8.25, true));
    Command2->setGeometry(px(60), px(60), px(300), px(300));
    connect(Command2, &QPushButton::clicked, this, &DvrLegacyViewer::Command2_Click);

    Label1 = plainLabel(this, "Label1", u"IP Address of your DVR on this LAN:"_s);
    Label1->setFont(tahoma(9.75, true));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(px(480), px(120), px(4200), px(360));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(u"Text1"_s);
    Text1->setAccessibleName(u"IP Address of your DVR on this LAN"_s);
    Text1->setGeometry(px(4800), px(120), px(3600), px(360));
    connect(Text1, &QLineEdit::returnPressed, this, [this] {
        // Enter navigates only with more than two characters in the box, whereas the Go button
        // needs only a non-empty box.
        if (Text1->text().size() > 2)
            Command1_Click();
    });
    Command1 = new QPushButton(u"Go"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setFont(tahoma(9.75, true));
    Command1->setGeometry(px(8520), px(120), px(900), px(360));
    connect(Command1, &QPushButton::clicked, this, &DvrLegacyViewer::Command1_Click);

    // The browser gets the process copies, in which its pages are parsed.
    WB = new DvrBrowser(copies, this);
    WB->setObjectName(u"WB"_s);
    connect(WB, &DvrBrowser::NavigateComplete, this, &DvrLegacyViewer::navigateComplete);
    connect(WB, &DvrBrowser::NavigateError, this,
            [this](const QString&, std::int32_t statusCode) { navigateError(statusCode); });

    Mask = plainLabel(this, "Mask", u"Ulmet Phone DVR"_s);
    Mask->setAlignment(Qt::AlignCenter);
    Mask->setFont(tahoma(36, true));
    Mask->setAccessibleDescription(u"Splash"_s);
    setTextColour(Mask, QColor(255, 255, 192));
    fillBackground(Mask, QColor(0, 64, 64));

    // One-shot: the first firing disables the timer, so enabled() is true only during the 2000 ms
    // after each load.
    connect(&Timer1, &VbTimer::fired, this, [this] { Timer1.setEnabled(false); });
}

void DvrLegacyViewer::load()
{
    // Restarted at every opening; completions and errors in this span neither uncover the page nor
    // report anything.
    Timer1.setEnabled(true);
    setFixedSize(px(15700), px(11000));
    // The browser is sized from the fixed size just set: starting 120 twips in and 360 twips
    // narrower, it leaves 240 twips on the right. Starting 600 down and 1200 shorter, it leaves
    // 600 twips below.
    WB->setGeometry(px(120), px(600), width() - px(360), height() - px(1200));
    Mask->setGeometry(px(120), px(600), px(15375), px(9735));
    // An earlier page is cleared and the splash raised over the browser, so a reopened window
    // starts covered.
    WB->clear();
    Mask->show();
    Mask->raise();
    // Filled from the stored address, which is what navigateComplete stores back once a page
    // loads.
    Text1->setText(GetGoodPath(client_.shell.AppDataPath));
    centreOnScreen(this);
}

void DvrLegacyViewer::Command1_Click()
{
    if (Text1->text().isEmpty())
        return;
    WB->Navigate(Text1->text());
    // The wait cursor lasts until navigateComplete, navigateError or closeEvent unsets it.
    setCursor(Qt::WaitCursor);
}

void DvrLegacyViewer::navigateComplete()
{
    // The cursor is restored even within the first 2 s, though nothing else happens then.
    unsetCursor();
    if (Timer1.enabled())
        return;
    // Every completion after the timer hides the splash and stores the box's current text, not the
    // address actually loaded.
    Mask->hide();
    saveAddress(client_, Text1->text());
}

void DvrLegacyViewer::navigateError(std::int32_t statusCode)
{
    unsetCursor();
    // Errors within the first 2 s neither beep nor show a box.
    if (Timer1.enabled())
        return;
    client_.boxes().beep();
    // A failed redirect asks the user instead of showing a box; other codes look up
    // navigationBoxes.
    if (statusCode == DvrBrowser::kRedirectFailed) {
        offerRedirect(WB->redirectTarget());
        return;
    }
    const auto& boxes = navigationBoxes();
    if (const auto box = boxes.find(statusCode); box != boxes.end())
        client_.boxes().show(box->second.title, box->second.text, BoxIcon::Exclamation);
}

void DvrLegacyViewer::offerRedirect(const QUrl& target)
{
    // The address box keeps the device's own address, which is what is stored
    // once a page loads: the user's web browser follows the redirect itself.
    WaitGuard open(this, WaitGuard::Hiding);
    // The password is left out of the text the user sees, but the navigation below uses the target
    // in full.
    const QString shown = target.toString(QUrl::RemovePassword);
    const BoxAnswer answer = client_.boxes().show(
        u"DVR Redirect"_s,
        u"The DVR sends this page on to another address:"_s + crlf + shown + crlf + crlf + u"Open that address?"_s,
        BoxIcon::Question, BoxButtons::YesNo);
    // Only a Yes answer navigates, and only when the guard does not report the window closed while
    // the question was up.
    if (answer != BoxAnswer::Yes || open.closed())
        return;
    WB->Navigate(target.toString());
    setCursor(Qt::WaitCursor);
}

QString DvrLegacyViewer::helpText()
{
    // The example address in the help comes from DefaultDVRIP, so it matches the logon window's
    // instructions.
    return u"The VORN Qevarin program can access the network video stream produced by your CORVELTECH Ulmet DVR."_s +
           crlf +
           u"To do this, you must provide the IP Address of your DVR.  You can find the address in the NETWORK "
           u"SETTINGS menu on your DVR.  "_s +
           crlf + crlf + u"The IP should resemble something like this: \""_s + DefaultDVRIP() + u"\"."_s + crlf +
           u"You do not need to include a Port Number."_s + crlf + crlf +
           u"Corvel Technologies DVRs have a default User Name of \"admin\" and a default Password of \"790213\""_s +
           crlf + crlf + u"Ulmet DVRs purchased after 5/2020 have a default"_s + crlf +
           u"User Name of \"admin\" and a default Password"_s + crlf + u"of \"qulvan274\""_s;
}

void DvrLegacyViewer::Command2_Click()
{
    client_.boxes().show(u"DVR Help"_s, helpText(), BoxIcon::Information);
}

void DvrLegacyViewer::closeEvent(QCloseEvent* event)
{
    // The base handler accepts the event, so the window always closes, and the steps below always
    // run.
    QWidget::closeEvent(event);
    // The user has left the window: a navigation still running ends here, so
    // that no late box appears and no late page stores its address.
    WB->Stop();
    // The timer is stopped as well, so the next load starts a full 2 s span of its own.
    unsetCursor();
    Timer1.setEnabled(false);
    // DvrViewers sets this to clear DVRMainOpen, so the next menu click reloads the window.
    if (onClosed)
        onClosed();
}

} // namespace qev
