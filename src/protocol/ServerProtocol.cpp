#include "protocol/ServerProtocol.h"

#include "shell/Client.h"

namespace qev {

ServerProtocol::ServerProtocol(Client& client)
    : sender(client.WS1, state, client.debugLog, client.boxes(), [&client] { return client.hasEnded(); })
    , dispatcher(client, state)
    , client_(client)
    , reader_(&client.WS1, [this](const QByteArray& message) { dispatcher.WS1_DataArrival(message); })
{
    client.hooks.discardFirstRequestId = [this] { sender.GetReqID(); };
}

ServerProtocol::~ServerProtocol()
{
    client_.hooks.discardFirstRequestId = nullptr;
}

} // namespace qev
