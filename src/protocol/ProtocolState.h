#pragma once

#include "protocol/OpenRequests.h"
#include "protocol/WireForms.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cstdint>

namespace qev {

// An intel upload file the server announced and has still to send: its name
// as the server gave it (its writer takes only a plain name), whether it was
// announced as new ("NewIUF@": its arrival shows the notice), and whether
// the client answers "ImReadyForNext" once it is stored (the folder sync,
// "SyncNAME").
struct IntelFileRequest {
    QByteArray InUpFileName;
    bool InUpNewFile = false;
    bool InUpReplyReady = false;
};

// Requests the server answers with a transfer, asked and not yet answered by
// a header. The server answers some with nothing (a file it does not hold):
// once none has been asked for as long as an answer may take to begin, none
// is awaited.
class TransfersAsked {
public:
    explicit TransfersAsked(const AnswerClock& clock)
        : clock_(clock)
    {
    }
    void asked()
    {
        ++open_;
        last_ = clock_.now();
    }
    // A transfer's header came: the oldest request has its answer.
    void begun() { open_ = std::max(open_ - 1, 0); }
    // The link ended: nothing asked on it will be answered.
    void clear() { open_ = 0; }
    bool awaited() const { return open_ > 0 && clock_.now() - last_ < kFileAnswerStartsWithin; }

private:
    const AnswerClock& clock_;
    int open_ = 0;
    AnswerClock::time_point last_{};
};

// The server protocol's shared state: the request id counter and the flags
// through which the receive side tells a waiting sender that its answer came.
// All of it lives on the one user-interface thread; a nested dispatch sees the
// values as they are at that moment.
struct ProtocolState {
    ProtocolState() = default;
    // The requests read the time from the state's own clock.
    ProtocolState(const ProtocolState&) = delete;
    ProtocolState& operator=(const ProtocolState&) = delete;

    // The last request id handed out; only GetReqID touches it.
    std::int32_t ReqIDCounter = 0;

    // A block upload owns the socket: every other message is dropped on the
    // send side, and the dispatcher acts only on the upload acknowledgements.
    bool BigXfer = false;
    // A bulk transfer is being received: after the early steps every message
    // is a piece of it.
    bool DatREC = false;
    // A request answered by a bulk transfer is outstanding.
    bool ReqPending = false;
    // A wait for an answer ran out of time.
    bool TimedOut = false;
    // The socket handed every byte of the last write to the network.
    bool SendDoneFlag = false;

    // Upload acknowledgements.
    bool MsgRecFlag = false;
    bool MsgRec4096Flag = false;
    bool XferTimeoutFlag = false;
    bool GiddyUpFlag = false;
    bool GotFileFlag = false;
    bool BadCrcFlag = false;
    // Waits for the server's answer to an upload that has gone out (the
    // record save's wait for "GotFILE" or "BADCRC"). Meanwhile, as while the
    // upload runs, an acknowledgement ends the free text or the stray bytes
    // in front of it: the server writes one behind the other ("BADCRC" and
    // its CRC text, then the next "BADCRC" for the resend).
    int UploadAnswersAwaited = 0;

    // A member list or role assignment transfer ended, or the server answered
    // the version greeting.
    bool TeamDataReceived = false;
    bool AttachDataReceived = false;
    // The server confirmed a record save's status check.
    bool CommIsGood = false;
    // The intel upload folder sync is over.
    bool InUpSyncDone = false;
    // The access answer asked for the UDP repeater.
    bool UseRepeater = false;
    // An NPP report reload waits for its end notice.
    bool NPPDoneWait = false;

    // The time in which the server could have begun an answer; the receiver
    // stops it while a transfer arrives.
    AnswerClock answerClock;
    // The intel upload files announced and not yet arrived, in the order
    // the server sends them.
    OpenRequests<IntelFileRequest> intelFiles{kFileAnswerStartsWithin, &answerClock};
    // Transfers asked for and not yet begun.
    TransfersAsked transfersAsked{answerClock};

    // The port the server moved this station to.
    std::int32_t ServerPort = 0;
    // The start-up data load's marks of received replies.
    std::array<bool, 16> LoadParms{};
};

} // namespace qev
