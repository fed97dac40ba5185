/*
 * Runs the connect dialog, where the user gives a name and either takes the address the server
 * locator found or types one. CONNECT binds the server socket to the chosen adapter's port and
 * connects to the greeting port. RDTIM then sends one greeting once the socket is connected, and
 * Redirect reconnects to the port the server names. Timer1 polls that reconnection and opens the
 * permission window once it connects, while Timer2 bounds the wait and ends it with a failure box.
 * GetIPtim switches to the automatic method if the locator finds the server while the dialog is
 * open, and unload stops every timer.
 */
#include "shell/ConnectFormNEW.h"
#include "platform/PlainText.h"

#include "shell/FrmReqPerm.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/OptionClick.h"
#include "platform/TypedText.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "shell/ServerLink.h"

#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Converts a layout size in twips to pixels at 15 twips each: px(6300) is 420, so the dialog is
// 420 by 280 pixels.
constexpr int px(int twips) { return twips / 15; }
const QString crlf = u"\r\n"_s;
const QString namePlaceholder = u"Name"_s;
const QString addressPlaceholder = u"Enter IP Address"_s;
const QString locatedAt = u"VORN Tessivane located at "_s;
const QString notLocated = u"Unable to locate VORN Tessivane"_s;
// RDTIM ticks the socket may spend unconnected before the greeting is given up.
constexpr int kGreetTicksAllowed = 4;

void setBold(QWidget* w, bool bold)
{
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// Cuts `word` off the end of `text`, then off its start.
QString withoutPlaceholder(QString text, const QString& word)
{
    // Runs before the key reaches the box, so "Name" is cut to an empty text and the typed
    // character then becomes the whole entry; text that neither ends nor starts with the word
    // comes back unchanged.
    if (text.endsWith(word))
        text.chop(word.size());
    if (text.startsWith(word))
        text.remove(0, word.size());
    return text;
}

} // namespace

// Builds each control by hand at twip positions converted by px, then wires the buttons, both
// options, the key filter and the five timers; nothing is filled in until load runs.
ConnectFormNEW::ConnectFormNEW(ServerJoin& join, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , join_(join)
{
    setObjectName(u"ConnectFormNEW"_s);
    setWindowTitle(u"Connect to VORN Tessivane"_s);
    setFixedSize(px(6300), px(4200));

    Label2 = plainLabel(u"Connect to incident as"_s, this);
    Label2->setObjectName(u"Label2"_s);
    Label2->setGeometry(px(240), px(120), px(5800), px(300));
    Text2 = new QLineEdit(this);
    Text2->setObjectName(u"Text2"_s);
    Text2->setAccessibleName(u"User name"_s);
    Text2->setGeometry(px(240), px(450), px(5800), px(360));
    Label2->setBuddy(Text2);

    auto* frame = new QGroupBox(u"Connect Method"_s, this);
    frame->setObjectName(u"Frame1"_s);
    frame->setGeometry(px(240), px(960), px(5800), px(2280));
    Frame1 = frame;
    Option1 = new QRadioButton(u"Automatic"_s, frame);
    Option1->setObjectName(u"Option1"_s);
    Option1->setGeometry(px(200), px(360), px(5400), px(300));
    Option2 = new QRadioButton(u"Manually Enter the VORN Tessivane IP Address"_s, frame);
    Option2->setObjectName(u"Option2"_s);
    Option2->setGeometry(px(200), px(720), px(5400), px(300));
    Text1 = new QLineEdit(frame);
    Text1->setObjectName(u"Text1"_s);
    Text1->setAccessibleName(u"Server address"_s);
    Text1->setGeometry(px(480), px(1100), px(3000), px(360));
    Label1 = plainLabel(locatedAt, frame);
    Label1->setObjectName(u"Label1"_s);
    Label1->setGeometry(px(200), px(1620), px(5400), px(300));

    Command1 = new QPushButton(u"CONNECT"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(px(1560), px(3420), px(1500), px(420));
    Command2 = new QPushButton(u"Cancel"_s, this);
    Command2->setObjectName(u"Command2"_s);
    Command2->setGeometry(px(3240), px(3420), px(1500), px(420));
    // Enter belongs to the name box alone; the buttons take no default.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);

    connect(Command1, &QPushButton::clicked, this, &ConnectFormNEW::ConnectToServer);
    connect(Command2, &QPushButton::clicked, this, &ConnectFormNEW::reject);
    // Either option's click re-applies the method, so Text1 is enabled only while Automatic is not
    // checked.
    onOptionClick(Option1, this, [this] { ApplyConnectMethod(); });
    onOptionClick(Option2, this, [this] { ApplyConnectMethod(); });
    Text1->installEventFilter(this);
    Text2->installEventFilter(this);

    connect(&FocusTIM, &VbTimer::fired, this, &ConnectFormNEW::FocusTIM_Timer);
    connect(&GetIPtim, &VbTimer::fired, this, &ConnectFormNEW::GetIPtim_Timer);
    connect(&RDTIM, &VbTimer::fired, this, &ConnectFormNEW::RDTIM_Timer);
    connect(&Timer1, &VbTimer::fired, this, &ConnectFormNEW::Timer1_Timer);
    connect(&Timer2, &VbTimer::fired, this, &ConnectFormNEW::Timer2_Timer);
}

void ConnectFormNEW::markChosenOption()
{
    // The checked option is drawn bold and the other in normal weight.
    setBold(Option1, Option1->isChecked());
    setBold(Option2, Option2->isChecked());
}

void ConnectFormNEW::showLocated()
{
    // Switches to the automatic method: the located address is shown and the typed-address box is
    // locked.
    Option1->setEnabled(true);
    Option1->setChecked(true);
    Text1->setEnabled(false);
    Label1->setText(locatedAt + join_.client().shell.ServerIP);
    markChosenOption();
}

void ConnectFormNEW::load()
{
    const ShellState& shell = join_.client().shell;
    // Marks the dialog loaded so unload does its work once; the placeholders go in first and are
    // replaced below by a stored name over 2 characters and a host address over 4.
    loaded_ = true;
    GreetTicks = 0;
    Text2->setText(namePlaceholder);
    Text1->setText(addressPlaceholder);
    unsetCursor();

    // An address under 5 characters counts as not located: the manual method is forced and
    // GetIPtim polls for the locator's answer.
    if (shell.ServerIP.size() < 5) {
        Option2->setChecked(true);
        Option1->setEnabled(false);
        Text1->setEnabled(true);
        Label1->setText(notLocated);
        markChosenOption();
        GetIPtim.setEnabled(true);
    } else {
        showLocated();
    }
    // FocusTIM gives the name box focus on its first tick, once the dialog is up.
    FocusTIM.setEnabled(true);
    if (shell.UserName.size() > 2)
        Text2->setText(shell.UserName);
    if (shell.HostIP.size() > 4)
        Text1->setText(shell.HostIP);
}

void ConnectFormNEW::unload()
{
    // A second call, or one before load, does nothing.
    if (!loaded_)
        return;
    loaded_ = false;
    for (VbTimer* t : {&FocusTIM, &GetIPtim, &RDTIM, &Timer1, &Timer2})
        t->setEnabled(false);
    unsetCursor();
    if (isVisible())
        done(QDialog::Rejected);

    // When the client is leaving nothing more happens; otherwise a live link gets the join's
    // ReqDatTim started again and the server shown in panel 5.
    if (join_.ExitRequested)
        return;
    Client& client = join_.client();
    if (client.StatCheck()) {
        join_.ReqDatTim.setEnabled(true);
        client.setPanel(5, u"VORN Server: "_s + client.shell.ServerIP);
    }
}

void ConnectFormNEW::reject()
{
    // Cancel, Escape and the close button all take unload, which stops the timers before closing.
    unload();
}

void ConnectFormNEW::FocusTIM_Timer()
{
    FocusTIM.setEnabled(false);
    Text2->setFocus();
}

void ConnectFormNEW::GetIPtim_Timer()
{
    // Waits for an address of at least 5 characters, then shows the automatic method and stops
    // polling.
    if (join_.client().shell.ServerIP.size() < 5)
        return;
    showLocated();
    GetIPtim.setEnabled(false);
}

void ConnectFormNEW::ApplyConnectMethod()
{
    const QString& serverIP = join_.client().shell.ServerIP;
    Text1->setEnabled(!Option1->isChecked());
    Label1->setText(serverIP.size() < 4 ? notLocated : locatedAt + serverIP);
    markChosenOption();
}

bool ConnectFormNEW::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == Text2) {
        // Enter in the name box connects and is consumed so the dialog does not also act on it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ConnectToServer();
            return true;
        }
        // Limited to texts of at most 5 characters, the placeholder plus one typed character.
        if (!key->text().isEmpty() && Text2->text().size() <= 5)
            Text2->setText(withoutPlaceholder(Text2->text(), namePlaceholder));
    } else if (watched == Text1 && !key->text().isEmpty()) {
        // The address box drops its placeholder on any printable key, whatever its length.
        Text1->setText(withoutPlaceholder(Text1->text(), addressPlaceholder));
    }
    return QDialog::eventFilter(watched, event);
}

void ConnectFormNEW::networkError(int number, const QString& text)
{
    unsetCursor();
    // Reads "TCP/IP Error: #" then the number and text that bindServerSocket gave.
    join_.client().boxes().show(u"Network Error"_s, u"TCP/IP Error: #"_s + QString::number(number) + u" "_s + text,
                                BoxIcon::Critical);
}

bool ConnectFormNEW::connectFrom(quint16 localPort, const QString& host, quint16 port, bool reportFailure)
{
    Client& client = join_.client();
    // The address kept from the adapter choice (empty when null) is overridden by the selected
    // adapter's address when there is one.
    QString localAddress = adapterAddress_.isNull() ? QString() : adapterAddress_.toString();
    if (client.shell.SelectedAdapter)
        localAddress = client.shell.SelectedAdapter->IPAddress;
    int number = 0;
    QString text;
    // The link must leave from this station's chosen adapter and port, and
    // address reuse lets the port bind again while its last connection waits
    // out its close.
    dropStaleDescriptor();
    // The port is not refused since this is the client's own link; on failure nothing connects and
    // the error is boxed only if asked.
    if (!client.bindServerSocket(localAddress, localPort, false, number, text)) {
        if (reportFailure)
            networkError(number, text);
        return false;
    }
    // Only starts the attempt; RDTIM or Timer1 watch its outcome.
    client.WS1.connectToHost(host, port);
    return true;
}

void ConnectFormNEW::dropStaleDescriptor()
{
    // A socket whose connection attempt failed keeps its descriptor, still
    // bound, even once closed, and binding it again then fails. Handing the
    // socket a blank descriptor and aborting it releases both.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    QTcpSocket& socket = join_.client().WS1;
    // A descriptor the socket did not take is closed here so it does not leak.
    if (!socket.setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::NotOpen)) {
        ::close(fd);
        return;
    }
    socket.abort();
}

void ConnectFormNEW::switchTestMode()
{
    Client& client = join_.client();
    // The test code shows the debug button; entering it again while logging runs only clears the
    // box.
    if (join_.hooks.setDebugButtonVisible)
        join_.hooks.setDebugButtonVisible(true);
    if (client.debugLog.TestModeLogging) {
        Text2->clear();
        return;
    }
    client.debugLog.TestModeLogging = true;
    Text2->clear();
    const QHostAddress remote = client.WS1.peerAddress();
    // Starts the log with the peer's address (empty without one) and this station's; if it cannot
    // start, logging is switched off so the code can be entered again.
    if (client.debugLog.DebugLogStart(remote.isNull() ? QString() : remote.toString(), client.localAddress())) {
        client.boxes().show(u"TEST MODE"_s,
                            u"TEST Mode Logging is now active."_s + crlf
                                + u"Data Log file can be found at the following path:"_s + crlf
                                + client.debugLog.DebugLogPath,
                            BoxIcon::Information);
    } else {
        client.boxes().show(
            u"Path Access Error"_s,
            u"An error occurred while accessing this computer's desktop path to store the DeBug Data file!"_s,
            BoxIcon::Critical);
        client.debugLog.TestModeLogging = false;
    }
}

void ConnectFormNEW::ConnectToServer()
{
    Client& client = join_.client();
    ShellState& shell = client.shell;
    // Checked before any validation, so the test code never connects.
    if (Text2->text() == TestModeCode()) {
        switchTestMode();
        return;
    }
    if (join_.hooks.setDebugButtonVisible)
        join_.hooks.setDebugButtonVisible(false);
    // The locator's late answer no longer switches the method once CONNECT is pressed.
    GetIPtim.setEnabled(false);

    if (Text2->text().isEmpty() || Text2->text() == namePlaceholder) {
        client.boxes().show(u"Missing Data"_s, u"Please provide a User Name."_s, BoxIcon::Exclamation);
        return;
    }
    if (shell.ServerIP.size() < 4 && (Text1->text().isEmpty() || Text1->text() == addressPlaceholder)) {
        client.boxes().show(u"Missing Data"_s, u"Please provide a Host IP Address."_s, BoxIcon::Exclamation);
        return;
    }

    // The name goes to the server in the greeting: what it cannot take is
    // named, and the name stays as typed to be changed.
    if (!sendableText(client.boxes(), Text2->text()))
        return;

    // Earlier connection state is reset only after every check has passed.
    if (join_.hooks.resetEarlierConnection)
        join_.hooks.resetEarlierConnection();
    shell.NOCMode = false;

    shell.UserName = Text2->text();
    // Automatic takes the located address; Manual takes the typed text as it stands.
    shell.HostIP = Option1->isChecked() ? shell.ServerIP : Text1->text();

    // CONNECT again starts over: the earlier attempt's wait for the
    // server ends here.
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    setCursor(Qt::WaitCursor);
    // Keep the local end the adapter choice bound before the socket forgets it.
    if (client.WS1.state() != QAbstractSocket::UnconnectedState && client.WS1.localPort() != 0) {
        adapterAddress_ = client.WS1.localAddress();
        adapterPort_ = client.WS1.localPort();
    }
    client.WS1.close();
    // Escape or the way out may close the dialog while the connection
    // starts; a closed dialog must not go on to greet the server.
    const WaitGuard open(this, WaitGuard::Hiding);
    // Leaves from the kept adapter port, else kRedirectLocalPort; a bind failure has already been
    // reported.
    if (!connectFrom(adapterPort_ != 0 ? adapterPort_ : kRedirectLocalPort, shell.HostIP, kGreetingPort))
        return;
    doEvents();
    // The guard turns false once the dialog has been hidden during the event pass.
    if (!open) {
        client.WS1.close();
        return;
    }

    shell.ConnectAttempted = true;
    GreetTicks = 0;
    // RDTIM now waits for the connection with a fresh tick count, then greets.
    RDTIM.setEnabled(true);

    client.Main().setWindowTitle(u"VORN Tessivane Qevarin - "_s + u"v"_s + shell.ClientVersion
                                 + u"           My IP: "_s + client.localAddress() + u"     VORN Tessivane IP: "_s
                                 + shell.ServerIP);
}

QByteArray ConnectFormNEW::greeting() const
{
    const Client& client = join_.client();
    QString digits = client.shell.ClientVersion;
    digits.remove(u'.');
    return "RD" + cp1252::encode(client.localAddress()) + ' ' + cp1252::encode(client.shell.UserName) + ' '
        + cp1252::encode(digits);
}

void ConnectFormNEW::RDTIM_Timer()
{
    Client& client = join_.client();
    if (client.shell.AccessInitDone) {
        RDTIM.setEnabled(false);
        return;
    }
    if (!client.StatCheck()) {
        // With four allowed, ticks 1 to 4 return quietly and tick 5 stops RDTIM, resets the count
        // and reports the server not found.
        if (++GreetTicks <= kGreetTicksAllowed)
            return;
        RDTIM.setEnabled(false);
        GreetTicks = 0;
        unsetCursor();
        client.boxes().show(u"Not Found"_s,
                            u"Unable to locate VORN Tessivane Server!"_s + crlf + u"Check IP Address and try again."_s
                                + crlf + crlf + u"Also, make sure the Network Server is turned on (main PC)"_s,
                            BoxIcon::Exclamation);
        client.WS1.close();
        return;
    }
    // Stopped first: the send lets events run, and a tick inside it must not
    // greet a second time.
    RDTIM.setEnabled(false);
    GreetTicks = 0;
    // The server's redirect is bounded as the reconnection is: a greeting
    // port that takes the greeting and never answers (or closes) ends in
    // "Failed to Connect" rather than a dialog that waits in silence.
    Timer2.setEnabled(false);
    // Disabling first restarts Timer2's count instead of leaving an earlier one running.
    Timer2.setEnabled(true);
    join_.link().SocSNDLogged(greeting());
    doEvents();
}

void ConnectFormNEW::Redirect(int port)
{
    Client& client = join_.client();
    // The wait for this redirect is over; the reconnection's own 5 s start
    // once it is under way.
    Timer2.setEnabled(false);
    client.WS1.close();
    doEvents();
    // The reconnection goes to the server that was greeted and that named
    // the port, whatever the address box says by now.
    redirectPort_ = quint16(port);
    // On failure the bind error is already shown and no timer is armed, so the user presses
    // CONNECT again.
    if (!connectFrom(kRedirectLocalPort, client.shell.HostIP, redirectPort_))
        return;
    doEvents();
    setCursor(Qt::WaitCursor);
    Timer1.setEnabled(true);
    Timer2.setEnabled(true);
    // Saved once the server has named a port, before the reconnection is known to succeed.
    SaveSettings();
}

void ConnectFormNEW::Timer1_Timer()
{
    Client& client = join_.client();
    ShellState& shell = client.shell;
    const QAbstractSocket::SocketState state = client.WS1.state();
    if (state == QAbstractSocket::ConnectedState) {
        shell.IsConnected = true;
        shell.HasConnected = true;
        if (join_.hooks.enableViewButtons)
            join_.hooks.enableViewButtons();
        Timer1.setEnabled(false);
        Timer2.setEnabled(false);
        unsetCursor();
        client.setPanel(6, u"Connecting..."_s);
        client.setPanel(4, u"User: "_s + shell.UserName + u" on "_s + shell.ComputerName);
        client.setPanel(5, u"VORN Server: "_s + shell.HostIP);
        // A typed address that reached the server becomes the server address for the automatic
        // method later.
        if (Option2->isChecked())
            shell.ServerIP = shell.HostIP;
        join_.showPermissionWindow();
        return;
    }
    // An attempt still under way is left to finish: a link slower than one
    // tick must get its chance within the time limit of Timer2.
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        return;
    // Any other state is a failed attempt: close it and start again from the same local port.
    client.WS1.close();
    doEvents();
    // Silent: a port that will not bind yet is tried again at the next tick.
    connectFrom(kRedirectLocalPort, shell.HostIP, redirectPort_, false);
}

void ConnectFormNEW::Timer2_Timer()
{
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    unsetCursor();
    // After the dialog has closed, the timers stop but no box is shown.
    if (!isVisible())
        return;
    Client& client = join_.client();
    client.WS1.close();
    client.boxes().show(u"Failed to Connect"_s,
                        u"CONNECTION FAILED!"_s + crlf + u"Check the Host IP address and try again."_s + crlf
                            + u"The connection might have failed due to Network Congestion or"_s + crlf
                            + u"a prior socket lease. Press OK then CONNECT to try again."_s,
                        BoxIcon::Exclamation);
}

void ConnectFormNEW::SaveSettings()
{
    const ShellState& shell = join_.client().shell;
    // Overwrites QevaSet.ini with two CRLF-ended cp1252 lines, name then host address; if it
    // cannot be opened nothing is saved and no error shows.
    QFile file(shell.StickyPath + u"/QevaSet.ini"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(cp1252::encode(shell.UserName) + "\r\n" + cp1252::encode(shell.HostIP) + "\r\n");
}

} // namespace qev
