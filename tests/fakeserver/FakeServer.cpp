/*
 * Plays scripted TCP conversations against a client under test. Listeners accept connections, and
 * each connection becomes a Link that records every read and write. The n-th connection at the
 * main port starts a Run of script n. Reads queue on the link and wake any run waiting there;
 * advance then walks steps until one must wait for a read, a timer or a redirected connection.
 * Writes go through a per-link outbox paced by send pauses, and after a serve step reads go to the
 * responder; the first failure message is kept for the test.
 */
#include "fakeserver/FakeServer.h"

#include "platform/Cp1252.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <deque>

#include <fcntl.h>
#include <unistd.h>

namespace qev::test {

using namespace Qt::StringLiterals;

// One accepted connection; held through a unique_ptr so its address stays fixed while signal
// handlers capture it by reference.
struct FakeServer::Link {
    QTcpSocket* socket = nullptr;
    Connection record;
    std::deque<QByteArray> unread; // reads no expect has taken yet
    bool served = false;           // reads go to the responder
    // Messages waiting for the send pause after the previous write.
    std::deque<QByteArray> outbox;
    // Single-shot; when it fires, writeNext sends what waits in the outbox.
    QTimer outTimer;
    // Clock time of the last write; -1 before the first, which deliver treats as the pause having
    // already passed.
    qint64 lastWriteMs = -1;
    // When the write outTimer waits for was due, for a server that keeps its pace.
    qint64 dueMs = -1;
    // The last write ended a bulk transfer.
    bool lastEndedTransfer = false;
    // A transfer's header has gone and its end marker has not.
    bool inTransfer = false;
    // The last write ended a message: a short one, or a transfer's last piece.
    bool lastEndedMessage = false;
    // The server does not read (holdReads).
    bool holding = false;
};

// One script's progress on one connection: which step comes next and what the run is waiting for.
struct FakeServer::Run {
    // Ready lets advance run the current step; WaitRead, WaitTimer and WaitConnection hand control
    // to onRead, onTimer and accept; Done and Failed end the run.
    enum class Phase { Ready, WaitRead, WaitTimer, WaitConnection, Done, Failed };

    // The script's key in scripts_, which is also the arrival order of the connection at the main
    // port.
    int scriptIndex = 0;
    const Script* script = nullptr;
    std::size_t step = 0;
    // Can be replaced after a redirect, or when the client opens a newer connection at the same
    // port before speaking.
    Link* link = nullptr;
    Phase phase = Phase::Ready;
    quint16 awaitedPort = 0;
    // Serves as the expect time limit, the wait after a send or pause, and the limit on a
    // redirect.
    QTimer timer;
    // A gathering expect is under way: its time limit runs from its start,
    // across the reads it joins.
    bool gathering = false;
    // Bytes collected across reads by ExpectJoined or ExpectUntil.
    QByteArray gathered;
};

FakeServer::FakeServer(QObject* parent)
    : QObject(parent)
{
    // All millisecond stamps in connection records count from construction.
    clock_.start();
}

FakeServer::~FakeServer()
{
    // Sockets and listeners go first, while the records their handlers touch still exist.
    for (auto& link : links_) {
        // Cutting the signal connections first means no handler of this server runs for a socket
        // that is being deleted.
        link->socket->disconnect(this);
        delete link->socket;
    }
    for (auto& [port, listener] : listeners_) {
        listener->disconnect(this);
        delete listener;
    }
    // The duplicated descriptors made by keepEnd are closed last, so a connection kept open this
    // way ends for the peer only here.
    for (const int fd : keptEnds_)
        ::close(fd);
}

QHostAddress FakeServer::address()
{
    // The environment variable, when set, overrides the address; openListener binds every listener
    // to this address.
    return QHostAddress(qEnvironmentVariable("QEV_SERVER_ADDR", u"10.213.13.1"_s));
}

QHostAddress FakeServer::stationAddress()
{
    return QHostAddress(qEnvironmentVariable("QEV_STATION_ADDR", u"10.213.13.2"_s));
}

Script& FakeServer::script(int connection)
{
    // Indexing creates an empty script for a new index, so even a script with no steps makes
    // finished wait for that connection.
    return scripts_[connection];
}

bool FakeServer::listen(quint16 port)
{
    // port_ marks the main port, whose connections start scripts in arrival order.
    port_ = port;
    return openListener(port) != nullptr;
}

QTcpServer* FakeServer::openListener(quint16 port)
{
    // A port that already has a listener reuses it, so repeated redirects to one port share it.
    if (auto found = listeners_.find(port); found != listeners_.end())
        return found->second;
    auto* listener = new QTcpServer(this);
    if (!listener->listen(address(), port)) {
        // Only the first failure is kept, so the earliest cause is reported.
        if (failure_.isEmpty())
            failure_ = u"cannot listen on %1:%2: %3"_s.arg(address().toString()).arg(port).arg(listener->errorString());
        delete listener;
        return nullptr;
    }
    connect(listener, &QTcpServer::newConnection, this, [this, listener, port] { accept(listener, port); });
    listeners_[port] = listener;
    return listener;
}

void FakeServer::accept(QTcpServer* listener, quint16 port)
{
    // One newConnection signal may stand for several connections, so every pending one is taken.
    while (QTcpSocket* socket = listener->nextPendingConnection()) {
        socket->setParent(this);
        // Disables the delay that merges small writes, so each message goes out promptly and
        // timing tests see the server's pacing.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto owned = std::make_unique<Link>();
        Link& link = *owned;
        link.socket = socket;
        link.record.port = port;
        if (keepEndsOpen_)
            keepEnd(*socket);
        links_.push_back(std::move(owned));
        link.outTimer.setSingleShot(true);
        link.outTimer.setTimerType(Qt::PreciseTimer);
        // Capturing the link by reference is valid for the server's lifetime because links_ owns
        // it on the heap and never removes it.
        connect(&link.outTimer, &QTimer::timeout, this, [this, &link] { writeNext(link); });
        connect(socket, &QTcpSocket::readyRead, this, [this, &link] { onRead(link); });
        connect(socket, &QTcpSocket::disconnected, this, [this, &link] {
            link.record.open = false;
            link.outbox.clear();
            if (link.served && responder_)
                responder_->left(indexOf(link));
        });
        // Data may have come with the connection, before the handler above was there.
        if (socket->bytesAvailable() > 0)
            onRead(link);

        // Connections at the main port are numbered as they arrive; one with no script of that
        // number is only recorded.
        if (port == port_) {
            const int index = acceptedAtPort_++;
            const auto scripted = scripts_.find(index);
            if (scripted == scripts_.end())
                continue;
            auto run = std::make_unique<Run>();
            run->scriptIndex = index;
            run->script = &scripted->second;
            run->link = &link;
            run->timer.setSingleShot(true);
            run->timer.setTimerType(Qt::PreciseTimer);
            Run& started = *run;
            // The run is heap-owned in runs_, so the reference the lambda holds stays valid.
            connect(&run->timer, &QTimer::timeout, this, [this, &started] { onTimer(started); });
            runs_.push_back(std::move(run));
            advance(started);
            continue;
        }

        // A connection at another port either completes a redirect or replaces a silent connection
        // of some run; only the first run that qualifies takes it.
        for (auto& run : runs_) {
            if (run->phase == Run::Phase::WaitConnection && run->awaitedPort == port) {
                run->timer.stop();
                run->link = &link;
                // The Redirect step is passed only now that its connection has arrived.
                ++run->step;
                run->phase = Run::Phase::Ready;
                advance(*run);
                break;
            }
            // A client that retries its reconnection gives up attempts the server
            // may already have accepted; the script goes on with the newest one
            // until the client has said something on it.
            Link* current = run->link;
            // Example: a client connects twice to the redirect port before writing anything, and
            // the script continues on the second socket.
            if (current->record.port == port && current->record.received.isEmpty()) {
                run->link = &link;
                // If the newer socket already holds data and the run was waiting for a read, the
                // run resumes at once instead of waiting on its timer.
                if (run->phase == Run::Phase::WaitRead && !link.unread.empty()) {
                    run->timer.stop();
                    run->phase = Run::Phase::Ready;
                    advance(*run);
                }
                break;
            }
        }
    }
}

void FakeServer::onRead(Link& link)
{
    // While reads are held, the data stays in the socket; resumeReads calls this again to collect
    // it.
    if (link.holding)
        return;
    const QByteArray data = link.socket->readAll();
    if (data.isEmpty())
        return;
    // The record keeps everything received, including reads that go to the responder.
    link.record.received += data;
    link.record.reads.append(data);
    link.record.readAtMs.append(clock_.elapsed());
    if (link.served) {
        if (responder_)
            responder_->received(indexOf(link), data);
        return;
    }
    link.unread.push_back(data);
    for (auto& run : runs_) {
        if (run->link == &link && run->phase == Run::Phase::WaitRead) {
            // A gathering step's timer keeps running, because its limit counts from the step's
            // start and not from each read.
            if (!run->gathering)
                run->timer.stop();
            run->phase = Run::Phase::Ready;
            advance(*run);
        }
    }
    // The callback gets the link's index and runs after the scripts have seen the read.
    if (received) {
        for (std::size_t i = 0; i < links_.size(); ++i)
            if (links_[i].get() == &link)
                received(int(i));
    }
}

// How much of the read is the message the run's expect step waits for: the
// whole read when it matches whole, else the part at its start that does, or
// -1 when the read does not start with it. A prefix alone does not tell where
// its message ends: when the station sends the script's next expected message
// unprompted right behind it, the message ends where that one starts.
qsizetype FakeServer::messageLength(const Run& run, const QByteArray& read) const
{
    const auto& steps = run.script->steps();
    const Script::Step& step = steps[run.step];
    if (matches(step, read)) {
        // Only a matching prefix leaves the message's end open. For any other kind, or when no
        // step follows, the message is the whole read.
        if (step.kind != Script::Step::Kind::ExpectPrefix || run.step + 1 >= steps.size())
            return read.size();
        // Example: prefix "RD" followed by an expect for "QW", with the read "RD1QW2": the search
        // from 2 finds 3, so "RD1" is the message and "QW2" stays.
        const qsizetype next = startOf(steps[run.step + 1], read, step.bytes.size());
        return next < 0 ? read.size() : next;
    }
    switch (step.kind) {
    // Example: expecting "AB" with the read "ABCD" gives 2, and "CD" is left for the next step.
    case Script::Step::Kind::ExpectEquals: return read.startsWith(step.bytes) ? step.bytes.size() : -1;
    case Script::Step::Kind::ExpectMatch: {
        // The pattern is rebuilt anchored only at the start so it may match a leading part of the
        // read; an empty match counts as no match.
        const QRegularExpression leading(u"\\A(?:%1)"_s.arg(step.patternText),
                                         QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch found = leading.match(cp1252::decode(read));
        return found.hasMatch() && found.capturedLength() > 0 ? found.capturedLength() : -1;
    }
    default: return -1;
    }
}

// Where, from `from` on, a message that `step` expects starts in `read`; -1
// when nowhere or when `step` expects no message.
qsizetype FakeServer::startOf(const Script::Step& step, const QByteArray& read, qsizetype from) const
{
    switch (step.kind) {
    case Script::Step::Kind::ExpectPrefix:
    // Empty bytes would be found at any position, so they count as not found.
    case Script::Step::Kind::ExpectEquals: return step.bytes.isEmpty() ? -1 : read.indexOf(step.bytes, from);
    case Script::Step::Kind::ExpectMatch: {
        const QRegularExpression leading(step.patternText, QRegularExpression::DotMatchesEverythingOption);
        const QString text = cp1252::decode(read);
        // Tries each offset from `from` with the match pinned to that offset; the first non-empty
        // match gives the start.
        for (qsizetype at = from; at < text.size(); ++at) {
            const auto found = leading.match(text, at, QRegularExpression::NormalMatch,
                                             QRegularExpression::AnchorAtOffsetMatchOption);
            if (found.hasMatch() && found.capturedLength() > 0)
                return at;
        }
        return -1;
    }
    default: return -1;
    }
}

void FakeServer::note(const QString& line)
{
    // Failure reports can show the log, and each line is also printed as the test runs.
    log_.append(line);
    qInfo().noquote() << "fake server:" << line;
}

bool FakeServer::matches(const Script::Step& step, const QByteArray& message) const
{
    switch (step.kind) {
    case Script::Step::Kind::ExpectPrefix: return message.startsWith(step.bytes);
    case Script::Step::Kind::ExpectEquals: return message == step.bytes;
    case Script::Step::Kind::ExpectMatch:
    // The pattern must match the whole message for ExpectMatch, because Script compiled it
    // anchored, but can match anywhere for AwaitMatch.
    case Script::Step::Kind::AwaitMatch: return step.pattern.match(cp1252::decode(message)).hasMatch();
    default: return false;
    }
}

void FakeServer::advance(Run& run)
{
    using Kind = Script::Step::Kind;
    const auto& steps = run.script->steps();
    // Runs steps back to back until one has to wait; any step that sets another phase ends the
    // loop.
    while (run.phase == Run::Phase::Ready) {
        if (run.step >= steps.size()) {
            run.phase = Run::Phase::Done;
            return;
        }
        const Script::Step& step = steps[run.step];
        Link& link = *run.link;
        switch (step.kind) {
        case Kind::ExpectPrefix:
        case Kind::ExpectEquals:
        case Kind::ExpectMatch: {
            // Without a read the run waits for one, limited by the step's time.
            if (link.unread.empty()) {
                run.phase = Run::Phase::WaitRead;
                run.timer.start(step.ms);
                return;
            }
            // Each expect consumes one read; messageLength decides whether all of it is the
            // message.
            const QByteArray read = link.unread.front();
            link.unread.pop_front();
            const qsizetype length = messageLength(run, read);
            if (length < 0) {
                fail(run, u"got %1"_s.arg(printable(read)));
                return;
            }
            if (length < read.size()) {
                // The station wrote the next message before this read was
                // made: the network joined them. The rest is the next read.
                const QByteArray rest = read.mid(length);
                // Putting the rest at the front makes it the next step's read, ahead of reads that
                // arrive later.
                link.unread.push_front(rest);
                note(u"script(%1) step %2 (%3): took %4 from a read that held more; %5 stays for the next step"_s
                         .arg(run.scriptIndex)
                         .arg(run.step + 1)
                         .arg(step.describe(), printable(read.left(length)), printable(rest)));
            }
            ++run.step;
            break;
        }
        case Kind::AwaitMatch: {
            // Messages without a match are passed over; the time limit
            // counts from the step's start, across them.
            if (!run.gathering) {
                run.gathering = true;
                run.timer.start(step.ms);
            }
            bool found = false;
            while (!found && !link.unread.empty()) {
                // Every read checked is consumed whether it matches or not; reads after the match
                // stay for later steps.
                found = matches(step, link.unread.front());
                link.unread.pop_front();
            }
            if (!found) {
                run.phase = Run::Phase::WaitRead;
                // The timer keeps running from the step's start; onRead will call advance again.
                return;
            }
            run.timer.stop();
            run.gathering = false;
            ++run.step;
            break;
        }
        case Kind::ExpectJoined:
        case Kind::ExpectUntil: {
            if (!run.gathering) {
                run.gathering = true;
                run.gathered.clear();
                run.timer.start(step.ms);
            }
            const bool joined = step.kind == Kind::ExpectJoined;
            const auto complete = [&] {
                // ExpectJoined is complete on byte count and ExpectUntil when the tail equals the
                // suffix. Example: a 10-byte join fed reads of 4, 4 and 4 gathers 12 bytes, and 2
                // go back to unread.
                return joined ? run.gathered.size() >= step.bytes.size() : run.gathered.endsWith(step.bytes);
            };
            while (!complete() && !link.unread.empty()) {
                run.gathered += link.unread.front();
                link.unread.pop_front();
            }
            if (!complete()) {
                run.phase = Run::Phase::WaitRead;
                return;
            }
            run.timer.stop();
            run.gathering = false;
            if (joined) {
                // The next message may have come in the same read.
                if (run.gathered.size() > step.bytes.size())
                    link.unread.push_front(run.gathered.mid(step.bytes.size()));
                run.gathered.truncate(step.bytes.size());
                if (run.gathered != step.bytes) {
                    fail(run, u"got %1"_s.arg(printable(run.gathered)));
                    return;
                }
            }
            ++run.step;
            break;
        }
        case Kind::Send:
            // Sending on a closed connection fails the script instead of writing nothing.
            if (link.socket->state() != QAbstractSocket::ConnectedState) {
                fail(run, u"the connection is closed"_s);
                return;
            }
            deliver(link, step.bytes);
            ++run.step;
            run.phase = Run::Phase::WaitTimer;
            // The run waits the send pause after queuing, separately from the outbox's own pacing
            // of the write.
            run.timer.start(sendPauseMs_);
            return;
        case Kind::Pause:
            ++run.step;
            run.phase = Run::Phase::WaitTimer;
            run.timer.start(step.ms);
            return;
        case Kind::Redirect:
            // The client reads the port from exactly four characters.
            if (step.port < 1000 || step.port > 9999) {
                fail(run, u"a redirect names a port of four digits"_s);
                return;
            }
            if (link.socket->state() != QAbstractSocket::ConnectedState) {
                fail(run, u"the connection is closed"_s);
                return;
            }
            if (!openListener(step.port)) {
                fail(run, u"cannot listen on port %1"_s.arg(step.port));
                return;
            }
            // The port was checked to be between 1000 and 9999, so its decimal form has exactly
            // four digits.
            deliver(link, "REDIRECT" + QByteArray::number(step.port));
            // The step index is left on Redirect; accept moves past it when a connection arrives
            // at the port.
            run.phase = Run::Phase::WaitConnection;
            run.awaitedPort = step.port;
            run.timer.start(step.ms);
            return;
        case Kind::Close:
            link.socket->disconnectFromHost();
            // Close does not wait for the socket to close; the next step runs at once.
            ++run.step;
            break;
        case Kind::Serve: {
            ++run.step;
            // A second serve step on a link that is already served changes nothing.
            if (link.served)
                break;
            link.served = true;
            const int station = indexOf(link);
            std::deque<QByteArray> waiting;
            // Reads that arrived before the serve step go to the responder, in order, right after
            // it learns of the station.
            waiting.swap(link.unread);
            if (responder_) {
                responder_->joined(station, link.record);
                for (const QByteArray& read : waiting)
                    responder_->received(station, read);
            }
            break;
        }
        }
    }
}

void FakeServer::onTimer(Run& run)
{
    // After a final send or pause the index is already past the end, so it is clamped to the last
    // step for messages.
    const Script::Step& step = run.script->steps()[std::min(run.step, run.script->steps().size() - 1)];
    switch (run.phase) {
    case Run::Phase::WaitRead:
        // A pending AwaitMatch reports that no matching message came, while a join reports how
        // much it collected.
        if (run.gathering && step.kind == Script::Step::Kind::AwaitMatch) {
            fail(run, u"no match arrived within %1 ms"_s.arg(step.ms));
            return;
        }
        if (run.gathering) {
            fail(run, u"only %1 arrived within %2 ms"_s.arg(printable(run.gathered)).arg(step.ms));
            return;
        }
        fail(run, u"nothing arrived within %1 ms%2"_s.arg(step.ms).arg(
                      run.link->record.open ? QString() : u" (the connection is closed)"_s));
        return;
    case Run::Phase::WaitConnection:
        fail(run, u"no connection arrived at port %1 within %2 ms"_s.arg(run.awaitedPort).arg(step.ms));
        return;
    case Run::Phase::WaitTimer:
        // A send pause or a scripted pause has ended, so the script goes on.
        run.phase = Run::Phase::Ready;
        advance(run);
        return;
    default:
        return;
    }
}

void FakeServer::fail(Run& run, const QString& what)
{
    run.phase = Run::Phase::Failed;
    run.timer.stop();
    // Each failing run stops, but only the first failure's message is kept.
    if (!failure_.isEmpty())
        return;
    const auto& steps = run.script->steps();
    // Steps are numbered from 1, e.g. script(0) step 2 of 5 (expect prefix "QW"): got "XX".
    failure_ = u"script(%1) step %2 of %3 (%4): %5"_s.arg(run.scriptIndex)
                   .arg(run.step + 1)
                   .arg(steps.size())
                   .arg(steps[run.step].describe(), what);
}

int FakeServer::indexOf(const Link& link) const
{
    for (std::size_t i = 0; i < links_.size(); ++i)
        if (links_[i].get() == &link)
            return int(i);
    return -1;
}

void FakeServer::deliver(Link& link, const QByteArray& message)
{
    link.outbox.push_back(message);
    // A running timer or an already waiting message means writeNext will reach this message in
    // turn.
    if (link.outTimer.isActive() || link.outbox.size() > 1)
        return;
    const int pause = pauseAfter(link);
    // Example: with a 50 ms pause and the last write 20 ms ago, the timer waits 30 ms and dueMs is
    // the last write plus 50.
    const qint64 since = link.lastWriteMs < 0 ? pause : clock_.elapsed() - link.lastWriteMs;
    if (since >= pause) {
        writeNext(link);
    } else {
        link.dueMs = link.lastWriteMs + pause;
        link.outTimer.start(int(pause - since));
    }
}

// A station reads whatever has arrived as one message, and a transfer's end
// marker followed by more text in the same read is not recognised; a station
// that is busy for a moment would lose the transfer if the next message came
// right behind its end.
int FakeServer::pauseAfter(const Link& link) const
{
    // The largest applicable pause is used, not their sum.
    int pause = sendPauseMs_;
    if (link.lastEndedTransfer)
        pause = std::max(pause, transferEndPauseMs_);
    if (link.lastEndedMessage)
        pause = std::max(pause, messageEndPauseMs_);
    return pause;
}

void FakeServer::writeNext(Link& link)
{
    while (!link.outbox.empty()) {
        const QByteArray message = link.outbox.front();
        link.outbox.pop_front();
        const qint64 now = clock_.elapsed();
        // When keeping pace, the write is stamped at its due time rather than at the late moment
        // the thread reached it. Example: due at 100 and sent at 130, it counts as 100, so the
        // next write is due at 100 plus the pause.
        link.lastWriteMs = keepPace_ && link.dueMs >= 0 ? std::min(link.dueMs, now) : now;
        link.dueMs = -1;
        // As bulkTransfer frames it, a write whose last six bytes begin with "END" closes a
        // transfer; a write starting with "STARTDAT" opens one.
        link.lastEndedTransfer = message.size() >= 6 && message.sliced(message.size() - 6).startsWith("END");
        if (link.lastEndedTransfer)
            link.inTransfer = false;
        else if (message.startsWith("STARTDAT"))
            link.inTransfer = true;
        // A transfer's header and middle pieces do not end a message, so the longer end-of-message
        // pause does not follow them.
        link.lastEndedMessage = !link.inTransfer;
        // On a closed socket the message is dropped but the pacing state above is still updated.
        if (link.socket->state() == QAbstractSocket::ConnectedState) {
            link.socket->write(message);
            link.socket->flush();
            link.record.sent.append(message);
            link.record.sentAtMs.append(now);
        }
        if (link.outbox.empty())
            return;
        // Without keeping pace, the full pause is waited from this write.
        if (!keepPace_) {
            link.outTimer.start(pauseAfter(link));
            return;
        }
        // What fell due while the thread was held goes out at once.
        link.dueMs = link.lastWriteMs + pauseAfter(link);
        const qint64 wait = link.dueMs - clock_.elapsed();
        // Writes that are already overdue loop round and go out at once.
        if (wait > 0) {
            link.outTimer.start(int(wait));
            return;
        }
    }
}

void FakeServer::sendTo(int station, const QByteArray& message)
{
    if (station < 0 || std::size_t(station) >= links_.size())
        return;
    Link& link = *links_[std::size_t(station)];
    // Messages to stations that are not served, not connected or out of range are silently
    // dropped.
    if (!link.served || link.socket->state() != QAbstractSocket::ConnectedState)
        return;
    deliver(link, message);
}

QList<int> FakeServer::servedStations() const
{
    QList<int> stations;
    for (std::size_t i = 0; i < links_.size(); ++i)
        if (links_[i]->served && links_[i]->record.open)
            stations.append(int(i));
    return stations;
}

const FakeServer::Run* FakeServer::runOf(int scriptIndex) const
{
    for (const auto& run : runs_)
        if (run->scriptIndex == scriptIndex)
            return run.get();
    return nullptr;
}

bool FakeServer::finished() const
{
    if (!failure_.isEmpty())
        return false;
    for (const auto& entry : scripts_) {
        const Run* run = runOf(entry.first);
        // Every scripted index needs a run in Done, so a script whose connection never came keeps
        // the server unfinished.
        if (!run || run->phase != Run::Phase::Done)
            return false;
    }
    return true;
}

bool FakeServer::waitFinished(int timeoutMs)
{
    // Events are processed while waiting, and the wait ends early once a failure is recorded.
    if (QTest::qWaitFor([this] { return finished() || !failure_.isEmpty(); }, timeoutMs))
        return finished();
    // On timeout, the report says where each unfinished script stands.
    QStringList where;
    for (const auto& [index, script] : scripts_) {
        const Run* run = runOf(index);
        const auto& steps = script.steps();
        if (!run)
            where << u"script(%1) has no connection"_s.arg(index);
        else if (run->phase != Run::Phase::Done && run->step < steps.size())
            where << u"script(%1) waits at step %2 of %3 (%4)"_s.arg(index)
                         .arg(run->step + 1)
                         .arg(steps.size())
                         .arg(steps[run->step].describe());
        else if (run->phase != Run::Phase::Done)
            where << u"script(%1) pauses after its last step"_s.arg(index);
    }
    // This replaces any failure message already recorded.
    failure_ = u"not finished within %1 ms: %2"_s.arg(timeoutMs).arg(where.join(u"; "_s));
    return false;
}

void FakeServer::sendNow(int connection, const QByteArray& message)
{
    // Writes at once, outside the outbox, its pacing and the record's sent list.
    QTcpSocket* socket = links_.at(std::size_t(connection))->socket;
    socket->write(message);
    socket->flush();
}

void FakeServer::drop(int connection)
{
    Link& link = *links_.at(std::size_t(connection));
    // abort resets the connection and discards unsent data; the record is marked closed at once
    // rather than on the disconnected signal.
    link.socket->abort();
    link.record.open = false;
}

void FakeServer::closeAfterWrites(int connection)
{
    Link& link = *links_.at(std::size_t(connection));
    // Unlike drop, data already written to the socket is sent before it closes.
    link.socket->disconnectFromHost();
    link.record.open = false;
}

void FakeServer::holdReads(int connection)
{
    Link& link = *links_.at(std::size_t(connection));
    // onRead now returns before reading anything.
    link.holding = true;
    // The socket object takes one byte off the network at most, and the
    // network holds little for it.
    link.socket->setReadBufferSize(1);
    link.socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
}

void FakeServer::resumeReads(int connection)
{
    Link& link = *links_.at(std::size_t(connection));
    link.holding = false;
    // A read buffer size of 0 means no limit; the onRead call picks up what waited while reads
    // were held.
    link.socket->setReadBufferSize(0);
    onRead(link);
}

void FakeServer::keepEndsOpen()
{
    // Calling it again does nothing; connections accepted later are kept open from accept.
    if (keepEndsOpen_)
        return;
    keepEndsOpen_ = true;
    for (const auto& link : links_)
        keepEnd(*link->socket);
}

void FakeServer::keepEnd(const QTcpSocket& socket)
{
    // Not handed on to the programs a test starts.
    if (socket.socketDescriptor() < 0)
        return;
    // The duplicate keeps the connection open at the system level after the socket object closes
    // it, until the destructor closes the duplicate.
    if (const int fd = ::fcntl(int(socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0); fd >= 0)
        keptEnds_.push_back(fd);
}

const FakeServer::Connection& FakeServer::connection(int index) const
{
    return links_.at(std::size_t(index))->record;
}

} // namespace qev::test
