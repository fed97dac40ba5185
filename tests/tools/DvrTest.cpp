/*
 * Tests the station's DVR tools: address checking and saving, body decoding, the menu items, the
 * browser launch, and the legacy viewer loading pages served on the loopback. PageServer and
 * StreamServer are small in-process servers that answer the viewer's requests with a chosen status
 * line, headers and body, or with a stream of pieces. The tests type into the viewer's text box or
 * click its buttons, then watch NavigateComplete and NavigateError through signal spies, along
 * with the recorded boxes and beeps and the contents of DVRIP.dat. Most viewer tests first join a
 * FakeServer at level 2 and use openSettledViewer to get past the viewer's quiet period.
 * loadWithinBounds retries a load while its stall figures exceed the bounds, and LocalFileWatch
 * polls open descriptors and inotify from a thread of its own to see whether a page makes the
 * process touch local files.
 */
#include "tools/ToolsFixture.h"

#include "platform/ShellOpen.h"
#include "shell/MainMenus.h"
#include "shell/Shutdown.h"
#include "support/StallMeter.h"
#include "support/ThreadCpuClock.h"
#include "tools/DvrAddress.h"
#include "tools/DvrBrowser.h"
#include "tools/DvrHostilePages.h"
#include "tools/DvrPage.h"
#include "tools/DvrWindows.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/inotify.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace qev {
// Boxes as the user reads them, in a failure's report.
inline void PrintTo(const BoxRequest& box, std::ostream* os)
{
    *os << '"' << box.title.toStdString() << "\": \"" << box.text.toStdString() << '"';
}
} // namespace qev

namespace qev::test {
namespace {

// CheckIPv4 names the first fault it meets: "wrongdots" with the dot count, "lenerror" with the
// index of an empty or over-long part, "VALerror" for a part above 255. It trims leading zeros
// only from three-digit parts, so "010" becomes "10" while "07" stays. ValidateIP gives the
// normalised address, or "0" for a refused entry.
TEST(DvrAddressRule, KeepsDigitsAndDotsAndTakesOnlyFourByteParts)
{
    struct Case {
        const char* entry;
        const char* check; // CheckIPv4 of the entry's digits and dots
        const char* saved; // ValidateIP
    };
    const Case cases[] = {
        {" 192.168.001.010 ", "OK192.168.1.10", "192.168.1.10"},
        {"10.07.0.1", "OK10.07.0.1", "10.07.0.1"},
        {"000.070.007.255", "OK0.70.7.255", "0.70.7.255"},
        {"1.2.3", "wrongdots2", "0"},
        {"1.2.3.4.5", "wrongdots4", "0"},
        {"1..2.3", "lenerror1", "0"},
        {"1.2.3.", "lenerror3", "0"},
        {"1234.1.1.1", "lenerror0", "0"},
        {"256.1.1.1", "VALerror", "0"},
        {"1.2.3.999", "VALerror", "0"},
        {"ab1.2c.3.4", "OK1.2.3.4", "1.2.3.4"},
    };
    // Worked case: "1..2.3" has an empty part at index 1, so the check gives "lenerror1" and
    // ValidateIP gives "0". In "1234.1.1.1", part 0 has four digits, which gives "lenerror0".
    for (const Case& c : cases) {
        QString kept;
        for (const QChar ch : QString::fromLatin1(c.entry))
            if (ch.isDigit() || ch == u'.')
                kept += ch;
        EXPECT_EQ(CheckIPv4(kept), QString::fromLatin1(c.check)) << c.entry;
        EXPECT_EQ(ValidateIP(QString::fromLatin1(c.entry)), QString::fromLatin1(c.saved)) << c.entry;
    }
    // The byte bound is inclusive at 255, and an empty part is not a byte value.
    EXPECT_TRUE(IsByteValue(u"255"));
    EXPECT_FALSE(IsByteValue(u"256"));
    EXPECT_FALSE(IsByteValue(u""));
}

// `data` compressed in zlib's format, as gzip (windowBits 31), zlib (15) or a
// bare deflate stream (-15).
QByteArray compressed(const QByteArray& data, int windowBits)
{
    // A zero-initialised stream leaves zalloc, zfree and opaque null, which tells zlib to use its
    // default allocator.
    z_stream stream{};
    // Level 6 and memLevel 8 are zlib's usual settings. Only windowBits changes the wrapper, so
    // the same helper gives gzip, zlib or raw deflate.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is the worst case for this input size, and 64 more bytes give headroom. A
    // single deflate call with Z_FINISH can therefore end the stream, which is why Z_STREAM_END is
    // expected.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer was allocated at its bound, so it is cut down to the bytes deflate actually
    // wrote.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(DvrBody, IsTakenOnlyWhenItDecodesWhole)
{
    // The repeated paragraph makes a page of a few kilobytes that compresses well. Half of its
    // gzip form is then a cut inside the deflate data, not just a missing trailer.
    const QByteArray page = "<html><body>" + QByteArray("<p>Camera 1 live</p>").repeated(300) + "</body></html>";
    const QByteArray gzip = compressed(page, 31);
    QByteArray corrupt = gzip;
    // XOR with 0x55 flips several bits of the middle byte, so either inflation fails or the gzip
    // CRC no longer matches.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    struct Case {
        const char* what;
        QByteArray body;
        QByteArray coding;
        std::optional<QByteArray> decoded;
    };
    // An empty optional means decodedBody refuses the body. Coding names are trimmed and compared
    // without case, "x-gzip" counts as gzip, and deflate is taken with or without the zlib
    // wrapper. The limit is inclusive: 8192 decoded bytes pass, while 8193 fail whether compressed
    // or plain.
    const Case cases[] = {
        {"no coding", page, {}, page},
        {"identity", page, "identity", page},
        {"gzip", gzip, " GZip ", page},
        {"gzip under its old name", gzip, "x-gzip", page},
        {"two gzip members", gzip + compressed("<p>more</p>", 31), "gzip", page + "<p>more</p>"},
        {"deflate in zlib's format", compressed(page, 15), "deflate", page},
        {"deflate as a bare stream", compressed(page, -15), "deflate", page},
        {"gzip cut short", gzip.first(gzip.size() / 2), "gzip", std::nullopt},
        {"gzip without its last byte", gzip.chopped(1), "gzip", std::nullopt},
        {"gzip with a damaged byte", corrupt, "gzip", std::nullopt},
        {"an empty gzip body", {}, "gzip", std::nullopt},
        {"a coding the browser does not read", page, "br", std::nullopt},
        {"decoding up to the limit", compressed(QByteArray(8192, 'x'), 31), "gzip", QByteArray(8192, 'x')},
        {"decoding past the limit", compressed(QByteArray(8193, 'x'), 31), "gzip", std::nullopt},
        {"a plain body past the limit", QByteArray(8193, 'x'), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The third argument is the limit on the decoded size in bytes, 8192 here, which the last
        // three cases probe.
        const std::optional<QByteArray> decoded = decodedBody(c.body, c.coding, 8192);
        EXPECT_EQ(decoded.has_value(), c.decoded.has_value()) << c.what;
        // Contents are compared only when both sides have a value; a mismatch in presence is
        // already reported just above.
        if (decoded && c.decoded) {
            EXPECT_EQ(*decoded, *c.decoded) << c.what;
        }
    }
}

// A web server on the loopback that answers every request with one page,
// under the status line and headers it is given; with no status it takes the
// request and never answers.
class PageServer {
public:
    // An empty status makes the server swallow requests without answering. An empty page with "200
    // OK" sends a zero-length body.
    explicit PageServer(QByteArray page, QByteArray status = "200 OK", QByteArray headers = {})
        : page_(std::move(page))
        , status_(std::move(status))
        , headers_(std::move(headers))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several queued connections, so the loop
            // drains them all.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request head can arrive in several reads, so bytes pile up until the blank
                    // line that ends the headers. Any request body is ignored.
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    // requests counts complete request heads, including those the silent server
                    // never answers.
                    ++requests;
                    request_.clear();
                    // With no status the socket is left open and silent, so only the client can
                    // end the exchange; hangUps then shows whether it did.
                    if (status_.isEmpty())
                        return;
                    // type is read when the answer is written, so a test may change it after
                    // construction, as long as it does so before the load.
                    const QByteArray typeHeader = type.isNull() ? QByteArray() : "Content-Type: " + type + "\r\n";
                    // The HTTP/1.0 answer carries an exact Content-Length. disconnectFromHost
                    // waits for queued data to be written before closing, so the body is delivered
                    // whole.
                    socket->write("HTTP/1.0 " + status_ + "\r\n" + typeHeader + headers_ +
                                  "Content-Length: " + QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
                    socket->disconnectFromHost();
                });
                // hangUps counts disconnects from either side. deleteLater is used because the
                // socket is still inside its own signal.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    ++hangUps;
                    socket->deleteLater();
                });
            }
        });
        // No port is given, so the system picks a free one; address() and port() report it.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }

    // Host and port without a scheme, the form the viewer's text box takes and stores.
    QString address() const { return u"127.0.0.1:%1"_s.arg(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }
    // None is sent when null.
    QByteArray type = "text/html";
    // Complete request heads seen on any connection, used to tell whether anything beyond the page
    // was fetched.
    int requests = 0;
    // Disconnected sockets, used by AClosedViewerEndsItsNavigation to check that the client
    // dropped the request.
    int hangUps = 0;

private:
    QTcpServer server_;
    QByteArray page_;
    QByteArray status_;
    QByteArray headers_;
    QByteArray request_;
};

// A web server on the loopback that answers a request with a head and then a
// piece every few milliseconds, endlessly or for a number of pieces, after
// which it hangs up.
class StreamServer {
public:
    // pieces below zero means no end. Otherwise the server hangs up on the tick after the last
    // piece, so cutShort writes five "<p>part" pieces, 35 bytes against a declared 100000.
    StreamServer(QByteArray head, QByteArray piece, int everyMs, int pieces = -1)
    {
        // The lambda captures head, piece, everyMs and pieces by value, so each connection gets
        // its own copies after the constructor returns.
        QObject::connect(&server_, &QTcpServer::newConnection, [=, this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                    // The "answered" property makes each socket answer once, even when more
                    // request bytes follow.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(head);
                    // The timer is a child of the socket, so it goes away with the socket's
                    // deleteLater on disconnect.
                    auto* timer = new QTimer(socket);
                    // sent is the lambda's own mutable counter, kept separately for each
                    // connection.
                    QObject::connect(timer, &QTimer::timeout, socket, [=, sent = 0]() mutable {
                        if (pieces >= 0 && sent == pieces) {
                            timer->stop();
                            socket->disconnectFromHost();
                        } else if (socket->bytesToWrite() < 1024 * 1024) {
                            socket->write(piece);
                            ++sent;
                        }
                    });
                    timer->start(everyMs);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }

    QString address() const { return u"127.0.0.1:%1"_s.arg(server_.serverPort()); }

private:
    QTcpServer server_;
};

// The user opens the page at `address` in the viewer, and it is laid out and
// drawn; again, up to three loads in all, while the thread's figures exceed
// the bounds (a page that holds the thread up does so every time). A load
// that does not complete within `limitMs` ends the tries; the caller finds it
// missing among the completions.
struct BoundedLoads {
    // Loads started, including one that timed out, so a short completion count shows the timeout.
    int made = 0;
    // True once some try's StallMeter stayed within its bounds.
    bool within = false;
    // Figures of the last try only, because the meter is replaced at the start of each try.
    std::string figures;
};

BoundedLoads loadWithinBounds(DvrLegacyViewer& v, const QSignalSpy& completions, const QString& address, int limitMs)
{
    BoundedLoads loads;
    // The completion count before the first try, so completions from earlier loads in the same
    // test are not counted.
    const qsizetype before = completions.count();
    std::optional<StallMeter> stalls;
    loads.within = withinBoundsOnSomeRun([&] {
        // A fresh meter for each try, so the figures measure one load, its layout and its drawing,
        // and nothing before.
        stalls.emplace();
        ++loads.made;
        v.Text1->setText(address);
        v.Command1->click();
        // Each try must bring the completions since `before` up to the number of loads made.
        // Returning true on a timeout stops the retries, and the caller then sees fewer
        // completions than loads.
        if (!QTest::qWaitFor([&] { return completions.count() - before == loads.made; }, limitMs))
            return true;
        // documentSize forces the document layout and grab forces a paint, so a page that is slow
        // to lay out or draw shows in the stall figures.
        v.WB->document()->documentLayout()->documentSize();
        v.grab();
        // The event loop keeps running a little longer, so any stall just after the load is still
        // measured.
        QTest::qWait(100);
        return stalls->withinBounds();
    });
    loads.figures = stalls->figures();
    return loads;
}

// Watches, from a thread of its own, whether the process opens the local
// files a page names: the open descriptors are listed as they come, a reader
// waiting on the named pipe is let go (so a fault does not hang the test) and
// counted, and the kernel tells of every open or read in the folder.
class LocalFileWatch {
public:
    // Members are initialised in declaration order, so folder_ is set before openFiles runs for
    // baseline_. The baseline holds descriptors that were already open, so they are never
    // reported.
    LocalFileWatch(const QString& folder, const QString& pipe)
        : folder_(QFile::encodeName(folder))
        , pipe_(QFile::encodeName(pipe))
        , baseline_(openFiles())
    {
        // Non-blocking, so the drain loop in finish ends when the event queue is empty instead of
        // waiting for another event.
        notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(notify_, 0);
        // IN_OPEN and IN_ACCESS on the folder report opens and reads of any file in it, the pipe
        // included, even ones too brief for the descriptor polling to catch.
        EXPECT_GE(inotify_add_watch(notify_, folder_.constData(), IN_OPEN | IN_ACCESS), 0);
        // The thread is started last, after every member it reads is ready.
        thread_ = std::thread([this] { run(); });
    }

    ~LocalFileWatch()
    {
        // finish joins the thread, if it is still running, before the inotify descriptor it reads
        // afterwards is closed.
        finish();
        if (notify_ >= 0)
            ::close(notify_);
    }

    // Stops watching; what was opened, one line each.
    QStringList finish()
    {
        // Only the first call joins and drains; a later call returns the same list.
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            char events[4096];
            // The queue is drained after the join, so appending to seen_ here needs no lock,
            // because the polling thread is gone.
            for (ssize_t n; (n = ::read(notify_, events, sizeof events)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    // Each event is a fixed header followed by len bytes of padded name, so the
                    // offset advances by both.
                    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                    // A zero len means the event concerns the watched folder itself. Unlike
                    // record, these lines are not deduplicated.
                    seen_ += u"opened or read in the folder: "_s + QString::fromUtf8(e->len ? e->name : "");
                    at += ssize_t(sizeof(inotify_event) + e->len);
                }
            }
        }
        return seen_;
    }

private:
    // The process's open files that are the page's names.
    std::set<std::string> openFiles() const
    {
        // Each entry is kept as "fd -> target", so the same file opened again under a new
        // descriptor shows as a new line.
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            // A descriptor can close between listing and readlink, so errors are passed through
            // error_code and the entry is skipped instead of throwing.
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (!error && (target == "/dev/zero" || target.starts_with(folder_.toStdString())))
                found.insert(entry.path().filename().string() + " -> " + target);
        }
        return found;
    }

    void run()
    {
        // The loop polls every 2 ms until finish sets stop_.
        while (!stop_) {
            // Opening a FIFO write-only and non-blocking succeeds only while some reader has it
            // open. Success therefore means the pipe was opened for reading, and the writer's open
            // and close let that reader see end of file instead of hanging.
            const int writer = ::open(pipe_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
                record(u"the pipe was opened for reading"_s);
            }
            // Only descriptors that were not open at construction are recorded.
            for (const std::string& file : openFiles())
                if (!baseline_.contains(file))
                    record(QString::fromStdString(file));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void record(const QString& what)
    {
        // The lock orders the thread's appends. record also drops repeats, since the same
        // descriptor is seen on every poll.
        std::lock_guard lock(mutex_);
        if (!seen_.contains(what))
            seen_ += what;
    }

    QByteArray folder_;
    QByteArray pipe_;
    std::set<std::string> baseline_;
    // -1 until inotify_init1 succeeds; the destructor closes it only when it is valid.
    int notify_ = -1;
    // Written by finish and read by the polling thread, so it is atomic.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    QStringList seen_;
    std::thread thread_;
};

class Dvr : public ToolsFixture {
protected:
    // The DVR viewers belong to the fixture's tools, so state persists across calls within one
    // test.
    DvrViewers& dvr() { return tools().dvr; }
    // DVRIP.dat in the application's folder, where the address is saved as one line ending in
    // CRLF.
    QString dvrFile() const { return appFile(u"DVRIP.dat"_s); }

    void typeInto(QLineEdit* box, const QString& text)
    {
        // Focus first, so the key clicks go through the widget's own key handling and filters,
        // unlike setText.
        box->setFocus();
        QTest::keyClicks(box, text);
    }

    // The legacy viewer, open on a station with a link, past the first two
    // seconds in which it reports nothing.
    DvrLegacyViewer* openSettledViewer()
    {
        // mnuLDV_Click opens the viewer only when the station is connected; with no viewer the
        // helper returns null after a failed expectation.
        dvr().mnuLDV_Click();
        DvrLegacyViewer* v = dvr().legacyViewer();
        EXPECT_NE(v, nullptr);
        if (!v)
            return nullptr;
        // A 50 ms interval shortens the quiet period. The timer switching itself off marks its
        // end, after which failures are reported.
        v->Timer1.setInterval(50);
        EXPECT_TRUE(QTest::qWaitFor([v] { return !v->Timer1.enabled(); }, 10000));
        return v;
    }

    // Opens `address` in the viewer, which fails with a beep and `box`: the
    // splash stays, nothing shows, and DVRIP.dat keeps what it held
    // ("10.7.7.7").
    void expectFailedNavigation(DvrLegacyViewer& v, QSignalSpy& errors, const QString& address, const BoxRequest& box,
                                const char* what)
    {
        // Boxes, beeps and errors are measured from this point, so each call checks only its own
        // navigation.
        boxes.shown.clear();
        const int beeps = boxes.beeps;
        const qsizetype failed = errors.count();
        v.Text1->setText(address);
        v.Command1->click();
        // An ASSERT in a void helper leaves only the helper, so the test goes on to its next case
        // after a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() > failed; }, 30000)) << what;
        EXPECT_EQ(boxes.beeps, beeps + 1) << what;
        EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{box}) << what;
        EXPECT_TRUE(v.Mask->isVisible()) << what;
        EXPECT_TRUE(v.WB->toPlainText().isEmpty()) << what;
        EXPECT_FALSE(v.WB->busy()) << what;
        EXPECT_EQ(v.cursor().shape(), Qt::ArrowCursor) << what;
        // The file must still hold exactly what the caller wrote before the navigation, CRLF
        // included.
        EXPECT_EQ(readAll(dvrFile()), "10.7.7.7\r\n") << what;
    }
};

TEST_F(Dvr, TheAddressWindowSavesOnlyAnEditedValidAddress)
{
    // The window reads this file when it is built, so each window below starts at 10.1.1.1.
    ASSERT_TRUE(writeAll(dvrFile(), "10.1.1.1\r\n"));

    // Enter with nothing typed closes without writing.
    {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        EXPECT_EQ(w.Text1->text(), u"10.1.1.1"_s);
        EXPECT_EQ(w.Command1->text(), u"Exit"_s);
        // Enter with nothing edited closes the window, and since IPEdited is false, nothing is
        // written.
        QTest::keyClick(w.Text1, Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
    }
    // Tab moves the focus on and types nothing.
    {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        w.Text1->setFocus();
        QTest::keyClick(w.Text1, Qt::Key_Tab);
        EXPECT_EQ(w.focusWidget(), w.Command1);
        EXPECT_FALSE(w.IPEdited);
        EXPECT_EQ(w.Command1->text(), u"Exit"_s);
        // The yellow window background is the edited mark, alongside the "Save and Exit" caption.
        EXPECT_NE(w.palette().color(QPalette::Window), QColor(255, 255, 0));
        EXPECT_EQ(w.Text1->text(), u"10.1.1.1"_s);
    }
    // A letter is not taken, but marks the window edited.
    {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        typeInto(w.Text1, u"x"_s);
        EXPECT_EQ(w.Text1->text(), u"10.1.1.1"_s);
        EXPECT_TRUE(w.IPEdited);
        EXPECT_EQ(w.Command1->text(), u"Save and Exit"_s);
        EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 255, 0));
        // Delete edits without marking anything.
        DvrAddressWindow other(*client, nullptr);
        other.show();
        other.Text1->setFocus();
        other.Text1->setCursorPosition(0);
        QTest::keyClick(other.Text1, Qt::Key_Delete);
        EXPECT_EQ(other.Text1->text(), u"0.1.1.1"_s);
        EXPECT_FALSE(other.IPEdited);
        other.Command1->click();
        EXPECT_FALSE(other.isVisible());
        EXPECT_EQ(readAll(dvrFile()), "10.1.1.1\r\n");
    }
    // A broken address is refused with the same box and the window stays.
    for (const QString& entry : {u"1.2.3"_s, u"1..2.3"_s, u"1234.1.1.1"_s, u"256.1.1.1"_s}) {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        // Cleared first, so the text is exactly the typed entry and the window stays open with it
        // after the refusal.
        w.Text1->clear();
        typeInto(w.Text1, entry);
        boxes.shown.clear();
        w.Command1->click();
        ASSERT_EQ(boxes.shown.size(), 1u) << entry.toStdString();
        EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Invalid IP"_s, u"Please enter a valid IPv4 Address"_s,
                                              BoxIcon::Exclamation}));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.Text1->text(), entry);
    }
    EXPECT_EQ(readAll(dvrFile()), "10.1.1.1\r\n");

    // A valid one is saved normalised, by Enter.
    {
        DvrAddressWindow w(*client, nullptr);
        w.show();
        // setText does not mark the window edited. The Backspace below removes the trailing blank
        // and sets the mark, and the blank typed next is refused.
        w.Text1->setText(u" 192.168.001.010 "_s);
        // Backspace marks it edited; the blank typed then is not taken.
        w.Text1->setFocus();
        QTest::keyClick(w.Text1, Qt::Key_Backspace);
        typeInto(w.Text1, u" "_s);
        EXPECT_EQ(w.Text1->text(), u" 192.168.001.010"_s);
        QTest::keyClick(w.Text1, Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(readAll(dvrFile()), "192.168.1.10\r\n");
    }
}

TEST_F(Dvr, AFailedSaveIsToldAndKeepsTheWindowOpen)
{
    // A folder where the file should be: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(dvrFile()));
    DvrAddressWindow w(*client, nullptr);
    w.show();
    w.Text1->clear();
    typeInto(w.Text1, u"10.2.2.2"_s);
    w.Command1->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Save Error"_s);
    EXPECT_EQ(boxes.shown[0].text, u"The DVR address could not be saved."_s);
    EXPECT_TRUE(w.isVisible());
    // The failed save removed nothing, so the directory is still in place.
    EXPECT_TRUE(QFileInfo(dvrFile()).isDir());
}

TEST_F(Dvr, TheLogonInfoShowsTheStoredAddressAndChangesIt)
{
    // Level 2 is the lowest level at which the DVR items act, per the next test's cases.
    standAt(2);
    client->Main().menus.mnuDVRLI->setEnabled(true);
    client->Main().menus.mnuDVRLI->trigger();
    DvrLogonInfo* info = dvr().logonInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), u"Ulmet Phone DVR Logon Information"_s);
    EXPECT_FALSE(info->Frame1->isVisibleTo(info)) << "the default address shows in the picture";

    // The user changes it in the address window, which is modal over the info.
    QTimer::singleShot(50, [this] {
        auto* w = qobject_cast<DvrAddressWindow*>(QApplication::activeModalWidget());
        // This ASSERT leaves only the lambda; a missing window makes the click below hang instead
        // of failing the test.
        ASSERT_NE(w, nullptr);
        w->Text1->clear();
        typeInto(w->Text1, u"10.3.3.3"_s);
        QTest::keyClick(w->Text1, Qt::Key_Return);
    });
    info->Command1->click();
    EXPECT_EQ(readAll(dvrFile()), "10.3.3.3\r\n");
    // After the save, the frame shows and the label carries the new address.
    EXPECT_TRUE(info->Frame1->isVisibleTo(info));
    EXPECT_EQ(info->Label1->text(), u"Ulmet Phone IP = 10.3.3.3"_s);
    saveShot(info, u"DVRLoginINFO"_s);
}

TEST_F(Dvr, TheMenuItemsNeedAccessAndSoundRecords)
{
    ASSERT_TRUE(writeAll(dvrFile(), "10.4.4.4\r\n"));
    struct Case {
        const char* what;
        int level;
        bool corrupt;
        bool acts;
    };
    // Levels 0 and 1 are refused, and so is level 2 when the record data did not add up. Only the
    // last case acts.
    const Case cases[] = {
        {"not connected", 0, false, false},
        {"no access", 1, false, false},
        {"a record file that did not add up", 2, true, false},
        {"view only", 2, false, true},
    };
    for (const Case& c : cases) {
        standAt(c.level);
        station->bulkContents.flags.RecDataCorrupt = c.corrupt;
        opener.opened.clear();
        // Both handlers run in every case. mnuDVR opens the address through the opener, and
        // mnuDVRLI creates the logon information window.
        dvr().mnuDVR_Click();
        dvr().mnuDVRLI_Click();
        EXPECT_EQ(opener.opened.size(), c.acts ? 1u : 0u) << c.what;
        EXPECT_EQ(dvr().logonInfo() != nullptr, c.acts) << c.what;
    }
    EXPECT_EQ(opener.opened, std::vector<QString>{u"http://10.4.4.4"_s});

    // The three stand together: logon information, browser, legacy viewer.
    const MainMenus& menus = client->Main().menus;
    const QList<QAction*> view = menus.View->actions();
    const qsizetype first = view.indexOf(menus.mnuDVRLI);
    ASSERT_GE(first, 0);
    // The three items must follow one another in the View menu, in this order.
    EXPECT_EQ(view.indexOf(menus.mnuDVR), first + 1);
    EXPECT_EQ(view.indexOf(menus.mnuLDV), first + 2);
}

// The browser launch through the real shell-open path, seen by a stand-in
// xdg-open first on the search path.
class DvrBrowserLaunch : public Dvr {
protected:
    XdgShellOpener xdg;
    QTemporaryDir bin;
    // Read when the fixture is built, before SetUp changes PATH, so TearDown restores the value
    // that was there before.
    QByteArray savedPath = qgetenv("PATH");

    // The seams are the same as the base fixture's, except that xdg takes the opener's place, so
    // launches go through the real shell-open path.
    StationSeams seams() override { return StationSeams{boxes, adapters, xdg, printers, fileDialogs, &sounds}; }

    void SetUp() override
    {
        // The script writes its arguments one per line into a ".part" file and renames it. Because
        // a rename is atomic, opened() never reads a half-written file.
        ASSERT_TRUE(writeAll(bin.filePath(u"xdg-open"_s), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.part\"\n"
                                                           "mv \"$0.args.part\" \"$0.args\"\n"));
        QFile::setPermissions(bin.filePath(u"xdg-open"_s), QFile::ReadOwner | QFile::ExeOwner);
        // The temporary folder goes first on PATH and is set before Dvr::SetUp, so the station
        // finds this xdg-open ahead of the system's.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath);
        Dvr::SetUp();
    }

    void TearDown() override
    {
        // The base teardown runs while PATH still points at the script; PATH is restored only
        // after it.
        Dvr::TearDown();
        qputenv("PATH", savedPath);
    }

    QByteArray opened()
    {
        const QString args = bin.filePath(u"xdg-open.args"_s);
        // The launch is asynchronous, so the test waits up to 5 s for the arguments file to
        // appear.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(args); }, 5000));
        return readAll(args);
    }
};

TEST_F(DvrBrowserLaunch, TheViewerItemOpensTheStoredAddressInTheBrowser)
{
    ASSERT_TRUE(writeAll(dvrFile(), "\"10.5.5.5\",extra\r\n"));
    standAt(2);
    client->Main().menus.mnuDVR->setEnabled(true);
    client->Main().menus.mnuDVR->trigger();
    EXPECT_EQ(opened(), "http://10.5.5.5\n");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Dvr, TheLegacyViewerShowsThePageAndKeepsItsAddress)
{
    // Without a connection the item disables itself with a beep.
    QAction* item = client->Main().menus.mnuLDV;
    // With no connection, triggering the item disables it and beeps once, and the viewer is not
    // opened.
    item->setEnabled(true);
    item->trigger();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_FALSE(dvr().DVRMainOpen);

    FakeServer server;
    joinAt(server, 2);
    // The page comes compressed, as devices often send it.
    PageServer page(compressed("<html><body>Live <b>Camera</b> <img src=\"http://10.9.9.9/cam.png\"></body></html>", 31),
                    "200 OK", "Content-Encoding: gzip\r\n");
    dvr().mnuLDV_Click();
    DvrLegacyViewer* v = dvr().legacyViewer();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(dvr().DVRMainOpen);
    EXPECT_EQ(v->windowTitle(), u" DVR Access"_s);
    EXPECT_EQ(v->Text1->text(), DefaultDVRIP());
    EXPECT_TRUE(v->Mask->isVisible());
    QSignalSpy errors(v->WB, &DvrBrowser::NavigateError);
    QSignalSpy completions(v->WB, &DvrBrowser::NavigateComplete);

    // Within its first two seconds a failed navigation is not reported.
    v->Text1->setText(u"127.0.0.1:1"_s);
    v->Command1->click();
    // An error is emitted during the quiet period, but no box is shown, and beeps stay at the one
    // from the disabled item.
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(boxes.beeps, 1);

    // After them it beeps and tells why.
    v->Timer1.setInterval(50);
    ASSERT_TRUE(QTest::qWaitFor([v] { return !v->Timer1.enabled(); }, 10000));
    v->Command1->click();
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(boxes.beeps, 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"UTL"_s, u"DVR Not Found at this address - Unable to connect.    "_s,
                                          BoxIcon::Exclamation}));
    EXPECT_EQ(readAll(dvrFile()), QByteArray()) << "nothing stored after a failure";

    // Enter with two characters does nothing.
    v->Text1->setText(u"ab"_s);
    QTest::keyClick(v->Text1, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_EQ(errors.count() + completions.count(), 2);

    // A page that loads uncovers the area and keeps the address as typed, port and all.
    v->Text1->setText(page.address());
    QTest::keyClick(v->Text1, Qt::Key_Return);
    ASSERT_TRUE(completions.wait(5000));
    EXPECT_FALSE(v->Mask->isVisible());
    EXPECT_TRUE(v->WB->toPlainText().contains(u"Live Camera"_s));
    EXPECT_EQ(page.requests, 1);
    EXPECT_EQ(readAll(dvrFile()), page.address().toLatin1() + "\r\n");
    saveShot(v, u"DVRMain"_s);

    // The help box.
    v->Command2->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, u"DVR Help"_s);
    EXPECT_TRUE(boxes.shown[1].text.startsWith(
        u"The VORN Qevarin program can access the network video stream produced by your CORVELTECH Ulmet DVR.\r\n"
        u"To do this, you must provide the IP Address of your DVR.  You can find the address in the NETWORK "
        u"SETTINGS menu on your DVR.  \r\n\r\nThe IP should resemble something like this: \""_s));
    EXPECT_TRUE(boxes.shown[1].text.endsWith(u"User Name of \"admin\" and a default Password\r\nof \"qulvan274\""_s));

    // The shell closes it when the link is lost.
    client->hooks.closeLegacyDvrViewer();
    EXPECT_FALSE(dvr().DVRMainOpen);
    EXPECT_EQ(dvr().legacyViewer(), nullptr);
    EXPECT_FALSE(v->isVisible());
}

TEST_F(Dvr, APageCannotMakeTheViewerReadLocalFiles)
{
    // Files of the station's own that a page on the network names: a regular
    // file named with and without its folder, a named pipe that blocks its
    // reader, and a device without end.
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString folder = local.path();
    // Each local target is a real file, so any read the page causes would show in the watch.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder + u"/plain.png"_s));
    ASSERT_TRUE(writeAll(folder + u"/plain.css"_s, "p { color: red }"));
    // A reader opening the FIFO blocks until a writer appears, so a viewer that followed the name
    // would hang without the watch's writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + u"/pipe"_s).constData(), 0600), 0);
    const QString savedCurrent = QDir::currentPath();
    // Relative names such as "plain.png" are resolved against this folder, which is why the test
    // changes into it.
    ASSERT_TRUE(QDir::setCurrent(folder)) << "a name without a folder is looked for here";

    const QByteArray f = QFile::encodeName(folder);
    // The page names the local files in many ways: relative, file: with and without a folder, an
    // absolute path, qrc, in link, @import, background-image, body and table backgrounds and img,
    // plus the pipe and /dev/zero.
    PageServer page("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"plain.css\">"
                    "<style>@import url(\"file://" + f + "/plain.css\"); "
                    "p { background-image: url(plain.png) }</style></head>"
                    "<body background=\"" + f + "/plain.png\"><p>Live <b>Camera</b></p>"
                    "<img src=\"plain.png\"><img src=\"file:plain.png\"><img src=\"" + f + "/plain.png\">"
                    "<img src=\"qrc:/plain.png\"><img src=\"" + f + "/pipe\"><img src=\"file://" + f + "/pipe\">"
                    "<table background=\"plain.png\"><tr><td>Cam 2</td></tr></table>"
                    "<img src=\"/dev/zero\"><img src=\"file:///dev/zero\"></body></html>");
    FakeServer server;
    joinAt(server, 2);
    DvrLegacyViewer* v = openSettledViewer();
    ASSERT_NE(v, nullptr);
    QSignalSpy completions(v->WB, &DvrBrowser::NavigateComplete);

    // The watch starts after the viewer is open, so the viewer's existing descriptors are part of
    // its baseline.
    LocalFileWatch watch(folder, folder + u"/pipe"_s);
    // The event loop keeps turning throughout.
    const BoundedLoads loads = loadWithinBounds(*v, completions, page.address(), 5000);
    EXPECT_TRUE(loads.within) << loads.figures;
    ASSERT_EQ(completions.count(), loads.made) << "every load of the page completes";
    // The watch stops before the current folder is restored.
    const QStringList opened = watch.finish();
    QDir::setCurrent(savedCurrent);

    EXPECT_TRUE(opened.isEmpty()) << opened.join(u"; "_s).toStdString();
    EXPECT_EQ(page.requests, loads.made) << "nothing but the page is fetched";
    EXPECT_TRUE(v->WB->toPlainText().contains(u"Live Camera"_s));
    EXPECT_TRUE(v->WB->toPlainText().contains(u"Cam 2"_s));
    EXPECT_FALSE(v->Mask->isVisible());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Dvr, ALoginOrAnErrorAnswerIsNoPage)
{
    FakeServer server;
    joinAt(server, 2);
    DvrLegacyViewer* v = openSettledViewer();
    ASSERT_NE(v, nullptr);
    QSignalSpy errors(v->WB, &DvrBrowser::NavigateError);
    struct Case {
        QByteArray status;
        QByteArray headers;
        BoxRequest box;
    };
    const Case cases[] = {
        {"401 Unauthorized", "WWW-Authenticate: Basic realm=\"DVR\"\r\n",
         {u"Error"_s, u"Security Problem.    "_s, BoxIcon::Exclamation}},
        {"400 Bad Request", {}, {u"Error"_s, u"Invalid Request.    "_s, BoxIcon::Exclamation}},
        {"500 Internal Server Error", {}, {u"Error"_s, u"DVR Data Not Available.    "_s, BoxIcon::Exclamation}},
    };
    for (const Case& c : cases) {
        // A new server each case gets a new port, so no answer is left over from the previous
        // case.
        PageServer page("<html><body>Please log in</body></html>", c.status, c.headers);
        boxes.shown.clear();
        const int beeps = boxes.beeps;
        v->Text1->setText(page.address());
        v->Command1->click();
        ASSERT_TRUE(errors.wait(5000)) << c.status.constData();
        EXPECT_EQ(boxes.beeps, beeps + 1) << c.status.constData();
        EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{c.box}) << c.status.constData();
        EXPECT_TRUE(v->Mask->isVisible()) << c.status.constData();
        EXPECT_FALSE(v->WB->toPlainText().contains(u"log in"_s)) << c.status.constData();
        // A failed navigation never creates the address file.
        EXPECT_FALSE(QFile::exists(dvrFile())) << c.status.constData();
    }
}

TEST_F(Dvr, AClosedViewerEndsItsNavigation)
{
    FakeServer server;
    joinAt(server, 2);
    client->StatusTIM.setEnabled(true);
    struct Case {
        const char* how;
        std::function<void(DvrLegacyViewer*)> close;
        std::vector<BoxRequest> boxes;
    };
    const Case cases[] = {
        {"the user closes it", [](DvrLegacyViewer* v) { v->close(); }, {}},
        {"the link to the server is lost", [&server](DvrLegacyViewer*) { server.drop(0); },
         {{u"No Connection"_s, u"Connection with HOST was lost!"_s, BoxIcon::Exclamation}}},
    };
    for (const Case& c : cases) {
        // Empty page and empty status: the server takes the request and never answers, so the
        // navigation is still open when the viewer closes.
        PageServer silent({}, {});
        DvrLegacyViewer* v = openSettledViewer();
        ASSERT_NE(v, nullptr) << c.how;
        boxes.shown.clear();
        const int beeps = boxes.beeps;
        v->Text1->setText(silent.address());
        v->Command1->click();
        // The close must come only after the request has reached the server, so that it lands in
        // the middle of the navigation.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.requests == 1; }, 5000)) << c.how;

        c.close(v);
        ASSERT_TRUE(QTest::qWaitFor([v] { return !v->isVisible(); }, 5000)) << c.how;
        EXPECT_FALSE(dvr().DVRMainOpen) << c.how;
        // The request is dropped at once, not left to run out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return silent.hangUps == 1; }, 10000)) << c.how;
        EXPECT_FALSE(v->WB->busy()) << c.how;
        // A late box or beep from the ended navigation would appear within this wait.
        QTest::qWait(200);
        EXPECT_EQ(boxes.shown, c.boxes) << c.how;
        EXPECT_EQ(boxes.beeps, beeps) << c.how;
        EXPECT_FALSE(QFile::exists(dvrFile())) << c.how;
    }
}

TEST_F(Dvr, NoPageHoldsUpTheStation)
{
    FakeServer server;
    joinAt(server, 2);
    DvrLegacyViewer* v = openSettledViewer();
    ASSERT_NE(v, nullptr);
    QSignalSpy completions(v->WB, &DvrBrowser::NavigateComplete);
    // Some of the pages the viewer's page tests take, through the viewer as
    // the user opens them.
    const std::set<std::string> chosen{"nested unclosed tables",
                                       "nested closed tables",
                                       "a large flat table",
                                       "a deep list",
                                       "a plain text of 3.5 MB on one line",
                                       "a table name ending in a no-break space",
                                       "two scripts alternating",
                                       "blocks nested 51,000 deep",
                                       "an attribute the parser copies for every paragraph",
                                       "an Arabic letter and the micro sign alternating in a narrow cell",
                                       "a letter and a right-to-left mark alternating in a cell",
                                       "quotes nested 16,000 deep around bold letters",
                                       "one word of 250,000 letters",
                                       "10,000 attributes declared for each of 20,000 XML elements",
                                       "a heading of Hebrew letters and hyphens split by comments"};
    size_t taken = 0;
    // taken counts the chosen pages that were found, so a page renamed in the list fails the final
    // check instead of being skipped.
    for (const HostilePage& c : hostilePages()) {
        if (!chosen.contains(c.what))
            continue;
        ++taken;
        PageServer page(c.page);
        // The page's own type is sent; a null type sends no Content-Type header.
        page.type = c.type;
        const qsizetype before = completions.count();
        // Each load may take up to 60 s to complete, and up to three loads are made when the
        // figures exceed the bounds.
        const BoundedLoads loads = loadWithinBounds(*v, completions, page.address(), 60000);
        EXPECT_TRUE(loads.within) << c.what << ": " << loads.figures;
        ASSERT_EQ(completions.count() - before, loads.made) << c.what << ": every load of the page completes";
        for (const QString& text : c.shown)
            EXPECT_TRUE(v->WB->toPlainText().contains(text)) << c.what << ": " << text.toStdString();
        EXPECT_FALSE(v->Mask->isVisible()) << c.what;
        EXPECT_EQ(readAll(dvrFile()), page.address().toLatin1() + "\r\n") << c.what;
        EXPECT_TRUE(boxes.shown.empty()) << c.what;
    }
    EXPECT_EQ(taken, chosen.size());
}

// The page is read as a browser reads it, in the character set its answer
// names: the header's parameter, quoted or not, by any of its names, of the
// first type when the header came twice; or the page's own <meta>, early or
// late; a page of no type, or an XHTML page, read as XML, is a page.
TEST_F(Dvr, ThePageShowsInTheCharacterSetItNames)
{
    FakeServer server;
    joinAt(server, 2);
    DvrLegacyViewer* v = openSettledViewer();
    ASSERT_NE(v, nullptr);
    QSignalSpy completions(v->WB, &DvrBrowser::NavigateComplete);
    struct Case {
        QByteArray type;
        QByteArray page;
        QByteArray headers;
    };
    // Every case must show the same text. The Latin-1 bytes \xe9 and \xd7 under a bare "text/html"
    // must read as the same two characters that UTF-8 gives elsewhere. The 1200-character script
    // places the <meta> late in the page.
    const Case cases[] = {
        {"text/html; charset=\"UTF-8\"", "<p>Caf\xc3\xa9 1920\xc3\x97" "1080</p>", {}},
        {"text/html; charset=utf8", "<p>Caf\xc3\xa9 1920\xc3\x97" "1080</p>", {}},
        {"text/html", "<html><head><meta charset=\"UTF-8\"></head><body>Caf\xc3\xa9 1920\xc3\x97" "1080", {}},
        {"text/html", "<p>Caf\xe9 1920\xd7" "1080</p>", {}},
        // A script and the server each sent the type.
        {"text/html; charset=UTF-8", "<p>Caf\xc3\xa9 1920\xc3\x97" "1080</p>",
         "Content-Type: text/html; charset=UTF-8\r\n"},
        {"text/html",
         "<html><head><script>var setup = '" + QByteArray(1200, 'x') +
             "';</script><meta charset=\"utf-8\"></head><body>Caf\xc3\xa9 1920\xc3\x97" "1080</body></html>",
         {}},
        {QByteArray(),
         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>DVR</title></head><body>Caf\xc3\xa9 "
         "1920\xc3\x97" "1080</body></html>",
         {}},
        {"application/xhtml+xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<head><title>DVR</title></head><body><p>Caf\xc3\xa9 1920\xc3\x97" "1080</p></body></html>",
         {}},
        // An HTML page that names its character set only in an XML declaration.
        {"text/html",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<body><p>Caf\xc3\xa9 1920\xc3\x97" "1080</p></body></html>",
         {}},
        // Self-closed elements close, and CDATA is text.
        {"application/xhtml+xml",
         "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title/>"
         "<script src=\"live.js\"/></head><body><p>Caf\xc3\xa9 <![CDATA[1920\xc3\x97" "1080]]></p></body></html>",
         {}},
    };
    for (const Case& c : cases) {
        PageServer page(c.page, "200 OK", c.headers);
        // Set before the load, since the server reads type when it answers.
        page.type = c.type;
        const qsizetype loaded = completions.count();
        v->Text1->setText(page.address());
        v->Command1->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return completions.count() > loaded; }, 30000)) << c.page.constData();
        // Trimmed, because the layout can add blank lines around the block.
        EXPECT_EQ(v->WB->toPlainText().trimmed(), u"Caf\u00e9 1920\u00d71080"_s) << c.page.constData();
    }
}

// A Yes/No question with the target alone on its own line between the two sentences.
BoxRequest redirectBox(const QString& target)
{
    return {u"DVR Redirect"_s,
            u"The DVR sends this page on to another address:\r\n"_s + target + u"\r\n\r\nOpen that address?"_s,
            BoxIcon::Question, BoxButtons::YesNo};
}

TEST_F(Dvr, AnAnswerWithoutAWholePageIsAFailedNavigation)
{
    FakeServer server;
    joinAt(server, 2);
    DvrLegacyViewer* v = openSettledViewer();
    ASSERT_NE(v, nullptr);
    // Three seconds bounds the navigation: trickle sends one byte every 250 ms and never ends, so
    // it must end in the timeout box. The other cases fail on content or size.
    v->WB->navigationLimitMs = 3000;
    QSignalSpy errors(v->WB, &DvrBrowser::NavigateError);
    const BoxRequest noData{u"Error"_s, u"DVR Data Not Available.    "_s, BoxIcon::Exclamation};
    // The head lacks the blank line, so each stream adds its own Content-Length or ends the
    // headers itself.
    const QByteArray ok = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
    PageServer toHttps("<html>Moved</html>", "301 Moved Permanently", "Location: https://127.0.0.1/\r\n");
    PageServer toHost("<html>Moved</html>", "302 Found", "Location: http://10.213.13.9/live\r\n");
    PageServer toPort("<html>Moved</html>", "307 Temporary Redirect", "Location: //127.0.0.1:8080/\r\n");
    PageServer toFtp("<html>Moved</html>", "302 Found", "Location: ftp://127.0.0.1/\r\n");
    PageServer notModified({}, "304 Not Modified");
    PageServer noContent({}, "204 No Content");
    PageServer resetContent({}, "205 Reset Content");
    PageServer emptyPage({});
    const QByteArray gzip = compressed("<html><body>" + QByteArray("<p>Camera 1 live</p>").repeated(300), 31);
    PageServer cutCompressed(gzip.first(gzip.size() / 2), "200 OK", "Content-Encoding: gzip\r\n");
    PageServer unknownCoding("<html>page</html>", "200 OK", "Content-Encoding: br\r\n");
    // No Content-Length, so the body would end only on close, and 256 KiB every 5 ms reaches the
    // size limit first.
    StreamServer endless(ok + "\r\n<html><body>", QByteArray(256 * 1024, 'x'), 5);
    // The declared 5000000 bytes alone exceed the limit, although only one byte arrives every 50
    // ms.
    StreamServer declaredTooLarge(ok + "Content-Length: 5000000\r\n\r\n<html><body>", "x", 50);
    StreamServer cutShort(ok + "Content-Length: 100000\r\n\r\n<html><body>", "<p>part", 10, 5);
    StreamServer trickle(ok + "\r\n<html><body>", "x", 250);
    // Binary data, as a picture or a file is: with no type, browsers keep it
    // as a file.
    QByteArray random(64 * 1024, '\0');
    // A fixed seed gives the same bytes on every run.
    QRandomGenerator generator(85);
    for (char& b : random)
        b = char(generator.bounded(256));
    random[0] = 'D';
    PageServer binary(random);
    binary.type = QByteArray();
    struct Case {
        const char* what;
        QString address;
        BoxRequest box;
    };
    const Case cases[] = {
        {"a redirect to https on the same device", toHttps.address(), redirectBox(u"https://127.0.0.1/"_s)},
        {"a redirect to another host", toHost.address(), redirectBox(u"http://10.213.13.9/live"_s)},
        {"a redirect to another port", toPort.address(), redirectBox(u"http://127.0.0.1:8080/"_s)},
        {"a redirect to a scheme the viewer cannot open", toFtp.address(),
         {u"Error"_s, u"Device responded with an unknown protocol.    "_s, BoxIcon::Exclamation}},
        {"304 Not Modified", notModified.address(), noData},
        {"204 No Content", noContent.address(), noData},
        {"205 Reset Content", resetContent.address(), noData},
        {"200 with an empty body", emptyPage.address(), noData},
        {"a compressed body cut short under an honest length", cutCompressed.address(), noData},
        {"a coding the browser does not read", unknownCoding.address(), noData},
        {"a body that never ends", endless.address(), noData},
        {"a declared length over the limit", declaredTooLarge.address(), noData},
        {"a body cut short", cutShort.address(), noData},
        {"binary data of no type", binary.address(), noData},
        {"a body that trickles on", trickle.address(),
         {u"Time Out"_s, u"Connection Timeout - DVR Not Found at this Address.    "_s, BoxIcon::Exclamation}},
    };
    // expectFailedNavigation checks that this line survives every failed case.
    ASSERT_TRUE(writeAll(dvrFile(), "10.7.7.7\r\n"));
    for (const Case& c : cases)
        expectFailedNavigation(*v, errors, c.address, c.box, c.what);
}

// A page the system gives the parser no memory or no process to read is no
// page: the navigation fails with its box at once, without trying shorter
// starts of the page, and nothing is shown or saved; so with a system that
// ends every copy the parser reads in. Once the system gives them again, the
// same address loads.
TEST_F(Dvr, APageTheSystemGivesNoMeansToReadIsAFailedNavigation)
{
    FakeServer server;
    joinAt(server, 2);
    DvrLegacyViewer* v = openSettledViewer();
    ASSERT_NE(v, nullptr);
    QSignalSpy errors(v->WB, &DvrBrowser::NavigateError);
    QSignalSpy completions(v->WB, &DvrBrowser::NavigateComplete);
    PageServer page("<html><head><title>DVR</title></head><body>Live view</body></html>");
    const BoxRequest noData{u"Error"_s, u"DVR Data Not Available.    "_s, BoxIcon::Exclamation};
    ASSERT_TRUE(writeAll(dvrFile(), "10.7.7.7\r\n"));
    // Each refusal is switched on in turn. Exactly one refused copy shows that the parser made no
    // retries on shorter starts of the page.
    for (bool* refusal : {&processCopies.refuseMemory, &processCopies.refuseCopies}) {
        const char* what = refusal == &processCopies.refuseMemory ? "no memory" : "no process";
        *refusal = true;
        processCopies.refused = 0;
        expectFailedNavigation(*v, errors, page.address(), noData, what);
        EXPECT_EQ(processCopies.refused, 1) << what;
        EXPECT_EQ(completions.count(), 0) << what;
        *refusal = false;
    }

    // Copies the system ends at once read no start of the page either: the
    // page is not read, rather than shown empty.
    processCopies.endCopies = true;
    expectFailedNavigation(*v, errors, page.address(), noData, "copies ended at once");
    EXPECT_EQ(completions.count(), 0);
    processCopies.endCopies = false;

    boxes.shown.clear();
    // Text1 still holds the page's address from the last failure, so the click retries it with the
    // system behaving again.
    v->Command1->click();
    ASSERT_TRUE(completions.wait(30000));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(v->WB->toPlainText().contains(u"Live view"_s));
    EXPECT_FALSE(v->Mask->isVisible());
    EXPECT_EQ(readAll(dvrFile()), page.address().toLatin1() + "\r\n");
}

TEST_F(Dvr, ARedirectOpensTheOtherAddressWhenTheUserSaysSo)
{
    FakeServer server;
    joinAt(server, 2);
    PageServer target("<html><body>Live view</body></html>");
    PageServer origin("<html>Moved</html>", "302 Found",
                      "Location: http://127.0.0.1:" + QByteArray::number(target.port()) + "/live\r\n");
    const BoxRequest box = redirectBox(u"http://127.0.0.1:%1/live"_s.arg(target.port()));
    DvrLegacyViewer* v = openSettledViewer();
    ASSERT_NE(v, nullptr);
    QSignalSpy loaded(v->WB, &DvrBrowser::NavigateComplete);

    // The user opens it: the page shows, and the address stored is the
    // device's own, which the user's web browser follows by itself.
    boxes.defaultAnswer = BoxAnswer::Yes;
    v->Text1->setText(origin.address());
    v->Command1->click();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{box});
    EXPECT_EQ(target.requests, 1);
    EXPECT_TRUE(v->WB->toPlainText().contains(u"Live view"_s));
    EXPECT_FALSE(v->Mask->isVisible());
    // The box names the target, but the text box and the file keep the origin address.
    EXPECT_EQ(v->Text1->text(), origin.address());
    EXPECT_EQ(readAll(dvrFile()), origin.address().toLatin1() + "\r\n");

    // The link to the server goes while the box is up: the viewer closes and
    // nothing is opened after all.
    ASSERT_TRUE(writeAll(dvrFile(), "10.7.7.7\r\n"));
    client->StatusTIM.setEnabled(true);
    boxes.shown.clear();
    // whileOpen runs while the redirect box is up. Dropping the link there closes the viewer
    // before the answer is acted on.
    boxes.whileOpen = [&](const BoxRequest& shown) {
        if (shown.title != box.title)
            return;
        server.drop(0);
        EXPECT_TRUE(QTest::qWaitFor([v] { return !v->isVisible(); }, 5000));
    };
    v->Command1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 10000));
    EXPECT_EQ(boxes.shown.front(), box);
    EXPECT_FALSE(v->isVisible());
    QTest::qWait(300);
    // Still one request: the Yes answer came after the viewer had closed, so the target was not
    // fetched again.
    EXPECT_EQ(target.requests, 1);
    EXPECT_FALSE(v->WB->busy());
    // No page loaded, so the address written before this part stays.
    EXPECT_EQ(readAll(dvrFile()), "10.7.7.7\r\n");
}

} // namespace
} // namespace qev::test
