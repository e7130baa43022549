#include "sync/NetworkTransport.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace oskelo {

bool allowedServer(const QUrl &url, QString &why)
{
    if (!url.isValid() || url.host().isEmpty()) {
        why = QStringLiteral("%1 is not a server's address").arg(url.toString());
        return false;
    }
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http") {
        why = QStringLiteral("%1 is neither https:// nor http://").arg(url.toString());
        return false;
    }
    const QHostAddress address(url.host());
    if (url.host() == u"localhost" || (!address.isNull() && address.isLoopback()))
        return true;
    why = QStringLiteral("plain http:// goes only to this computer (localhost, 127.0.0.1, ::1); "
                         "%1 would carry the password unencrypted, use https://")
              .arg(url.host());
    return false;
}

NetworkTransport::NetworkTransport(QString user, QString password, std::chrono::milliseconds timeLimit)
    : user_(std::move(user)), password_(std::move(password)), timeLimit_(timeLimit)
{
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpResponse NetworkTransport::send(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                                    QString &error)
{
    QString why;
    if (!allowedServer(request.url, why)) {
        error = why;
        return {};
    }
    bool dropped = false;
    // A body already handed on cannot be taken back, so a retry after a
    // drop part-way through a streamed answer is left to the next sync.
    bool streamed = false;
    auto counting = onBody ? std::function<void(QByteArrayView)>([&](QByteArrayView b) {
        streamed = true;
        onBody(b);
    })
                           : std::function<void(QByteArrayView)>();
    HttpResponse r = sendOnce(request, counting, error, dropped);
    if (dropped && !streamed && request.idempotent) {
        error.clear();
        dropped = false;
        r = sendOnce(request, counting, error, dropped);
    }
    return r;
}

HttpResponse NetworkTransport::sendOnce(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                                        QString &error, bool &dropped)
{
    ++sent_;
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    if (!user_.isEmpty())
        req.setRawHeader("Authorization", "Basic " + (user_ + u':' + password_).toUtf8().toBase64());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = manager_.sendCustomRequest(req, request.method, request.body);
    int challenges = 0;
    QObject::connect(&manager_, &QNetworkAccessManager::authenticationRequired, reply,
                     [&](QNetworkReply *r, QAuthenticator *auth) {
                         // The same credentials once more (Digest); a second
                         // refusal ends the request.
                         if (r == reply && ++challenges == 1 && !user_.isEmpty()) {
                             auth->setUser(user_);
                             auth->setPassword(password_);
                         }
                     });
    HttpResponse response;
    bool streaming = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        streaming = onBody && response.status == 207;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray piece = reply->readAll();
        if (streaming)
            onBody(piece);
        else
            response.body += piece;
    });
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeLimit_);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (streaming)
        onBody(rest);
    else
        response.body += rest;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.etag = reply->rawHeader("ETag");
    response.location = reply->rawHeader("Location");
    const auto failure = reply->error();
    if (timedOut) {
        response = HttpResponse{};
        error = QStringLiteral("%1 %2 had no answer within %3 s")
                    .arg(QString::fromLatin1(request.method), request.url.path())
                    .arg(double(timeLimit_.count()) / 1000.0);
    } else if (response.status == 0) {
        dropped = failure == QNetworkReply::RemoteHostClosedError || failure == QNetworkReply::UnknownNetworkError
               || failure == QNetworkReply::ProtocolFailure;
        error = QStringLiteral("%1 %2: %3")
                    .arg(QString::fromLatin1(request.method), request.url.path(), reply->errorString());
    }
    reply->deleteLater();
    return response;
}

} // namespace oskelo
