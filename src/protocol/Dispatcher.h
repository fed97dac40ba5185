#pragma once

#include "protocol/MessageFraming.h"
#include "protocol/ProtocolState.h"
#include "protocol/WireForms.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <span>

namespace qev {

class Client;
class EditingAccess;

// The work of the features that own server messages. The dispatcher decides
// which message goes where; each feature fills the slots of its messages. An
// empty slot does nothing (the message is still taken by its step). Slots
// that take the message get it whole, keyword included; their handlers check
// the payload themselves and ignore a malformed one without changing state.
// A handler that throws a std::exception loses its message with a beep; the
// recordings list, the player strip and the bulk slots go through the shared
// error step instead (hidden file list disabled, default pointer, beep).
struct MessageHandlers {
    using Handler = std::function<void(const QByteArray& message)>;

    // Connection and access (the connect dialog and the access levels).
    // Called after AccessLevel has been set.
    std::function<void(bool showMessage)> ApplyAccessLevel;
    // Reconnects to `port` of the server after "REDIRECT"; the socket has
    // been closed and ServerPort set.
    std::function<void(int port)> Redirect;
    // The operator refused the station; the client ends.
    std::function<void()> KILLDENIED;
    // The server refused this client's version; the client ends.
    std::function<void()> OLDVER;
    // The server forced the station off; the client keeps running.
    std::function<void()> TERMINATE;
    // The NOC view opened or closed by the server.
    std::function<void()> openNocView;
    std::function<void()> closeNocView;

    // Bulk transfers. `byteCount` is the message's size in bytes.
    // A message for the receiver's full handling: header, end marker or piece.
    std::function<void(const QByteArray& message, qsizetype byteCount)> bulkData;
    // A message for the piece store alone ("DATA").
    std::function<void(const QByteArray& message, qsizetype byteCount)> bulkPiece;
    // Bytes the reader found within a transfer, whatever they say; `ends`:
    // its last, with the end marker.
    std::function<void(const QByteArray& message, qsizetype byteCount, bool ends)> transferPiece;

    // "QZVORN": the first Main Log download (850 ms later), and the player
    // strip enabled for the event (`noAccess` at access level 1).
    std::function<void()> StrtLogTim;
    std::function<void(bool noAccess)> enablePlayerStrip;
    // The shared error step of the recordings list and the piece store also
    // disables the hidden recordings file list.
    std::function<void()> disableFile1;

    // Guard of the record file notice while this station saves records.
    std::function<bool()> SavingRecords;
    // Whether a Main Log entry would be shown now (the link up and "Auto
    // Update and Scroll" ticked); empty: it would.
    std::function<bool()> mainLogFollows;

    // Feature messages, by keyword.
    Handler CDTIME;            // 13 characters, digits checked
    Handler AttachmentSaved;   // the attachment window's list upload timer
    Handler QevQevDataArrival; // "qevqevcom": the station-to-station voice chat relay
    Handler VCClosedUp;
    Handler NewIUF;            // "NewIUF@"
    Handler SyncNAME;
    Handler TEXTUPDATE;
    Handler TEXT_RE_UP_ALL;
    Handler EATRR;
    Handler SSTxing;
    Handler SSRxing;
    Handler EACCC;
    Handler RecordingSTAT;
    Handler VCDenied;
    Handler VCACCEPTED;
    Handler StartVoiceChat;
    Handler AttachmentUpdate;
    Handler REFLST;
    Handler NETACHK;           // "ADDCHANGEHK"
    Handler SNOCUP;
    Handler RHBU;
    Handler IsEditing;
    Handler NPOLUPDATE;
    Handler NPPDone;
    Handler LGUP;
    Handler AREEDITING;
    Handler SETNEWPOL;
    Handler ClearLogScreen;
    Handler ClearNPPScreen;
    Handler NOCUP;
    Handler ADDUP;
    Handler NPPUP;
    Handler NEALL;
    Handler OKEALL;
};

// A state the step needs besides its test.
enum class StepGuard { None, Upload, DatREC, SavingRecords, NPPDoneWait };

class Dispatcher {
public:
    struct Message {
        QByteArray text;
        qsizetype byteCount;
    };
    using Action = void (Dispatcher::*)(Message&);

    struct Step {
        int number;
        StepTest test;
        QByteArrayView keyword;
        // The message must be longer than this; -1 for no length test.
        int longerThan;
        StepGuard guard;
        // True for the steps that act and let the next step test the message.
        bool goesOn;
        Action action;
    };

    Dispatcher(Client& client, ProtocolState& state);

    MessageHandlers handlers;

    // Learns each level the server sends as it arrives, and stops the work
    // that needs editing access when a level below it is applied.
    EditingAccess* editingAccess = nullptr;

    // An upload holds the link: what the server sends is kept, apart from the
    // acknowledgements, and handled once the upload has ended (uploadEnded()).
    std::function<bool()> uploadUnderWay;
    // Takes a kept message back, to be handled as a read before any later
    // read (the messages come last first).
    std::function<void(const QByteArray& message, FramedKind kind)> handBack;
    // The upload ended: the messages kept during it go back to be handled,
    // in the order they came.
    void uploadEnded();

    // Sends a request that fetches a whole log or list again, unless the
    // same is outstanding.
    std::function<void(const QByteArray& request)> askAgain;
    // Messages the station cannot tell the server sent (see
    // SlippedTakeOut::doubted): each asks again for what it would have
    // changed, as its form says (Recovery), once however many there are: an
    // entry its log, where it would show now; a notice its list, by being
    // handled. A message that cannot be asked for is not handled.
    void askAgainFor(const std::vector<QByteArray>& messages);
    // Messages kept until the upload ends.
    int held() const { return int(held_.size()); }

    // The steps in the order the server relies on.
    static std::span<const Step> steps();

    // Handles one message the reader found in the server's byte stream
    // (see nextMessageSize), of the kind the reader found. Returns the
    // number of the step that took it. May be re-entered from a wait inside
    // a handler. Bytes within a transfer go to the receiver whatever they
    // say (step 18), or wait for the upload's end (step 11); a line end cut
    // off a live entry is nothing (0).
    int WS1_DataArrival(const QByteArray& message, FramedKind kind = FramedKind::Message);

    int hostLineCounter() const { return hostLineCounter_; }

private:
    bool matches(const Step& step, const QByteArray& text) const;
    void call(const MessageHandlers::Handler& handler, const Message& m);
    void sharedErrorStep();
    void logOrBeepLine(const QByteArray& line);

    // Step actions.
    void setMsgRec4096(Message&);
    void setMsgRec(Message&);
    void setXferTimeout(Message&);
    void setGiddyUp(Message&);
    void deadlineTime(Message&);
    void setGotFile(Message&);
    void attachmentSaved(Message&);
    void setBadCrc(Message&);
    void hold(Message&);
    // Bytes within a transfer: held during an upload (step 11), else the
    // receiver's (step 18).
    int transferPiece(const QByteArray& message, bool ends);
    void recieveLine(Message&);
    void relay(Message&);
    void killDenied(Message&);
    void vcClosedUp(Message&);
    void hostLine(Message&);
    void bulk(Message&);
    void newIntelUpload(Message&);
    void syncComplete(Message&);
    void syncName(Message&);
    void textUpdate(Message&);
    void textReloadAll(Message&);
    void piece(Message&);
    void emergencyAlert(Message&);
    void serverTransmits(Message&);
    void serverListens(Message&);
    void generalAlert(Message&);
    void redirect(Message&);
    void recordingState(Message&);
    void voiceChatDenied(Message&);
    void voiceChatAccepted(Message&);
    void startVoiceChat(Message&);
    void attachmentUpdate(Message&);
    void refreshList(Message&);
    void hotKeyChange(Message&);
    void oldVersion(Message&);
    void versionAnswer(Message&);
    void commIsGood(Message&);
    void stickyNote(Message&);
    void recordsChanged(Message&);
    void isEditing(Message&);
    void proofOfLife(Message&);
    void caseNumber(Message&);
    void nppDone(Message&);
    void liveMainLog(Message&);
    void yesNoc(Message&);
    void noNoc(Message&);
    void terminate(Message&);
    void firstLogDownload(Message&);
    void caseNumberShown(Message&);
    void areEditing(Message&);
    void permissionChange(Message&);
    void newProofOfLife(Message&);
    void repeaterAccess(Message&);
    void ignore(Message&);
    void clearLog(Message&);
    void clearNpp(Message&);
    void full7(Message&);
    void full(Message&);
    void partial(Message&);
    void denied(Message&);
    void liveNocLog(Message&);
    void liveAdminLog(Message&);
    void nppChanged(Message&);
    void lockForAll(Message&);
    void unlockForAll(Message&);
    void unrecognised(Message&);

    // Applies `level`, then tells the user what its arrival stopped.
    void grant(int level, bool showMessage, const QStringList& stopped = {});
    // A level word arrived: it is in force for the messages behind it at
    // once, even while an earlier level's application waits (a box, the
    // server's answer), and its own application follows in turn.
    void levelWord(int level, bool showMessage);
    // A level arrived (a word or "PERMCHNG"): puts it in force while an
    // earlier application waits.
    void levelArrived(int level);
    // The server sent `level`: editing work goes out only if it allows it,
    // and work it does not allow stops. Returns what stopped, to be told.
    QStringList levelSent(int level);
    static std::optional<int> levelNamed(QByteArrayView text);
    // Whether a live entry of `form` would change a log now.
    bool entryWouldShow(const MessageForm& form) const;
    // The link ended after an access level had been applied ("TERMINATE", a
    // lost socket): what changes of access still come only close things.
    bool linkEnded() const;
    // Runs a change of the station's access (a grant, "PERMCHNG", the NOC
    // view opened or closed), or queues it behind the one still running.
    // Applying a level shows boxes and lets events run; a change that came
    // meanwhile and ran at once would be overrun by the older one's remaining
    // steps once its box closed, and the station would end at a level the
    // server no longer gives it. Queued, each change runs whole, in the
    // order the server sent them, and the last one sent holds.
    void changeAccess(std::function<void()> change);

    Client& client_;
    ProtocolState& state_;
    int hostLineCounter_ = 0;
    bool changingAccess_ = false;
    std::deque<std::function<void()>> accessChanges_;
    std::deque<std::pair<QByteArray, FramedKind>> held_;
};

} // namespace qev
