#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace qev {

class Client;
class ProcessControl;
class ServerLink;

// The station-to-station voice chat as the way out sees it. Its owner (the
// voice chat control) keeps the flag and the peer's address and handles the
// engine's closing report, which clears the flag.
class StationChat {
public:
    virtual ~StationChat() = default;

    // `QevVC.wOPEN`: a chat with another station is up.
    virtual bool isOpen() const = 0;
    // An engine is being started for a chat; it is not up yet.
    virtual bool isStarting() const = 0;
    // `ChatPeerIP`: the other station's address.
    virtual QString ChatPeerIP() const = 0;
    // `CloseZVC`: starts the engine's closing sequence; the engine reports
    // its closing when done, and the report's handler clears isOpen().
    virtual void CloseZVC() = 0;
    // The engine did not report its closing in time, or is still starting
    // as the client ends: end the engine process this client started and
    // clear the chat as the report would have.
    virtual void endEngine() = 0;
    // A request for a chat that this station sent and that has no answer
    // yet is given up: the asked station hears so, rather than accept it
    // and listen for a station that has gone.
    virtual void withdrawRequest() = 0;
};

// Work of other features that the way out runs at its place in the order.
// An empty hook has nothing to do.
struct ShutdownHooks {
    // Releases the recordings player `clsPlayer`.
    std::function<void()> releasePlayer;
    // Tells the client-to-server voice chat engine to close (`CloseVC`) when
    // that chat is up (`VC.wOPEN`), and ends one that is still starting.
    std::function<void()> closeServerVoiceChat;
    // The UDP repeater's stop at shutdown: when it runs, stop it, release it
    // and clear its running flag.
    std::function<void()> stopRepeater;
    // Sends the server what a save still has to send (the team roster's
    // upload steps), or tells the user it could not, while the link is up.
    std::function<void()> finishUploads;
    // Work that runs further down the stack than the way out (a record
    // save), which the way out can neither run nor cut: the hook stops it at
    // its next safe point, or lets it run to its end once the server holds
    // part of it, and says true when the way out must wait for it; the work
    // calls `resume` once it has ended, and the way out goes on from there.
    std::function<bool(std::function<void()> resume)> holdForSaves;
    // The same for an attachment add: its body stops at a block's edge with
    // the protocol's kill and its reserved entry is taken back, or, once its
    // whole file has gone, it runs to its end.
    std::function<bool(std::function<void()> resume)> holdForAdds;
    // The same for an upload that runs further down on its own (a roster
    // step's file): the way out waits until it has gone whole, so the link's
    // close does not cut it; what the save has left then goes in
    // finishUploads.
    std::function<bool(std::function<void()> resume)> holdForUploads;
    // Where text the user wrote still waits to be sent (a message, a
    // notation), each named as the user knows it; empty when there is none.
    std::function<QStringList()> unsentText;
};

// The first item of `appDataPath`/DVRIP.dat as a file item is read (leading
// blanks skipped; a quoted item up to its closing quote, otherwise up to a
// comma or the line end), or DefaultDVRIP() when the file cannot be read.
QString GetGoodPath(const QString& appDataPath);
// The DVR address used while none has been stored.
QString DefaultDVRIP();
// Replaces `appDataPath`/DVRIP.dat whole with `address` as its one line
// (CR LF). False when it could not be written; the old file then stays.
bool SaveDVRIPFile(const QString& appDataPath, const QString& address);
// Deletes every file (not the folders, nothing below them) in the three work
// folders; a folder that fails does not stop the next.
void DeleteWorkFiles(const QString& appDataPath, const QString& intelUploadPath, const QString& textDataPath);

// The one way the client ends, whatever asked for it: the main window's close
// box, File > Exit, "Restart Required", the start-up failures, the failed data
// load, the refused, outdated or incompatible station. Client::shutdown runs it.
class Shutdown {
public:
    explicit Shutdown(Client& client);
    ~Shutdown();

    Shutdown(const Shutdown&) = delete;
    Shutdown& operator=(const Shutdown&) = delete;

    ShutdownHooks hooks;
    // The sender for the relay message; null until the protocol is attached.
    ServerLink* link = nullptr;
    // The station chat, when the client has that feature.
    StationChat* stationChat = nullptr;
    // How long the close request waits for the station chat engine's closing
    // report before it ends the engine itself. The engine closes within about
    // half a second; a dead one must not keep the client from ending.
    int stationChatCloseLimitMs = 3000;

    // The windows the way out closes, in this order, once the socket is shut.
    static const QStringList& windowOrder();
    // How each feature's window of windowOrder() is closed (its own closing
    // handling runs). The about box and the stand-by window are the client's own.
    std::map<QString, std::function<void()>> windowClosers;

    // Replaces the process list seam (tests); null puts the system's back.
    void setProcessControl(ProcessControl* processes) { processes_ = processes; }

    // Runs the way out. False when it did not end the client: the user chose
    // to stay at the exit question, or a way out is already running. True once
    // the client has ended (also when it had ended before).
    bool run();

    // Another part of the client asks for the way out (a refusal, a failed
    // load) while this one runs. The main window is closing then, so a close
    // of it goes nowhere; a way out still waiting on the exit question goes
    // on to the end once the question is answered, whatever the answer, as
    // the request would have gone with no question open.
    void askAgain() { askedAgain_ = true; }

    // The way out of a copy that ends at start-up before it owns the server
    // port and the work folders: another copy may be running on them, so
    // this deletes no file and ends no other program. It closes what this
    // copy opened and ends it; the caller has said why.
    void endBeforeOwning();

private:
    void closeRequest();
    bool confirmed();
    bool unsentTextMayGo();
    void closeSteps();
    // Waits for the work the hooks hold the way out for, one after the
    // other, then finishes; true when it finished at once.
    bool finishWhenHeldWorkEnds();
    // The steps that cannot be turned back, and the end.
    void finish();
    void closeWindows();
    void stopClientTimers();
    void sendPeerClosed();
    ProcessControl& processes();

    Client& client_;
    // Another way out was asked for while this one waited.
    bool askedAgain_ = false;
    ProcessControl* processes_ = nullptr;
    std::unique_ptr<ProcessControl> systemProcesses_;
};

} // namespace qev
