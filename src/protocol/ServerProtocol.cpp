#include "protocol/ServerProtocol.h"

#include "protocol/MessageFraming.h"
#include "shell/Client.h"

#include <QTimer>

namespace qev {

ServerProtocol::ServerProtocol(Client& client)
    : editing(client)
    , sender(client.WS1, state, client.debugLog, client.boxes(), [&client] { return client.hasEnded(); })
    , dispatcher(client, state)
    , receiver(state, sender, client.boxes())
    , upload(client.WS1, state, sender, client.boxes(), [&client] { return client.hasEnded(); })
    , blockUpload(client.WS1, sender.writer(), state)
    , client_(client)
    , reader_(&client.WS1,
              [this](const QByteArray& message) {
                  dispatcher.WS1_DataArrival(message, FramedKind(reader_.kind()));
                  // An upload's next step follows its acknowledgement at once,
                  // whatever wait runs on top of the upload's own.
                  blockUpload.acknowledged();
              })
{
    sender.editing = &editing;
    blockUpload.editing = &editing;
    // Every message that came before the server closed its end is handled
    // before the upload counts the link as lost.
    blockUpload.messagesHeld = [this] { return reader_.holdsMessages(); };
    blockUpload.endingLink = [&client](const QString& why) { client.linkEndedByStation(why); };
    upload.endingLink = blockUpload.endingLink;
    sender.messagesHeld = blockUpload.messagesHeld;
    dispatcher.editingAccess = &editing;
    client.hooks.discardFirstRequestId = [this] { sender.GetReqID(); };
    // The way out tells a station chat peer through the server.
    client.closing.link = &sender;
    // The way out waits for an upload under way to have gone whole (each
    // is bounded by its own limits) before it closes the link.
    client.closing.hooks.holdForUploads = [this](std::function<void()> resume) {
        if (!upload.busy())
            return false;
        auto* poll = new QTimer(&reader_);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, resume = std::move(resume)] {
            if (upload.busy())
                return;
            poll->stop();
            poll->deleteLater();
            resume();
        });
        poll->start();
        return true;
    };
    dispatcher.handlers.bulkData = [this](const QByteArray& m, qsizetype n) { receiver.dataArrival(m, n); };
    dispatcher.handlers.bulkPiece = [this](const QByteArray& m, qsizetype n) { receiver.storePiece(m, n); };
    dispatcher.handlers.transferPiece = [this](const QByteArray& m, qsizetype n, bool ends) {
        receiver.transferPiece(m, n, ends);
    };
    // Messages are found in the byte stream, whatever reads the network cut
    // it into; the framing follows each transfer from its header on, whether
    // the header has been handled yet or waits behind an upload.
    reader_.setFramer([this](QByteArrayView pending, FramingProgress& progress) {
        const qsizetype size = framer_.next(pending, progress);
        armQuietDoubts();
        return size;
    });
    // What stood in a transfer given up is told in doubt when nothing more
    // comes, not only once more bytes do: a quiet link may bring none for
    // minutes. Bytes the framer has not been shown yet are framed first.
    quietDoubts_.setSingleShot(true);
    QObject::connect(&quietDoubts_, &QTimer::timeout, &reader_, [this] {
        if (reader_.pending() > 0) {
            quietDoubts_.start(QueuedSocketReader::kSettleMs);
            return;
        }
        framer_.nothingCame();
        armQuietDoubts();
    });
    framer_.uploadWaiting = [this] {
        return upload.busy() || blockUpload.busy() || state.UploadAnswersAwaited > 0;
    };
    framer_.transferAwaited = [this] { return state.transfersAsked.awaited(); };
    // A transfer that ended short or brought too much is over for the
    // framing too; one that stalled may still send its rest, which the
    // framing tells from the server's next answer.
    receiver.framingLetGo = [this] { framer_.letGo(); };
    receiver.framingGaveUp = [this](const QByteArray& got, const std::vector<qsizetype>& pieceEnds,
                                    qsizetype handedOn) {
        framer_.giveUp(got, pieceEnds, handedOn);
        armQuietDoubts();
    };
    receiver.framingEndInDoubt = [this](const QByteArray& got, const std::vector<qsizetype>& pieceEnds,
                                        qint64 expected, const std::vector<QByteArray>& doubted) {
        const bool judged = framer_.endInDoubt(got, pieceEnds, expected, doubted);
        armQuietDoubts();
        return judged;
    };
    // A link that ended takes its transfer with it: the next link's bytes
    // start afresh.
    QObject::connect(&client.WS1, &QAbstractSocket::disconnected, &reader_, [this] {
        framer_.letGo();
        state.transfersAsked.clear();
    });
    // The messages slipped into a transfer are handled right after it; those
    // slipped into a transfer given up, once its rest shows where they stood.
    receiver.slippedMessages = [this](std::vector<QByteArray> messages) {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            reader_.handBack(*it, int(FramedKind::Message));
    };
    framer_.slippedBeforeGiveUp = receiver.slippedMessages;
    // What may or may not have been slipped in is asked for again, at one
    // place, however the doubt arose; a request still outstanding covers it.
    receiver.doubtedMessages = [this](std::vector<QByteArray> messages) { dispatcher.askAgainFor(messages); };
    framer_.doubted = receiver.doubtedMessages;
    // Which of the end markers in a transfer's bytes ends it is told from
    // the receiver's bytes; where more than one explains it, it is asked
    // again.
    framer_.transferBytes = [this] {
        return MessageFramer::TransferBytes{receiver.bytesSoFar(), receiver.pieceEndsSoFar(),
                                            receiver.slippedStartsSoFar()};
    };
    framer_.endInDoubtAhead = [this](std::vector<int> codes) { receiver.endInDoubtAhead(std::move(codes)); };
    framer_.slippedIntoEndInDoubt = receiver.slippedMessages;
    dispatcher.askAgain = [this](const QByteArray& request) { receiver.askAgain(request); };
    sender.requestSent = [this](const QByteArray& keyword) { receiver.requestSent(keyword); };
    // What the server says during an upload is handled after it, before
    // anything read later.
    dispatcher.uploadUnderWay = [this] { return sender.uploadUnderWay(); };
    dispatcher.handBack = [this](const QByteArray& message, FramedKind kind) { reader_.handBack(message, int(kind)); };
    // A transfer whose end the framing holds has all its bytes: the
    // watchdog does not give it up meanwhile.
    receiver.linkHeld = [this] { return sender.uploadUnderWay() || framer_.holdingEnd(); };
    // No request asked or answered meanwhile could have been answered
    // before the upload's end: its time stands while the upload runs.
    QObject::connect(&sender.writer(), &PacedSocketWriter::unitOpened, &reader_,
                     [this] { state.answerClock.setUploadHolding(true); });
    QObject::connect(&sender.writer(), &PacedSocketWriter::unitClosed, &reader_, [this] {
        state.answerClock.setUploadHolding(false);
        receiver.linkFreed();
        dispatcher.uploadEnded();
    });
}

void ServerProtocol::armQuietDoubts()
{
    if (const std::optional<std::chrono::milliseconds> due = framer_.doubtsDueIn())
        quietDoubts_.start(int(due->count()));
    else
        quietDoubts_.stop();
}

ServerProtocol::~ServerProtocol()
{
    client_.hooks.discardFirstRequestId = nullptr;
    client_.closing.link = nullptr;
    client_.closing.hooks.holdForUploads = nullptr;
}

} // namespace qev
