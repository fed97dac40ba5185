#include "shell/Client.h"

#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/PortCheck.h"
#include "platform/ShellOpen.h"
#include "platform/SoundPlayer.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "shell/AboutBox.h"
#include "shell/MainWindow.h"
#include "shell/NetworkSelector.h"
#include "shell/ServerLocator.h"
#include "shell/SettingsFile.h"
#include "shell/StandBy.h"
#include "shell/ShellHelpers.h"
#include "shell/StatusPanels.h"
#include "shell/TimerHost.h"
#include "shell/Version.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>

#include <utility>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString productTitle = u"VORN Tessivane Qevarin - "_s;
const QString crlf = u"\r\n"_s;
constexpr quint16 kAutomaticPort = 5213;

} // namespace

QString ShellOpenFailureText(int result)
{
    switch (result) {
    case 2: return u"File not found"_s;
    case 3: return u"Path not found"_s;
    case 5: return u"Access denied"_s;
    case 8: return u"Out of memory"_s;
    case 11: return u"Invalid EXE file or error in EXE image"_s;
    case 26: return u"A sharing violation occurred"_s;
    case 27: return u"Incomplete or invalid file association"_s;
    case 28: return u"DDE Time out"_s;
    case 29: return u"DDE transaction failed"_s;
    case 30: return u"DDE busy"_s;
    case 31: return u"No association for file extension"_s;
    case 32: return u"DLL not found"_s;
    default: return u"Unknown error"_s;
    }
}

int socketErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::NetworkError: return 10065;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::HostNotFoundError: return 11001;
    default: return 40006;
    }
}

SoundPlayer& Client::sounds()
{
    static SilentSoundPlayer silent;
    return seams_.sounds ? *seams_.sounds : silent;
}

QString Client::programFile(const QString& fileName)
{
    return QCoreApplication::applicationDirPath() + u'/' + fileName;
}

Client::Client(ClientSeams seams, QObject* parent)
    : QObject(parent)
    , seams_(seams)
{
    connect(&StatusTIM, &VbTimer::fired, this, &Client::StatusTIM_Timer);
    connect(&SplashTim, &VbTimer::fired, this, [this] {
        Main().unsetCursor();
        SplashTim.setEnabled(false);
        if (about_)
            about_->close();
    });
    connect(&HuntTIM, &VbTimer::fired, this, [this] {
        HuntTIM.setEnabled(false);
        // Ends the search's blink only: the server's address written there
        // meanwhile (the station joined) stays.
        if (Main().StBar1->panelText(5) == ServerLocator::kSearching)
            setPanel(5, QString());
    });
    connect(&UPDTIM1, &VbTimer::fired, this, [this] {
        // The locator owns the probe cycle; until it is there the timer only
        // stops itself, as every one-shot here does.
        if (hooks.locatorProbe)
            hooks.locatorProbe();
        else
            UPDTIM1.setEnabled(false);
    });
}

Client::~Client()
{
    delete about_.data();
    delete selector_.data();
}

AboutBox* Client::frmAbout() const
{
    return about_.data();
}

NetworkSelector* Client::networkSelector() const
{
    return selector_.data();
}

StandBy* Client::standBy() const
{
    return standBy_.data();
}

void Client::showStandBy()
{
    if (!standBy_) {
        auto* window = new StandBy(&Main());
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &QDialog::finished, this, [this] { shell.StandByShown = false; });
        standBy_ = window;
        shell.StandByShown = true;
    }
    standBy_->show();
}

MainWindow& Client::Main()
{
    if (!main_) {
        main_ = std::make_unique<MainWindow>();
        main_->setCloseHandler([this] { return shutdown(); });
        const MainMenus& m = main_->menus;
        connect(m.mnuAbout, &QAction::triggered, this, &Client::mnuAbout_Click);
        connect(m.mnuConnect, &QAction::triggered, this, &Client::mnuConnect_Click);
        connect(m.mnuNetIP, &QAction::triggered, this, &Client::mnuNetIP_Click);
        connect(m.mnuExit, &QAction::triggered, this, &Client::mnuExit_Click);
    }
    return *main_;
}

TimerHost& Client::TF()
{
    if (!tf_) {
        tf_ = std::make_unique<TimerHost>();
        connect(&tf_->CreateFolderTIM, &VbTimer::fired, this, [this] {
            tf_->CreateFolderTIM.setEnabled(false);
            MakeTempFolders();
        });
        connect(&tf_->InitStartTIM, &VbTimer::fired, this, [this] {
            tf_->InitStartTIM.setEnabled(false);
            if (!StatCheck() && hooks.showConnectDialog)
                hooks.showConnectDialog();
        });
    }
    return *tf_;
}

void Client::setPanel(int panel, const QString& text)
{
    Main().StBar1->setPanelText(panel, text);
}

bool Client::StatCheck() const
{
    return WS1.state() == QAbstractSocket::ConnectedState;
}

void Client::NoConnectionNotice()
{
    // The way out closed the link itself: a feature whose timer finds it
    // gone while the last steps let events run has nothing to tell.
    if (!linkClosedByWayOut_)
        boxes().show(u"No Connection"_s, u"You are not connected to the VORN Tessivane Server."_s,
                     BoxIcon::Exclamation);
    setPanel(6, u"No Connection"_s);
    shell.IsConnected = false;
}

QString Client::localAddress() const
{
    const QHostAddress address = WS1.localAddress();
    return address.isNull() ? QString() : address.toString();
}

QString Client::adapterAddress() const
{
    // The socket forgets its local end when a link closes; the adapter the
    // station chose stays its address.
    if (shell.SelectedAdapter && !shell.SelectedAdapter->IPAddress.isEmpty())
        return shell.SelectedAdapter->IPAddress;
    return localAddress();
}

QString Client::startCaption() const
{
    return productTitle + u"v"_s + shell.ClientVersion + u"           My IP: "_s + localAddress();
}

void Client::CaptUpdate()
{
    Main().setWindowTitle(productTitle + u"v"_s + shell.ClientVersion + u"     Incident #:"_s + shell.CaseNumber
                          + u"              My IP: "_s + localAddress() + u"     VORN Tessivane: "_s + shell.ServerIP);
}

bool Client::bindServerSocket(const QString& address, quint16 port, bool refuseHeldPort, int& errorNumber,
                              QString& errorText)
{
    // A socket binds once; a new choice starts from a fresh one.
    WS1.abort();
    const QHostAddress host(address);
    PortClaim claim;
    if (refuseHeldPort && !host.isNull() && !portClaim_.holds(host, port)) {
        // The claim first: two copies started at once cannot both pass. A
        // claim the system cannot make leaves the port check alone to decide.
        bool claimFailed = false;
        const bool claimed = claim.take(host, port, &claimFailed);
        if ((!claimed && !claimFailed) || tcpPortHeld(host, port)) {
            errorNumber = socketErrorNumber(QAbstractSocket::AddressInUseError);
            errorText = u"The address is already in use"_s;
            return false;
        }
    }
    // Address reuse lets the port bind again while an old connection of it
    // still finishes closing, in whatever state the server left it.
    if (!host.isNull() && WS1.bind(host, port, QAbstractSocket::ReuseAddressHint)) {
        if (claim.held())
            portClaim_ = std::move(claim);
        return true;
    }
    errorNumber = host.isNull() ? socketErrorNumber(QAbstractSocket::SocketAddressNotAvailableError)
                                : socketErrorNumber(WS1.error());
    errorText = host.isNull() ? u"The address is not valid"_s : WS1.errorString();
    WS1.abort();
    return false;
}

void Client::Examine(const QString& path)
{
    const int result = seams_.shell.open(path);
    if (result > 32)
        return;
    boxes().show(u"File Load Error"_s, u"Unable to load Setup Guide file.    "_s + crlf + ShellOpenFailureText(result),
                 BoxIcon::Exclamation);
}

void Client::FolderTEST()
{
    // One level each, silently: the parents come first in this order.
    for (const QString& path : {shell.MakerPath, shell.AppDataPath, shell.StickyPath})
        if (!FolderExists(path))
            QDir().mkdir(path);
}

void Client::MakeTempFolders()
{
    // Parents are made too: on a first run they may not exist yet when this
    // retry comes, and the work folders must not go missing for the run.
    for (const QString& path : {shell.IntelUploadPath, shell.TextDataPath})
        if (!FolderExists(path) && !QDir().mkpath(path))
            boxes().show(u"Error"_s, u"Failed to create Temp Folder!"_s, BoxIcon::Critical);
}

bool Client::start()
{
    MainWindow& main = Main();

    shell.NetSelectFromMenu = false;
    shell.ComputerName = GetPCName();
    shell.AccessLevel = 0;
    shell.GlobParmsTimInteger = 0;

    shell.DeskTopPath = GetDesktopFolder();
    const QString localData = SpecialFolderPath(kFolderLocalAppData);
    shell.MakerPath = localData + u"/CorvelTechnologies"_s;
    shell.AppDataPath = localData + u"/CorvelTechnologies/Qevarin"_s;
    shell.StickyPath = localData + u"/CorvelTechnologies/Stickies"_s;
    shell.IntelUploadPath = shell.AppDataPath + u"/IntelUpload"_s;
    shell.TextDataPath = shell.AppDataPath + u"/TextDATA"_s;

    // With their parents, so a first run has its work folders at once and
    // does not depend on the retry coming after the adapter choice.
    for (const QString& path : {shell.IntelUploadPath, shell.TextDataPath})
        if (!FolderExists(path) && !QDir().mkpath(path))
            TF().CreateFolderTIM.setEnabled(true);

    if (!claimWorkFolders())
        return false;

    if (hooks.discardFirstRequestId)
        hooks.discardFirstRequestId();

    debugLog.setStartUp(shell.DeskTopPath, QDateTime::currentDateTime());

    main.startStateA();
    viewsStartState('A');
    shell.AccessInitDone = false;
    shell.NetSelectCancelled = false;

    if (!adapterStep())
        return false;

    viewsStartState('B');
    FolderTEST();

    main.startStateC();
    viewsStartState('C');
    shell.CurrentTab = 1;
    shell.MasterRecFolder = shell.AppDataPath + u"/"_s;

    shell.ClientVersion = GetVers();
    main.setWindowTitle(startCaption());

    if (hooks.DisableCTLS)
        hooks.DisableCTLS();
    shell.SpellCheckOn = false;
    main.startStateD();
    viewsStartState('D');

    setPanel(6, u"Not Connected"_s);
    setPanel(3, u"SpellCheck Unavailable"_s);

    UPDTIM1.setEnabled(true);
    main.HookMainWindow();
    SplashTim.setEnabled(true);
    main.setCursor(Qt::WaitCursor);
    // The client keeps the normal scheduling priority: a real-time user
    // interface thread that polls in its waits could starve the machine.
    main.menus.mnuTN->setEnabled(false);

    about_ = new AboutBox(shell.ClientVersion, adapterAddress());
    about_->setAttribute(Qt::WA_DeleteOnClose);
    execModal(*about_);
    if (ended_)
        return false;

    shell.StickyEditIndex = 0;
    setPanel(5, u"Searching for Server"_s);
    HuntTIM.setEnabled(true);

    readSettingsStep();

    main.show();
    return !ended_;
}

bool Client::claimWorkFolders()
{
    // Every copy of one user works in the same folders and deletes their files
    // when it ends, so a second copy would take the first one's event files
    // (and its stream player) with it. The port check cannot see a copy on
    // another adapter, or one whose adapter was changed from the menu.
    QDir().mkpath(shell.AppDataPath);
    bool failed = false;
    if (workClaim_.take(shell.AppDataPath, &failed) || failed)
        return true;
    boxes().show(u"Program Already Running"_s,
                 u"Another VORN Qevarin is already running for this user on this computer."_s + crlf + crlf
                     + u"Unable to continue."_s,
                 BoxIcon::Critical);
    closing.endBeforeOwning();
    return false;
}

bool Client::adapterStep()
{
    if (!shell.Adapters.LoadAdapters(seams_.adapterLister)) {
        boxes().show(u"Usable Socket Not Found"_s,
                     u"Unable determin the quantity of IP addresses (sockets) on this computer. Make sure this PC has at "
                     u"least one valid network connection."_s
                         + crlf + crlf + u"Unable to continue."_s,
                     BoxIcon::Critical);
        closing.endBeforeOwning();
        return false;
    }

    if (const std::optional<int> chosen = shell.Adapters.automaticChoice()) {
        const NetAdapter& adapter = shell.Adapters.Adapters[size_t(*chosen)];
        shell.SelectedAdapter = adapter;
        int errorNumber = 0;
        QString errorText;
        if (!bindServerSocket(adapter.IPAddress, kAutomaticPort, true, errorNumber, errorText)) {
            // Most often another client on this PC holds the port; going on
            // would leave a station that can never connect.
            boxes().show(u"Usable Socket Not Found"_s,
                         u"Unable to open local port 5213 on "_s + adapter.IPAddress + u"."_s + crlf
                             + QString::number(errorNumber) + u" - "_s + errorText + crlf + crlf
                             + u"Another VORN Qevarin may already be running on this computer."_s + crlf + crlf
                             + u"Unable to continue."_s,
                         BoxIcon::Critical);
            // The port and the work folders are the other copy's: its event
            // files and its stream player must outlive this copy.
            closing.endBeforeOwning();
            return false;
        }
        return true;
    }

    showNetworkSelector();
    if (shell.NetSelectCancelled || ended_) {
        closing.endBeforeOwning();
        return false;
    }
    return true;
}

void Client::viewsStartState(char group)
{
    if (hooks.viewsStartState)
        hooks.viewsStartState(group);
}

void Client::readSettingsStep()
{
    const StationSettings settings = readSettingsFile(shell.StickyPath + u"/QevaSet.ini"_s);
    shell.UserName = settings.UserName;
    shell.HostIP = settings.HostIP;
    // The presets have their own file: a start before the first join (no
    // settings file yet) still has the user's notes, and a save from it
    // keeps them.
    if (hooks.LoadStickyNotes)
        hooks.LoadStickyNotes();
    if (hooks.PopulateStickies)
        hooks.PopulateStickies();
    if (!settings.wasRead)
        return;
    TF().InitStartTIM.setEnabled(true);
}

void Client::showNetworkSelector()
{
    auto* selector = new NetworkSelector(*this);
    selector->setAttribute(Qt::WA_DeleteOnClose);
    selector_ = selector;
    execModal(*selector);
}

bool Client::shutdown()
{
    return closing.run();
}

void Client::closeMain()
{
    // A window already closing takes no second close: the way out that
    // closes it is told instead.
    if (shuttingDown_ && !ended_) {
        closing.askAgain();
        return;
    }
    Main().close();
}

void Client::mnuAbout_Click()
{
    auto* box = new AboutBox(shell.ClientVersion, adapterAddress(), &Main());
    box->setAttribute(Qt::WA_DeleteOnClose);
    about_ = box;
    execModal(*box);
}

void Client::mnuConnect_Click()
{
    if (StatCheck()) {
        boxes().show(u"Already Connected"_s,
                     u"You are already connected to the VORN Tessivane."_s + crlf + crlf + u"User Name = "_s
                         + shell.UserName + crlf + u"Host IP Address = "_s + shell.HostIP,
                     BoxIcon::Information);
        return;
    }
    if (shell.AccessInitDone) {
        boxes().show(u"Restart Required"_s, u"You must restart this program to re-connect.        "_s,
                     BoxIcon::Information);
        Main().close();
        return;
    }
    if (hooks.showConnectDialog)
        hooks.showConnectDialog();
}

void Client::mnuNetIP_Click()
{
    shell.NetSelectFromMenu = true;
    if (!shell.Adapters.LoadAdapters(seams_.adapterLister)) {
        boxes().show(u"No Socket Found"_s,
                     u"Unable determin the quantity of IP addresses (sockets) on your computer.   "_s + crlf
                         + u"Make sure your PC has at least one network connection to use the Networking funtionality "
                           u"of this system."_s,
                     BoxIcon::Critical);
        return;
    }
    showNetworkSelector();
}

void Client::mnuExit_Click()
{
    Main().close();
}

void Client::StatusTIM_Timer()
{
    if (StatCheck())
        return;
    reportLostLink();
}

void Client::reportLostLink()
{
    if (hooks.DisableCTLS)
        hooks.DisableCTLS();
    shell.IsConnected = false;
    shell.AccessLevel = 0;
    StatusTIM.setEnabled(false);
    setPanel(6, u"Not Connected"_s);
    setPanel(3, QString());
    setPanel(4, QString());
    setPanel(5, QString());
    if (hooks.disableRecordingsList)
        hooks.disableRecordingsList();
    shell.NOCMode = false;
    if (hooks.dropLiveStream)
        hooks.dropLiveStream();
    if (hooks.closeLegacyDvrViewer)
        hooks.closeLegacyDvrViewer();
    Q_EMIT linkLost();
    const QString why = std::exchange(linkEndReason_, QString());
    boxes().show(u"No Connection"_s, why.isEmpty() ? u"Connection with HOST was lost!"_s : why,
                 BoxIcon::Exclamation);
}

} // namespace qev
