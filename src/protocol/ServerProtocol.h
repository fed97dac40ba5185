#pragma once

#include "platform/QueuedSocketReader.h"
#include "protocol/BlockUpload.h"
#include "protocol/BulkReceiver.h"
#include "protocol/Dispatcher.h"
#include "protocol/EditingAccess.h"
#include "protocol/MessageFramer.h"
#include "protocol/ProtocolState.h"
#include "protocol/SendFile.h"
#include "protocol/SendLayer.h"

#include <QTimer>

namespace qev {

class Client;

// The client's side of the server connection: the protocol state, the
// sender and the dispatcher, with the dispatcher reading the client's server
// socket. Made once beside the client; it draws the run's first request id
// when start-up asks for it.
//
// The messages are found in the socket's byte stream (nextMessageSize),
// however the network joined or cut the server's writes, and each is handed
// to the dispatcher from a queued call, so a handler that waits for an
// answer still receives it.
//
// Features take their messages by filling the dispatcher's slots, e.g.
//   protocol.dispatcher.handlers.LGUP = [&](const QByteArray& m) { ... };
// and send through the sender, e.g.
//   protocol.sender.sendRequest("REQLOG", RequestLine::Send);
// Windows of the shell, which the protocol builds on, get the sender as a
// ServerLink. Completed bulk transfers go to one slot, keyed by end code:
//   protocol.receiver.BulkContentIn = [&](qev::BulkContent c) { ... };
// and user actions that send a request of their own first run
// protocol.receiver.stalledTransferCheck(). Small files go up with
//   protocol.upload.SendFile(path, "REC");
// and whole files under a CRC check with
//   protocol.blockUpload.SendFramedFile({path, "ATCH-3-C1.jpg", "ATT", "ATT"}, &view);
class ServerProtocol {
public:
    explicit ServerProtocol(Client& client);
    ~ServerProtocol();

    ServerProtocol(const ServerProtocol&) = delete;
    ServerProtocol& operator=(const ServerProtocol&) = delete;

    ProtocolState state;
    // Whether editing work may go out now, and the work open in windows
    // that a drop of the level stops.
    EditingAccess editing;
    SendLayer sender;
    Dispatcher dispatcher;
    BulkReceiver receiver;
    SimpleUpload upload;
    BlockUpload blockUpload;

private:
    Client& client_;
    MessageFramer framer_;
    QueuedSocketReader reader_;
    // Asks the framer again once nothing has come behind a transfer given
    // up for as long as it holds what is in doubt (doubtsDueIn).
    QTimer quietDoubts_;

    void armQuietDoubts();
};

} // namespace qev
