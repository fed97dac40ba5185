#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <optional>

class QNetworkAccessManager;


namespace qev {

class DvrPageMaker;
class ProcessCopies;

// The page area of the legacy DVR viewer: a light browser of our own in
// place of an embedded web engine. It fetches an address over HTTP or HTTPS
// and shows the page it gets, with nothing loaded from elsewhere (no images,
// style sheets or scripts, no followed links, nothing from the local disk
// whatever the page names), and reports the end of each navigation as the
// old browser control did: completed, or failed with a URL moniker status
// code. Only a whole page is a page: an answer that asks for a login, reports
// an error, sends the browser elsewhere or brings no page (an empty body, or
// a compressed one that does not decode whole), a page too large, a page the
// system gives no means to read and a navigation that runs too long are
// failures. The page is read while the
// event loop turns and laid out within bounds, so that no page can hold up
// the station; the navigation completes when it shows.
class DvrBrowser : public QTextBrowser {
    Q_OBJECT
public:
    // The status codes the viewer tells the user about.
    static constexpr std::int32_t kInvalidUrl = std::int32_t(0x800C0002u);
    static constexpr std::int32_t kCannotConnect = std::int32_t(0x800C0004u);
    static constexpr std::int32_t kResourceNotFound = std::int32_t(0x800C0005u);
    static constexpr std::int32_t kObjectNotFound = std::int32_t(0x800C0006u);
    static constexpr std::int32_t kDataNotAvailable = std::int32_t(0x800C0007u);
    static constexpr std::int32_t kConnectionTimeout = std::int32_t(0x800C000Bu);
    static constexpr std::int32_t kInvalidRequest = std::int32_t(0x800C000Cu);
    static constexpr std::int32_t kUnknownProtocol = std::int32_t(0x800C000Du);
    static constexpr std::int32_t kSecurityProblem = std::int32_t(0x800C000Eu);
    static constexpr std::int32_t kRedirectFailed = std::int32_t(0x800C0014u);
    static constexpr std::int32_t kInvalidCertificate = std::int32_t(0x800C0019u);
    // Any other failure.
    static constexpr std::int32_t kOtherFailure = std::int32_t(0x800C0001u);

    // Largest page taken; how long a navigation may go without news, and how
    // long it may take in all.
    static constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
    static constexpr int kTimeoutMs = 15000;
    static constexpr int kNavigationLimitMs = 30000;
    int navigationLimitMs = kNavigationLimitMs;

    // The page is read in a copy of this process, from `copies`.
    explicit DvrBrowser(ProcessCopies& copies, QWidget* parent = nullptr);
    ~DvrBrowser() override;

    // Starts a navigation to `address` as typed: an address without a scheme
    // is taken as an HTTP address. A navigation still running is dropped.
    void Navigate(const QString& address);
    // Drops the navigation still running, if any: its request is aborted and
    // nothing of it is reported any more.
    void Stop();
    bool busy() const;
    // Where the last navigation that failed with kRedirectFailed was sent:
    // another scheme, host or port, which the browser does not follow unasked.
    QUrl redirectTarget() const { return redirectTarget_; }

    // Everything a page names besides itself gets a placeholder; without one
    // the text document would read the name from the local disk itself.
    QVariant loadResource(int type, const QUrl& name) override;

Q_SIGNALS:
    void NavigateComplete(const QString& url);
    void NavigateError(const QString& url, std::int32_t statusCode);

private:
    void finished(QNetworkReply* reply);
    void fail(const QString& url, std::int32_t statusCode);
    // Ends the navigation still running as a failure.
    void abandon(std::int32_t statusCode);

    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    DvrPageMaker* maker_ = nullptr;
    // The address of the page being made.
    QString making_;
    QTimer navigationTimer_;
    QUrl redirectTarget_;
    // Counts navigations, so that a failure queued for one that was dropped
    // is not reported.
    quint64 navigation_ = 0;
};

// The status code of a navigation that ended with a network error.
std::int32_t navigationStatus(int networkError);
// The status code of an HTTP answer that is no page (400 and above), else 0.
std::int32_t httpStatusFailure(int httpStatus);
// The body of an answer as its content coding (identity, gzip or deflate)
// left it, when it decodes whole into no more than `limit` bytes; nothing
// for a coding the browser does not read, a body cut short or one too large.
std::optional<QByteArray> decodedBody(QByteArrayView body, QByteArrayView contentEncoding, qsizetype limit);

} // namespace qev
