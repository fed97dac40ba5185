#include "tools/DvrBrowser.h"

#include "tools/DvrPage.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace qev {

std::int32_t navigationStatus(int networkError)
{
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        return DvrBrowser::kCannotConnect;
    case QNetworkReply::HostNotFoundError:
        return DvrBrowser::kResourceNotFound;
    case QNetworkReply::ContentNotFoundError:
        return DvrBrowser::kObjectNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return DvrBrowser::kConnectionTimeout;
    case QNetworkReply::ProtocolUnknownError:
        return DvrBrowser::kUnknownProtocol;
    case QNetworkReply::SslHandshakeFailedError:
        return DvrBrowser::kInvalidCertificate;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
        return DvrBrowser::kDataNotAvailable;
    default:
        return DvrBrowser::kOtherFailure;
    }
}

std::int32_t httpStatusFailure(int httpStatus)
{
    if (httpStatus < 400)
        return 0;
    switch (httpStatus) {
    case 401: // a login the viewer cannot give
    case 403:
    case 407:
        return DvrBrowser::kSecurityProblem;
    case 404:
    case 410:
        return DvrBrowser::kObjectNotFound;
    default:
        return httpStatus < 500 ? DvrBrowser::kInvalidRequest : DvrBrowser::kDataNotAvailable;
    }
}

std::optional<QByteArray> decodedBody(QByteArrayView body, QByteArrayView contentEncoding, qsizetype limit)
{
    const QByteArray coding = contentEncoding.trimmed().toByteArray().toLower();
    if (coding.isEmpty() || coding == "identity") {
        if (body.size() > limit)
            return std::nullopt;
        return body.toByteArray();
    }
    // gzip (and its old name), or zlib's format under the name "deflate",
    // which some servers send as a bare deflate stream.
    const bool gzip = coding == "gzip" || coding == "x-gzip";
    if (!gzip && coding != "deflate")
        return std::nullopt;
    const bool bare = !gzip && (body.size() < 2 || (uchar(body[0]) * 256 + uchar(body[1])) % 31 != 0 ||
                                (uchar(body[0]) & 0x0F) != Z_DEFLATED);
    z_stream stream{};
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : bare ? -MAX_WBITS : MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    qsizetype at = 0;
    bool whole = false;
    for (;;) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        stream.avail_in = uInt(std::min<qsizetype>(body.size() - at, 1 << 20));
        const qsizetype offered = stream.avail_in;
        if (out.size() == limit + 1)
            break;
        const qsizetype before = out.size();
        out.resize(std::min<qsizetype>(limit + 1, std::max<qsizetype>(before * 2, 64 * 1024)));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = uInt(out.size() - before);
        const int result = inflate(&stream, Z_NO_FLUSH);
        at += offered - qsizetype(stream.avail_in);
        out.resize(out.size() - qsizetype(stream.avail_out));
        if (result == Z_STREAM_END) {
            // A gzip body may hold several members, one after another.
            if (gzip && body.size() - at >= 2 && uchar(body[at]) == 0x1F && uchar(body[at + 1]) == 0x8B &&
                inflateReset(&stream) == Z_OK)
                continue;
            whole = true;
            break;
        }
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0))
            break;
        if (at == body.size() && stream.avail_out > 0)
            break; // the stream wants more than the body holds
    }
    inflateEnd(&stream);
    if (!whole || out.size() > limit)
        return std::nullopt;
    return out;
}

DvrBrowser::DvrBrowser(ProcessCopies& copies, QWidget* parent)
    : QTextBrowser(parent)
    , network_(new QNetworkAccessManager(this))
    , maker_(new DvrPageMaker(copies, this))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    navigationTimer_.setSingleShot(true);
    connect(&navigationTimer_, &QTimer::timeout, this, [this] { abandon(kConnectionTimeout); });
    // No provider of the application's may answer for this document either:
    // every name it resolves comes to loadResource.
    document()->setResourceProvider([](const QUrl&) { return QVariant(); });
    connect(maker_, &DvrPageMaker::made, this, [this](const DvrPage& page) {
        // A page that could not be read is no page: what showed before stays.
        if (page.failed) {
            Q_EMIT NavigateError(making_, kDataNotAvailable);
            return;
        }
        if (page.html)
            setHtml(page.text);
        else
            setPlainText(page.text);
        Q_EMIT NavigateComplete(making_);
    });
}

bool DvrBrowser::busy() const
{
    return reply_ != nullptr || maker_->busy();
}

DvrBrowser::~DvrBrowser()
{
    Stop();
}

QVariant DvrBrowser::loadResource(int type, const QUrl&)
{
    // The page shows as it came: nothing else is fetched or read for it. An
    // empty answer would not do, since the document then opens the name as a
    // local file (a device or a pipe would hang or exhaust the client); a
    // picture must be a real one, or the picture code does the same.
    if (type == QTextDocument::ImageResource) {
        static const QImage blank = [] {
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        }();
        return blank;
    }
    return QVariant::fromValue(QString());
}

void DvrBrowser::fail(const QString& url, std::int32_t statusCode)
{
    // Reported from the event loop, as the control reported its events.
    QTimer::singleShot(0, this, [this, url, statusCode, navigation = navigation_] {
        if (navigation == navigation_)
            Q_EMIT NavigateError(url, statusCode);
    });
}

void DvrBrowser::abandon(std::int32_t statusCode)
{
    if (!reply_)
        return;
    const QString url = reply_->url().toString();
    Stop();
    fail(url, statusCode);
}

void DvrBrowser::Stop()
{
    ++navigation_;
    navigationTimer_.stop();
    maker_->stop();
    if (!reply_)
        return;
    QNetworkReply* old = reply_;
    reply_ = nullptr;
    // Cut off before the abort, which reports the reply as finished at once.
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

void DvrBrowser::Navigate(const QString& address)
{
    Stop();
    redirectTarget_.clear();
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*:"_s);
    const QString trimmed = address.trimmed();
    const QString text = scheme.match(trimmed).hasMatch() && trimmed.contains(u"://"_s) ? trimmed
                                                                                          : u"http://"_s + trimmed;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        fail(address, kInvalidUrl);
        return;
    }
    const QString protocol = url.scheme().toLower();
    if (protocol != u"http"_s && protocol != u"https"_s) {
        fail(address, kUnknownProtocol);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    // The body is decoded here, where a compressed body cut short shows as
    // such; the network code takes a body as whole when the connection ends.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    // A device that keeps sending, however slowly, is still cut off.
    navigationTimer_.start(navigationLimitMs);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxPageBytes)
            abandon(kDataNotAvailable);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kMaxPageBytes)
            abandon(kDataNotAvailable);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void DvrBrowser::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_ = nullptr;
    navigationTimer_.stop();
    const QUrl from = reply->url();
    const QString url = from.toString();
    const QVariant httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = httpStatus.isValid() ? httpStatus.toInt() : 0;
    // Redirects on the same device are followed; one elsewhere is the user's
    // choice, and any other answer of this kind brings no page.
    if (status >= 300 && status < 400) {
        const QUrl target = from.resolved(QUrl::fromEncoded(reply->rawHeader("Location").trimmed()));
        const bool elsewhere = target.isValid() && !target.host().isEmpty() &&
                               (target.scheme() != from.scheme() || target.host() != from.host() ||
                                target.port() != from.port());
        if (!elsewhere) {
            Q_EMIT NavigateError(url, kDataNotAvailable);
        } else if (const QString scheme = target.scheme(); scheme != u"http"_s && scheme != u"https"_s) {
            Q_EMIT NavigateError(url, kUnknownProtocol);
        } else {
            redirectTarget_ = target;
            Q_EMIT NavigateError(url, kRedirectFailed);
        }
        return;
    }
    // A login request or an error answer is no page, and nor is a page cut
    // short by a failing link.
    if (const std::int32_t failure = httpStatusFailure(status)) {
        Q_EMIT NavigateError(url, failure);
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status == 0) {
        Q_EMIT NavigateError(url, navigationStatus(reply->error() == QNetworkReply::NoError
                                                          ? QNetworkReply::UnknownNetworkError
                                                          : reply->error()));
        return;
    }
    // No content, or a body that is no whole page, is no page either.
    const std::optional<QByteArray> body =
        status < 200 || status >= 300 || status == 204 || status == 205
            ? std::nullopt
            : decodedBody(reply->read(kMaxPageBytes), reply->rawHeader("Content-Encoding"), kMaxPageBytes);
    if (!body || body->isEmpty()) {
        Q_EMIT NavigateError(url, kDataNotAvailable);
        return;
    }
    // The content type as the device sent it: its charset parameter is read
    // as browsers read it.
    making_ = url;
    maker_->make(*body, QString::fromLatin1(reply->rawHeader("Content-Type")));
}

} // namespace qev
