#include "tools/DvrBrowser.h"

#include "platform/Cp1252.h"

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

DvrBrowser::DvrBrowser(QWidget* parent)
    : QTextBrowser(parent)
    , network_(new QNetworkAccessManager(this))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
}

DvrBrowser::~DvrBrowser()
{
    if (reply_)
        reply_->abort();
}

QVariant DvrBrowser::loadResource(int, const QUrl&)
{
    // The page shows as it came: nothing else is fetched or read for it.
    return {};
}

void DvrBrowser::fail(const QString& url, std::int32_t statusCode)
{
    // Reported from the event loop, as the control reported its events.
    QTimer::singleShot(0, this, [this, url, statusCode] { Q_EMIT NavigateError(url, statusCode); });
}

void DvrBrowser::Navigate(const QString& address)
{
    if (reply_) {
        QNetworkReply* old = reply_;
        reply_ = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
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
    // A server that answers with an error page still shows it; only a missing
    // page and the failures of the link itself are navigation errors.
    const QNetworkReply::NetworkError error = reply->error();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (error != QNetworkReply::NoError && (!answered || error == QNetworkReply::ContentNotFoundError)) {
        Q_EMIT NavigateError(url, navigationStatus(error));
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
