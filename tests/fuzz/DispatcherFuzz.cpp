// Arbitrary message sequences from the server, through the dispatcher and the
// bulk receiver, without a socket: nothing may crash or hang, the receiver's
// counters must agree with its mode, a completed transfer must be whole, and
// what the receiver holds never outgrows what arrived.
//
// Input: the first byte sets the station's state (bits 0-2: access level
// modulo 5; bit 7: a block upload owns the socket); the rest is messages
// separated by NUL bytes. Three one-byte messages stand for events other than
// reads: 0x01 the stall watchdog fires, 0x02 a user action runs the
// stalled-transfer check, 0x03 the watchdog is stopped.
#include "fuzz/FuzzCheck.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "support/SilentSeams.h"

#include <QApplication>
#include <QScopeGuard>

#include <cstdint>
#include <cstdlib>
#include <deque>

using qev::test::check;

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
    static QApplication app(argc, argv);
    // Qt keeps its font caches for the life of the process once the main
    // window first shows text; fill them here, so the leak check of each
    // input sees only what that input did.
    static const char warmUp[] = "\x02" "CaseNumber1\0QXVORN2\0PERMCHNG7\0FULL7\0QZVORN\0STARTDAT0201x\0\x01";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(warmUp), sizeof(warmUp) - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Windows the client let go of are deleted here, as the event loop would.
    const auto deleteReleased = qScopeGuard([] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
    static qev::test::SilentSeams silent;
    qev::Client client(silent.seams());
    qev::ServerProtocol protocol(client);
    qev::BulkReceiver& receiver = protocol.receiver;

    client.shell.AccessLevel = (data[0] & 7) % 5;
    // An upload holding the link: the dispatcher keeps what it cannot act on.
    const bool uploading = (data[0] & 0x80) != 0;
    protocol.state.BigXfer = uploading;
    protocol.dispatcher.uploadUnderWay = [uploading] { return uploading; };

    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    std::deque<QByteArray> pending;
    for (const QByteArray& message : input.split('\0'))
        pending.push_back(message);

    const auto checkReceiver = [&] {
        if (!protocol.state.DatREC) {
            check(receiver.ChunkIndex() == 0);
            check(receiver.RecvBytes() == 0);
        }
        check(receiver.RecvBytes() <= input.size());
        check(receiver.ChunkIndex() <= qsizetype(input.size()) + 1);
    };

    std::function<void()> next = [&] {
        const QByteArray message = pending.front();
        pending.pop_front();
        if (message == "\x01")
            Q_EMIT receiver.SensingTIM.fired();
        else if (message == "\x02")
            receiver.stalledTransferCheck();
        else if (message == "\x03")
            receiver.SensingTIM.setEnabled(false);
        else
            protocol.dispatcher.WS1_DataArrival(message);
        checkReceiver();
    };

    receiver.BulkContentIn = [&](qev::BulkContent content) {
        // Handed over whole, with the receiver already free.
        check(!protocol.state.DatREC);
        check(receiver.ChunkIndex() == 0 && receiver.RecvBytes() == 0);
        check(content.codeNumber >= 1 && content.codeNumber <= 29);
        check(qev::bulkEndCodes()[size_t(content.codeNumber - 1)].code == content.endCode);
        check(content.pieceCount() >= 1);
        check(content.pieceEnds.back() == content.payload.size());
        check(content.payload.size() <= input.size());
        qsizetype joined = 0;
        for (qsizetype i = 0; i < content.pieceCount(); ++i)
            joined += content.piece(i).size();
        check(joined == content.payload.size());
        const QByteArray copy = content.payload;
        // A recording's content step lets events run: the next read may be
        // dispatched inside it, and must not disturb this content.
        if (content.endCode == "MP3" && !pending.empty())
            next();
        check(content.payload == copy);
    };

    while (!pending.empty())
        next();
    return 0;
}
