#include "protocol/ServerProtocol.h"

#include "protocol/MessageFraming.h"
#include "shell/Client.h"

namespace qev {

ServerProtocol::ServerProtocol(Client& client)
    : editing(client)
    , sender(client.WS1, state, client.debugLog, client.boxes(), [&client] { return client.hasEnded(); })
    , dispatcher(client, state)
    , receiver(state, sender, client.boxes())
    , upload(client.WS1, state, sender, client.boxes(), [&client] { return client.hasEnded(); })
    , blockUpload(client.WS1, sender.writer(), state)
    , client_(client)
    , reader_(&client.WS1, [this](const QByteArray& message) { dispatcher.WS1_DataArrival(message); })
{
    sender.editing = &editing;
    blockUpload.editing = &editing;
    dispatcher.editingAccess = &editing;
    client.hooks.discardFirstRequestId = [this] { sender.GetReqID(); };
    // The way out tells a station chat peer through the server.
    client.closing.link = &sender;
    dispatcher.handlers.bulkData = [this](const QByteArray& m, qsizetype n) { receiver.dataArrival(m, n); };
    dispatcher.handlers.bulkPiece = [this](const QByteArray& m, qsizetype n) { receiver.storePiece(m, n); };
    // Messages are found in the byte stream, whatever reads the network cut it into.
    reader_.setFramer([this](QByteArrayView pending, FramingProgress& progress) {
        return nextMessageSize(pending, {state.DatREC, receiver.stillExpected()}, progress);
    });
    // What the server says during an upload is handled after it, before
    // anything read later.
    dispatcher.uploadUnderWay = [this] { return sender.uploadUnderWay(); };
    dispatcher.handBack = [this](const QByteArray& message) { reader_.handBack(message); };
    QObject::connect(&sender.writer(), &PacedSocketWriter::unitClosed, &reader_,
                     [this] { dispatcher.uploadEnded(); });
}

ServerProtocol::~ServerProtocol()
{
    client_.hooks.discardFirstRequestId = nullptr;
    client_.closing.link = nullptr;
}

} // namespace qev
