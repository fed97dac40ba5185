#include "tools/DvrBrowser.h"

#include "platform/Cp1252.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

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

DvrBrowser::DvrBrowser(QWidget* parent)
    : QTextBrowser(parent)
    , network_(new QNetworkAccessManager(this))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // No provider of the application's may answer for this document either:
    // every name it resolves comes to loadResource.
    document()->setResourceProvider([](const QUrl&) { return QVariant(); });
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

void DvrBrowser::Stop()
{
    ++navigation_;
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void DvrBrowser::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_ = nullptr;
    const QString url = reply->url().toString();
    // A login request or an error answer is no page: it is not shown and the
    // navigation fails. A page cut short by a failing link shows what came.
    const QVariant httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!httpStatus.isValid()) {
        Q_EMIT NavigateError(url, navigationStatus(reply->error() == QNetworkReply::NoError
                                                          ? QNetworkReply::UnknownNetworkError
                                                          : reply->error()));
        return;
    }
    if (const std::int32_t failure = httpStatusFailure(httpStatus.toInt())) {
        Q_EMIT NavigateError(url, failure);
        return;
    }
    const QByteArray body = reply->read(kMaxPageBytes);
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    QString text;
    if (type.contains(u"charset=utf-8"_s))
        text = QString::fromUtf8(body);
    else
        text = cp1252::decode(body);
    if (type.startsWith(u"text/html"_s))
        setHtml(text);
    else
        setPlainText(text);
    Q_EMIT NavigateComplete(url);
}

} // namespace qev
