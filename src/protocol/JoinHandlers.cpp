/*
 * Routes the dispatcher's connection and access messages to a ServerJoin, each handler forwarding
 * its arguments to the join method of the same name.
 */
#include "protocol/JoinHandlers.h"

#include "protocol/ServerProtocol.h"
#include "shell/ServerJoin.h"

namespace qev {

void attachServerJoin(ServerProtocol& protocol, ServerJoin& join)
{
    MessageHandlers& h = protocol.dispatcher.handlers;
    // The lambdas hold join by reference, so join must outlive these handlers.
    h.Redirect = [&join](int port) { join.Redirect(port); };
    h.ApplyAccessLevel = [&join](bool showMessage) { join.ApplyAccessLevel(showMessage); };
    h.KILLDENIED = [&join] { join.KILLDENIED(); };
    h.OLDVER = [&join] { join.OLDVER(); };
    h.TERMINATE = [&join] { join.TERMINATE(); };
    h.openNocView = [&join] { join.openNocView(); };
    h.closeNocView = [&join] { join.closeNocView(); };
}

} // namespace qev
