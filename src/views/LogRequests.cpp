#include "views/LogRequests.h"

#include "platform/MessageBox.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/DebugLogLines.h"
#include "shell/MainWindow.h"
#include "shell/ServerJoin.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QCheckBox>
#include <QColor>
#include <QDeadlineTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QPushButton>

#include <array>
#include <exception>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The error number of the old socket layer's cancelled operation, which the
// Main Log and message log requests pass over without a word.
constexpr int kCancelledError = 32755;

// How far past the start of a name its end is looked for.
constexpr int kNameScan = 60;

struct RecordingLabel {
    QString text;
    int length;
};

// In the order they are tried: the first one the update holds wins, wherever
// it stands.
const std::array<RecordingLabel, 6>& recordingLabels()
{
    static const std::array<RecordingLabel, 6> labels{{
        {u"- Recording MP3 File:"_s, 21},
        {u"- Recording Covert MIC File:"_s, 28},
        {u"- Sub Recording File:"_s, 21},
        {u"- Sub Recording Covert MIC File:"_s, 32},
        {u"- User Forced Sub Recording:"_s, 28},
        {u"- User Forced Sub Recording CM:"_s, 31},
    }};
    return labels;
}

} // namespace

LogRequests::LogRequests(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
{
    StrtLogTim.setEnabled(false);
    ReqFullNPPtim.setEnabled(false);
    FileListReqTim.setEnabled(false);
    AutoUpdateReloadTim.setEnabled(false);
    connect(&StrtLogTim, &VbTimer::fired, this, &LogRequests::StrtLogTim_Timer);
    connect(&ReqFullNPPtim, &VbTimer::fired, this, &LogRequests::ReqFullNPPtim_Timer);
    connect(&FileListReqTim, &VbTimer::fired, this, &LogRequests::FileListReqTim_Timer);
    connect(&AutoUpdateReloadTim, &VbTimer::fired, this, &LogRequests::AutoUpdateReloadTim_Timer);

    CentrePanel& c = views_.centre;
    // The user's clicks look at the bulk receiver first: a second log asked
    // for while one still arrives would run into it. The timers and the view
    // buttons (which run the check themselves) call the handlers directly.
    const auto userAction = [this](void (LogRequests::*handler)()) {
        return [this, handler] {
            if (protocol_.receiver.stalledTransferCheck())
                (this->*handler)();
        };
    };
    connect(c.Command1, &QPushButton::clicked, this, userAction(&LogRequests::Command1_Click));
    connect(c.Command3, &QPushButton::clicked, this, userAction(&LogRequests::Command3_Click));
    connect(c.Command9, &QPushButton::clicked, this, userAction(&LogRequests::Command9_Click));
    connect(c.Check3, &QCheckBox::toggled, this, &LogRequests::Check3_Toggled);
}

LogRequests::~LogRequests()
{
    // What attach() handed out must not call into a gone object; transfers
    // of other kinds are not handed over any more either.
    if (join_) {
        views_.hooks.refreshMainLog = {};
        views_.hooks.refreshNppReport = {};
        views_.hooks.reloadMessageLog = {};
        join_->refreshMainLog = {};
        protocol_.dispatcher.handlers.LGUP = {};
        protocol_.dispatcher.handlers.mainLogFollows = {};
        protocol_.dispatcher.handlers.StrtLogTim = {};
        protocol_.receiver.BulkContentIn = {};
    }
}

void LogRequests::attach(JoinHooks& join)
{
    join_ = &join;
    views_.hooks.refreshMainLog = [this] { Command1_Click(); };
    views_.hooks.refreshNppReport = [this] { Command3_Click(); };
    views_.hooks.reloadMessageLog = [this] { Command9_Click(); };
    join.refreshMainLog = [this] { Command1_Click(); };

    MessageHandlers& h = protocol_.dispatcher.handlers;
    h.LGUP = [this](const QByteArray& m) { liveMainLog(m); };
    h.mainLogFollows = [this] { return client_.StatCheck() && views_.centre.Check3->isChecked(); };
    h.StrtLogTim = [this] { StrtLogTim.setEnabled(true); };

    std::function<void(BulkContent)> others = std::move(protocol_.receiver.BulkContentIn);
    protocol_.receiver.BulkContentIn = [this, others = std::move(others)](BulkContent content) {
        if (takeLogContent(content))
            return;
        if (others)
            others(std::move(content));
    };
}

// ---- requests ----------------------------------------------------------------

void LogRequests::request(const QByteArray& keyword, bool logged, bool ignoreCancel)
{
    if (!client_.shell.IsConnected)
        return;
    if (!protocol_.sender.sendRequest(keyword, logged ? RequestLine::Send : RequestLine::None))
        reportSendFailure(ignoreCancel);
}

void LogRequests::reportSendFailure(bool ignoreCancel)
{
    const SendFailure& failure = protocol_.sender.lastFailure();
    if (ignoreCancel && failure.number == kCancelledError)
        return;
    client_.boxes().show(u"TCP/IP Error"_s,
                         u"TCP/IP Communications Error: #"_s + QString::number(failure.number) + u" "_s +
                             failure.description,
                         BoxIcon::Critical);
}

void LogRequests::Command1_Click()
{
    if (client_.shell.AccessLevel < 2)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    protocol_.state.ReqPending = true;
    request("REQLOG", true, true);
}

void LogRequests::Command3_Click()
{
    if (client_.shell.AccessLevel < 2)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    request("REQNPP", true, false);
}

void LogRequests::Command9_Click()
{
    if (client_.shell.AccessLevel < 2)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    request(client_.shell.NOCMode ? QByteArray("REQNOC") : QByteArray("REQADCOM"), true, true);
}

void LogRequests::Check3_Click()
{
    if (client_.shell.AccessLevel < 2 || !views_.centre.Check3->isChecked())
        return;
    if (client_.StatCheck()) {
        // Ticking the box again reloads the whole Main Log, since the updates
        // missed while it was off are not sent again.
        protocol_.state.ReqPending = true;
        request("REQLOG", false, true);
        return;
    }
    client_.NoConnectionNotice();
    views_.centre.Check3->setEnabled(false);
}

void LogRequests::Check3_Toggled()
{
    if (protocol_.receiver.stalledTransferCheck()) {
        Check3_Click();
        return;
    }
    // The entries missed while the box was off come only with a reload, so
    // the one a tick asks for is not dropped but waits for the transfer.
    if (views_.centre.Check3->isChecked())
        AutoUpdateReloadTim.setEnabled(true);
}

void LogRequests::AutoUpdateReloadTim_Timer()
{
    // Unticked again meanwhile: live updates are off and nothing is owed.
    if (!views_.centre.Check3->isChecked()) {
        AutoUpdateReloadTim.setEnabled(false);
        return;
    }
    if (!protocol_.receiver.stalledTransferCheck())
        return;
    AutoUpdateReloadTim.setEnabled(false);
    Check3_Click();
}

void LogRequests::StrtLogTim_Timer()
{
    StrtLogTim.setEnabled(false);
    Command1_Click();
    views_.centre.Command3->setEnabled(false);
}

void LogRequests::ReqFullNPPtim_Timer()
{
    // With the link gone every tick would stack another "No Connection" box
    // inside the last one; one notice is enough, so the repeat stops here.
    if (client_.shell.AccessLevel >= 2 && !client_.StatCheck())
        ReqFullNPPtim.setEnabled(false);
    Command3_Click();
}

void LogRequests::FileListReqTim_Timer()
{
    if (protocol_.state.ReqPending)
        return;
    FileListReqTim.setEnabled(false);
    if (!client_.StatCheck() || !client_.shell.IsConnected)
        return;
    if (!protocol_.sender.sendRequest("REQLUD"))
        reportSendFailure(false);
}

// ---- answers -----------------------------------------------------------------

bool LogRequests::takeLogContent(const BulkContent& content)
{
    CentrePanel& c = views_.centre;
    RichTextBox* box = nullptr;
    const QByteArray& code = content.endCode;
    if (code == "LOG")
        box = c.RTB1;
    else if (code == "NPP")
        box = c.RTB2;
    else if (code == "ADM")
        box = c.RTBC1;
    else if (code == "NOC")
        box = c.RTBNOC;
    else
        return false;

    if (box == c.RTB2)
        ReqFullNPPtim.setEnabled(false);
    // A view is always replaced whole; a large one goes in in steps, and
    // what arrives meanwhile goes in after it.
    box->replaceRtf(content.payload);

    if (box == c.RTB1) {
        FileListReqTim.setEnabled(true);
        if (RefreshPOLtim)
            RefreshPOLtim();
        protocol_.state.LoadParms[9] = true;
        if (!client_.debugLog.DebugLogAppend(NoteLine(" LoadParms(9) = True")))
            client_.boxes().beep();
        protocol_.state.ReqPending = false;
    }
    return true;
}

// ---- live updates ------------------------------------------------------------

void LogRequests::liveMainLog(const QByteArray& message)
{
    // Refused stations (level 1) and stations the operator has not answered
    // yet (level 0) see no log entries: an entry shown before the answer
    // would stay on the screen of a station that is then refused.
    if (client_.shell.AccessLevel < 2)
        return;
    if (client_.StatCheck() && views_.centre.Check3->isChecked())
        AppendLogFragment(message);
}

void LogRequests::AppendLogFragment(const QByteArray& message)
{
    if (message.size() < 5)
        return;
    // In before the log's last line break, once what arrived before it is
    // in; then the file name it announces in blue. A large entry goes in and
    // is looked through in steps.
    auto colouring = std::make_shared<FileNameColouring>();
    RichTextBox& log = *views_.centre.RTB1;
    log.queueSelRtf(
        message, 4,
        [](RichTextBox& box) {
            const int length = box.textLength();
            box.setSelStart(length >= 3 ? length - 2 : 0);
        },
        [colouring](RichTextBox&, int start, int length) {
            colouring->start = start;
            colouring->end = start + length;
        });
    log.queueWork([colouring](RichTextBox& box, const QDeadlineTimer& deadline) {
        try {
            return colouring->step(box, deadline);
        } catch (const std::exception&) {
            // The entry is in; only its colour is missing.
            return true;
        }
    });
}

// Looks through the entry line by line (nothing it looks for holds a line
// break) for the first place of each text.
bool LogRequests::FileNameColouring::step(RichTextBox& log, const QDeadlineTimer& deadline)
{
    const QTextDocument& doc = *log.document();
    const int a = log.toDocPosition(start);
    const int b = log.toDocPosition(end);
    if (line < 0)
        line = doc.findBlock(a).blockNumber();
    const auto& labels = recordingLabels();
    int looked = 0;
    for (QTextBlock block = doc.findBlockByNumber(line); block.isValid() && block.position() <= b;
         block = block.next(), ++line) {
        if (++looked % 256 == 0 && deadline.hasExpired())
            return false;
        const int from = qMax(a, block.position()) - block.position();
        const int to = qMin(b, block.position() + block.length() - 1) - block.position();
        if (to <= from)
            continue;
        const QString text = block.text();
        const QStringView part = QStringView(text).sliced(from, to - from);
        const auto firstPlace = [&](int& place, const QString& what) {
            if (place >= 0)
                return;
            const qsizetype at = part.indexOf(what, 0, Qt::CaseInsensitive);
            if (at >= 0)
                place = log.fromDocPosition(block.position() + from + int(at));
        };
        for (size_t i = 0; i < labels.size(); ++i)
            firstPlace(labelAt[i], labels[i].text);
        firstPlace(attachmentAt, u"- Attachment Added by "_s);
        firstPlace(fileNameAt, u"File Name: "_s);
    }
    colour(log);
    return true;
}

// The file name after the first label the entry holds (in the labels'
// order), or after "File Name: " in an attachment's entry, in blue; nothing
// when the name's end is not near.
void LogRequests::FileNameColouring::colour(RichTextBox& log) const
{
    // The text from `at` to at most `length` further, within the entry.
    const auto textFrom = [&](int at, int length) { return log.textOf(at, qMin(length, end - at)); };
    const auto& labels = recordingLabels();
    for (size_t l = 0; l < labels.size(); ++l) {
        if (labelAt[l] < 0)
            continue;
        const int skip = labels[l].length + 1;
        const int nameStart = labelAt[l] + skip;
        const QString near = textFrom(labelAt[l], skip + kNameScan + 5);
        for (int i = 1; i <= kNameScan && nameStart + i + 4 <= end; ++i) {
            if (QStringView(near).sliced(skip + i, 4) == u".mp3") {
                log.setColor(nameStart, i + 4, QColor(0, 0, 255));
                return;
            }
        }
        return;
    }
    if (attachmentAt < 0 || fileNameAt < 0)
        return;
    const int skip = 11;
    const int nameStart = fileNameAt + skip;
    const QString near = textFrom(fileNameAt, skip + kNameScan + 1);
    for (int i = 1; i <= kNameScan && nameStart + i < end; ++i) {
        if (near.at(skip + i) == u' ') {
            log.setColor(nameStart, i, QColor(0, 0, 255));
            return;
        }
    }
}

} // namespace qev
