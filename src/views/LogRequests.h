#pragma once

#include "platform/VbTimer.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <functional>

class QDeadlineTimer;

namespace qev {

class Client;
class MainViews;
class RichTextBox;
class ServerProtocol;
struct BulkContent;
struct JoinHooks;

// The four shared logs on the server: the requests that load them whole
// ("Refresh Main Log", "Refresh NPP Report", the ADMIN COMM / NOC reload and
// ticking "Auto Update and Scroll"), the transfers that answer them, and the
// live Main Log updates ("LGUP") appended in between.
//
// attach() plugs it into the views' buttons, the dispatcher, the bulk
// receiver's hand-over (the log end codes; other codes go on to whatever
// took the hand-over before) and the join's refresh hook.
class LogRequests : public QObject {
    Q_OBJECT
public:
    LogRequests(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent = nullptr);
    ~LogRequests() override;

    void attach(JoinHooks& join);

    // The first Main Log download after the server's "QZVORN" (one shot).
    VbTimer StrtLogTim{850};
    // Asks for the NPP Report every second until it has arrived.
    VbTimer ReqFullNPPtim{1000};
    // After a Main Log, asks for the recordings list once no bulk request
    // is pending.
    VbTimer FileListReqTim{100};
    // "Auto Update and Scroll" ticked again while a transfer arrived: asks
    // for the Main Log once the transfer has ended.
    VbTimer AutoUpdateReloadTim{100};

    // Runs 300 ms after a Main Log has been loaded (the edit-lock check's
    // answer); empty until the records feature fills it.
    std::function<void()> RefreshPOLtim;

    void Command1_Click(); // "Refresh Main Log"
    void Command3_Click(); // "Refresh NPP Report"
    void Command9_Click(); // reload of the ADMIN COMM or NOC log
    void Check3_Click();   // "Auto Update and Scroll" changed

    // One "LGUP" message as received, keyword included.
    void AppendLogFragment(const QByteArray& message);

    // The content step of a completed log transfer; false for the codes that
    // are not a log's.
    bool takeLogContent(const BulkContent& content);

private:
    void request(const QByteArray& keyword, bool logged, bool ignoreCancel);
    void reportSendFailure(bool ignoreCancel);
    // The file name a live entry announces, found in steps once the entry
    // is in (the entry's range, positions as the box counts them).
    struct FileNameColouring {
        int start = 0;
        int end = 0;
        int line = -1; // the next line to look through
        std::array<int, 6> labelAt{-1, -1, -1, -1, -1, -1};
        int attachmentAt = -1;
        int fileNameAt = -1;
        bool step(RichTextBox& log, const QDeadlineTimer& deadline);
        void colour(RichTextBox& log) const;
    };
    void liveMainLog(const QByteArray& message);
    void StrtLogTim_Timer();
    void ReqFullNPPtim_Timer();
    void FileListReqTim_Timer();
    void Check3_Toggled();
    void AutoUpdateReloadTim_Timer();

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    JoinHooks* join_ = nullptr;
};

} // namespace qev
