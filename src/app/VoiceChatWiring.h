#pragma once

#include "audio/ServerVoiceChat.h"
#include "audio/StationVoiceChat.h"

namespace qev {

struct Station;

// The two voice chats as the station has them: with another station (ADMIN
// view) and with the server operator (NOC view), joined to the request
// button, the server's messages, the test mode's debug window and the way out.
struct VoiceChats {
    explicit VoiceChats(Station& station);
    ~VoiceChats();

    VoiceChats(const VoiceChats&) = delete;
    VoiceChats& operator=(const VoiceChats&) = delete;

    StationVoiceChat stationChat;
    ServerVoiceChat serverChat;

private:
    Station& station_;
};

} // namespace qev
