#pragma once

namespace qev {

class ServerJoin;
class ServerProtocol;

// Hands the connection and access messages of the dispatcher to the join
// side: the redirect, the access answers, the NOC view, the refusals and the
// forced log-off.
void attachServerJoin(ServerProtocol& protocol, ServerJoin& join);

} // namespace qev
