// Arbitrary message sequences from the server, through the whole station as
// the client composes it: the dispatcher and the bulk receiver with every
// feature that takes server input (log transfers and live updates, the
// transfers' content steps and their file writers, Global.ini, the feature
// messages, update notices, the deadline countdown, proof of life, message
// sending, the start-up data load, the full view). Nothing may crash or hang,
// no file may appear outside the station's work folders, and memory stays
// bounded (libFuzzer's -rss_limit_mb and the leak check watch that).
//
// The server socket is connected (to a listener that never answers) only for
// a connected station with access; otherwise every send fails at once. No
// handler waits on the network either way.
//
// Input: the first byte sets the station's state:
//   bits 0-2  access level, modulo 5 (a level other than 0 has had its first grant)
//   bit 3     the station counts itself connected (IsConnected); with access
//             its link is live too
//   bits 4-6  the current view, modulo 5, plus 1 (view 4 is the NOC view)
//   bit 7     the full view window is open
// The rest is messages separated by NUL bytes. One-byte messages stand for
// events other than reads; a timer's tick only comes while it is enabled:
//   0x01 the stall watchdog ticks        0x02 a user action runs the stalled-transfer check
//   0x03 the deadline countdown ticks    0x04 the data load's timer ticks
//   0x05 the view buttons' blink timers and the NPP notice's blink tick
//   0x06 the log requests' timers tick   0x07 pending events run
//   0x08 the rest arrives as the socket reader hands it over (see below)
// A message that starts with 0x09 and a count byte n is one read of the text
// behind them, 8 x (n + 1) times over (8 to 2,048) up to 16 KiB: many
// transfers or messages joined in one read, more than an input of a few
// kilobytes holds.
// The parts of a read that the station splits off come back through its own
// socket reader; pending events run once more after the last message.
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/TimerHost.h"
#include "support/SilentSeams.h"
#include "app/Station.h"

#include "platform/UserFolders.h"
#include "platform/Wait.h"

#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// The station's folders as start-up fixes them in the test's home.
struct Folders {
    QString home;
    QString localData;
    QString appData;
    QString intelUpload;
    QString textData;
    QString desktop;
};

Folders& folders()
{
    static Folders f;
    return f;
}

void addEntries(const QString& folder, std::set<QString>& entries)
{
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        entries.insert(info.absoluteFilePath());
        if (info.isDir() && !info.isSymLink())
            addEntries(info.absoluteFilePath(), entries);
    }
}

// Every file and folder in the home but libFuzzer's own output, the caches
// and the runtime folder.
std::set<QString> homeEntries()
{
    static const QStringList skipped = {u"found"_s, u".cache"_s, u".run"_s};
    static const QStringList libFuzzerOutput = {u"crash-"_s, u"leak-"_s, u"timeout-"_s, u"oom-"_s, u"slow-unit-"_s};
    std::set<QString> entries;
    const QDir home(folders().home);
    for (const QFileInfo& info :
         home.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        if (skipped.contains(name)
            || std::any_of(libFuzzerOutput.begin(), libFuzzerOutput.end(),
                           [&name](const QString& prefix) { return name.startsWith(prefix); }))
            continue;
        entries.insert(info.absoluteFilePath());
        if (info.isDir() && !info.isSymLink())
            addEntries(info.absoluteFilePath(), entries);
    }
    return entries;
}

std::set<QString>& baseline()
{
    static std::set<QString> entries;
    return entries;
}

// What the station leaves in the application once it is gone: the windows
// and objects every input makes must all go with it.
struct Leftovers {
    qsizetype windows = -1;
    qsizetype children = -1;
};

Leftovers leftovers()
{
    return {QApplication::topLevelWidgets().size(), qApp->children().size()};
}

Leftovers& leftoverBaseline()
{
    static Leftovers l;
    return l;
}

// A file the station wrote from received data may lie directly in one of its
// work folders, nowhere else.
bool inWorkFolder(const QString& path)
{
    const Folders& f = folders();
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString dir = info.absolutePath();
    return dir == f.appData || dir == f.intelUpload || dir == f.textData;
}

void emptyWorkFolders()
{
    const Folders& f = folders();
    for (const QString& path : {f.intelUpload, f.textData, f.appData}) {
        QDir dir(path);
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            QFile::remove(info.absoluteFilePath());
        }
    }
}

QTcpServer& listener()
{
    static QTcpServer server;
    return server;
}

} // namespace

extern "C" const char* __asan_default_options()
{
    return "max_malloc_fill_size=0";
}

// The main window's fonts are loaded once and held by Qt's per-thread font
// cache, which the main thread never frees before the leak check at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Gui.so\nleak:libfreetype.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics are already gone, and the
    // application's input devices would be torn down after them.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    // What the offscreen platform says of windows it cannot raise is noise here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    Folders& f = folders();
    f.home = QDir::cleanPath(QDir::homePath());
    f.localData = qev::folders::localAppData();
    f.appData = f.localData + u"/CorvelTechnologies/Qevarin"_s;
    f.intelUpload = f.appData + u"/IntelUpload"_s;
    f.textData = f.appData + u"/TextDATA"_s;
    f.desktop = f.home + u"/Desktop"_s;
    for (const QString& path : {f.intelUpload, f.textData, f.desktop})
        QDir().mkpath(path);
    check(listener().listen(QHostAddress::LocalHost), "loopback listener");

    // Qt keeps its font caches for the life of the process once the main
    // window first shows text; fill them here, so the leak check of each
    // input sees only what that input did.
    static const char warmUp[] = "\xAA" "CaseNumber1\0QXVORN2\0PERMCHNG7\0FULL7\0QZVORN\0STARTDAT0201x\0\x01";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(warmUp), sizeof(warmUp) - 1);
    emptyWorkFolders();
    baseline() = homeEntries();
    leftoverBaseline() = leftovers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Folders& f = folders();
    // After the station is gone: nothing new outside the work folders (which
    // are emptied for the next input), and no window or object left behind.
    const auto checkAfter = qScopeGuard([] {
        if (baseline().empty())
            return;
        for (const QString& path : homeEntries()) {
            if (baseline().count(path) || inWorkFolder(path))
                continue;
            std::fprintf(stderr, "written outside the work folders: %s\n", qPrintable(path));
            std::abort();
        }
        emptyWorkFolders();
        const Leftovers now = leftovers();
        if (now.windows > leftoverBaseline().windows || now.children > leftoverBaseline().children) {
            std::fprintf(stderr, "left behind: %lld windows, %lld application children (were %lld, %lld)\n",
                         qint64(now.windows), qint64(now.children), qint64(leftoverBaseline().windows),
                         qint64(leftoverBaseline().children));
            std::abort();
        }
    });
    // Windows the client let go of are deleted here, as the event loop would.
    const auto deleteReleased = qScopeGuard([] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });

    static qev::test::SilentSeams silent;
    qev::Station station(silent.stationSeams());
    qev::Client& client = station.client;
    qev::ServerProtocol& protocol = station.protocol;
    qev::MainViews& views = station.views;
    qev::FullView& fullView = station.fullView;
    // The player takes a recording at once, so the content step's wait for
    // it ends without its safety timer's seconds.
    station.bulkContents.hooks.WaveLoaded = [] { return true; };
    // The decoder is an outside program: never started here, so a recording
    // that arrives ends at once in the decoder's start failure.
    station.recordings.player.decoderName = QStringLiteral("qevfuzz-no-decoder");
    // The repeater's service is an outside program: never started here.
    station.load.hooks.startRepeater = [](bool) { return false; };

    // The folders as start-up fixes them.
    qev::ShellState& shell = client.shell;
    shell.MakerPath = f.localData + u"/CorvelTechnologies"_s;
    shell.AppDataPath = f.appData;
    shell.StickyPath = f.localData + u"/CorvelTechnologies/Stickies"_s;
    shell.IntelUploadPath = f.intelUpload;
    shell.TextDataPath = f.textData;
    shell.DeskTopPath = f.desktop;
    shell.MasterRecFolder = f.appData + u"/"_s;
    for (const char group : {'A', 'B', 'C'})
        views.startState(group);

    const std::uint8_t state = data[0];
    const int level = (state & 7) % 5;
    const int tab = ((state >> 4) & 7) % 5 + 1;

    // A connected station with access keeps a live link to a loopback
    // listener that reads nothing and answers nothing: its sends go out and
    // the live Main Log is taken ("Auto Update and Scroll" is ticked from
    // the design on). With access, no handler waits for an answer (the
    // version handshake belongs to the first grant). Otherwise the full view,
    // which opens only on a live link, drops it again before any message.
    const bool live = (state & 8) && level >= 2;
    // The listener takes connections off its queue only when events run, and
    // many inputs run none: accept here, or the kernel's queue fills over the
    // runs and a later connect waits on dropped handshakes.
    const auto dropLink = [&] {
        client.WS1.abort();
        do {
            while (QTcpSocket* accepted = listener().nextPendingConnection())
                delete accepted;
        } while (listener().waitForNewConnection(0));
    };
    const auto guardLink = qScopeGuard(dropLink);
    if (live || ((state & 0x80) && level >= 2)) {
        client.WS1.connectToHost(QHostAddress::LocalHost, listener().serverPort());
        check(client.WS1.waitForConnected(10000), "connected to the loopback listener");
    }
    if ((state & 0x80) && level >= 2) {
        shell.AccessLevel = level;
        fullView.mnuFSV_Click();
        check(fullView.form() && fullView.form()->isVisible(), "the full view is open");
    }
    if (!live)
        dropLink();

    shell.AccessLevel = level;
    shell.IsConnected = (state & 8) != 0;
    shell.HasConnected = true;
    // A station with a level has had its first answer: a new grant does not
    // wait for the version handshake, which could never be answered here.
    shell.AccessInitDone = level != 0;
    shell.CurrentTab = tab;
    shell.NOCMode = tab == 4;
    views.ShowCurrentView();

    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    std::deque<QByteArray> pending;
    for (const QByteArray& message : input.split('\0'))
        pending.push_back(message);

    const auto tick = [](qev::VbTimer& timer) {
        if (timer.enabled())
            Q_EMIT timer.fired();
    };
    qev::BulkReceiver& receiver = protocol.receiver;
    const auto handle = [&](const QByteArray& message) {
        if (message.size() == 1 && message[0] >= 1 && message[0] <= 7) {
            switch (message[0]) {
            case 1:
                tick(receiver.SensingTIM);
                break;
            case 2:
                receiver.stalledTransferCheck();
                break;
            case 3:
                tick(station.deadline.CDT);
                break;
            case 4:
                tick(station.load.GetGlobalParmsTIM);
                break;
            case 5:
                for (qev::VbTimer* timer : {&station.notices.TabTimer, &station.notices.TabNPPtim,
                                            &station.notices.NOCtabTIM, &views.Lab9TIM})
                    tick(*timer);
                break;
            case 6:
                for (qev::VbTimer* timer :
                     {&station.logs.StrtLogTim, &station.logs.ReqFullNPPtim, &station.logs.FileListReqTim})
                    tick(*timer);
                break;
            case 7:
                qev::doEvents();
                break;
            }
        } else if (message.size() >= 2 && message[0] == 9) {
            const QByteArray text = message.sliced(2);
            const qsizetype times = std::min<qsizetype>(8 * (static_cast<unsigned char>(message[1]) + 1),
                                                        std::max<qsizetype>(1, (16 << 10) / std::max<qsizetype>(1, text.size())));
            protocol.dispatcher.WS1_DataArrival(text.repeated(times));
        } else {
            protocol.dispatcher.WS1_DataArrival(message);
        }
        check(live || client.WS1.state() == QAbstractSocket::UnconnectedState, "the server socket stays unconnected");
    };

    // After 0x08 the rest arrives as the socket reader hands messages over:
    // one queued call each, the next scheduled before the current is
    // handled, so a handler that lets events run takes the next ones inside
    // it. The calls are bound to a context that goes first: none outlives
    // what it uses.
    std::deque<QByteArray> arrivals;
    auto arrivalContext = std::make_unique<QObject>();
    std::function<void()> deliverNext = [&] {
        if (arrivals.empty() || client.hasEnded())
            return;
        const QByteArray message = arrivals.front();
        arrivals.pop_front();
        if (!arrivals.empty())
            QMetaObject::invokeMethod(arrivalContext.get(), deliverNext, Qt::QueuedConnection);
        handle(message);
    };

    while (!pending.empty() && !client.hasEnded()) {
        const QByteArray message = pending.front();
        pending.pop_front();
        if (message == "\x08") {
            arrivals.swap(pending);
            if (arrivals.empty())
                break;
            QMetaObject::invokeMethod(arrivalContext.get(), deliverNext, Qt::QueuedConnection);
            // Each round runs at least the next call; nothing else can stop them.
            for (qsizetype rounds = qsizetype(arrivals.size()) + 1; rounds > 0 && !arrivals.empty() && !client.hasEnded();
                 --rounds)
                qev::doEvents();
            check(arrivals.empty() || client.hasEnded(), "every queued arrival was handled");
            break;
        }
        handle(message);
    }
    // What the last reads handed back to the socket reader.
    if (!client.hasEnded())
        qev::doEvents();
    arrivalContext.reset();
    return 0;
}
