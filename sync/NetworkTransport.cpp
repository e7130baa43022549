/*
 * Sends one HTTP request at a time and blocks until it is answered, timed out or refused. send()
 * checks the URL, then runs sendOnce() up to three times: the request itself, again when the
 * server wants Digest, and again after a dropped connection. sendOnce() drives the asynchronous
 * reply with a local event loop, and its handlers write into its local variables. What is learned
 * lasts across requests: the first permitted URL decides where the password may go, a Digest
 * server stays on challenges, and accepted certificates are remembered by server and port.
 */
#include "sync/NetworkTransport.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace oskelo {

namespace {
int portOf(const QUrl &url) { return url.port(url.scheme() == u"https" ? 443 : 80); }
} // namespace

QString CertificateRefusal::message() const
{
    // The last arg() takes both strings at once, so a "%4" inside a reason is not mistaken for the
    // place of the fingerprint.
    return QStringLiteral("the certificate of %1:%2 is not accepted: %3 (SHA-256 fingerprint %4)")
        .arg(server)
        .arg(port)
        .arg(reasons.join(QStringLiteral("; ")), fingerprint);
}

// Lets https through to any host and http only to this computer. `why` is written only when the
// answer is false.
bool allowedServer(const QUrl &url, QString &why)
{
    if (!url.isValid() || url.host().isEmpty()) {
        why = QStringLiteral("%1 is not a server's address").arg(url.toDisplayString());
        return false;
    }
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http") {
        why = QStringLiteral("%1 is neither https:// nor http://").arg(url.toDisplayString());
        return false;
    }
    // A host name gives a null address here, as nothing is looked up; a name other than localhost
    // is therefore refused over http even if it resolves to this computer.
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
    // A 3xx comes back to the caller with its Location. The target is then a request of its own,
    // which passes allowedServer() and the credentials check again.
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool mayCarryCredentials(const QUrl &named, const QUrl &url)
{
    if (url.host().compare(named.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == named.scheme() && portOf(url) == portOf(named);
}

QString NetworkTransport::trustedFor(const QString &server, int port) const
{
    for (const TrustedCertificate &t : trusted_)
        if (t.server.compare(server, Qt::CaseInsensitive) == 0 && t.port == port)
            return t.fingerprint;
    return {};
}

HttpResponse NetworkTransport::send(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                                    QString &error)
{
    // A refusal left from an earlier request would make sendOnce() discard this one's answer.
    refusal_.reset();
    QString why;
    if (!allowedServer(request.url, why)) {
        error = why;
        return {};
    }
    // Set once, after the check above, so a URL that was refused never becomes the one that
    // credentials are measured against.
    if (origin_.isEmpty())
        origin_ = request.url;
    bool dropped = false;
    // A body already handed on cannot be taken back, so a retry after a
    // drop part-way through a streamed answer is left to the next sync.
    bool streamed = false;
    // Stays empty when no onBody was given, because sendOnce() tests it to decide between
    // streaming and collecting the body.
    auto counting = onBody ? std::function<void(QByteArrayView)>([&](QByteArrayView b) {
        streamed = true;
        onBody(b);
    })
                           : std::function<void(QByteArrayView)>();
    HttpResponse r = sendOnce(request, counting, error, dropped);
    if (r.status == 401 && digestAsked_ && !answerChallenges_) {
        // Basic goes with the request to save a round trip; a server that
        // wants Digest is answered through its challenge from now on.
        answerChallenges_ = true;
        error.clear();
        r = sendOnce(request, counting, error, dropped);
    }
    // One retry at most. A certificate refusal or a timeout leaves `dropped` false and is not
    // tried again.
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
    // Credentials go only the ways below, never in the URL.
    QUrl url = request.url;
    url.setUserInfo(QString());
    const bool credentials = !user_.isEmpty() && mayCarryCredentials(origin_, url);
    QNetworkRequest req(url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    if (credentials && !answerChallenges_)
        req.setRawHeader("Authorization", "Basic " + (user_ + u':' + password_).toUtf8().toBase64());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = manager_.sendCustomRequest(req, request.method, request.body);
    // Read from the connection only as fast as the answer is taken: a
    // listing of a full address book is megabytes, which would otherwise
    // gather in the reply before the parser sees the first of it.
    reply->setReadBufferSize(256 * 1024);
    int challenges = 0;
    // There is a password but this URL may not have it; a 401 is then explained in `error` instead
    // of being returned as a status.
    const bool withheld = !user_.isEmpty() && !credentials;
    // The signal belongs to the manager, not to one reply, hence the comparison inside. Leaving
    // the authenticator unfilled makes Qt give up and deliver the 401.
    QObject::connect(&manager_, &QNetworkAccessManager::authenticationRequired, reply,
                     [&](QNetworkReply *r, QAuthenticator *auth) {
                         if (r != reply)
                             return;
                         // The same credentials once more (Digest); a second
                         // refusal ends the request.
                         if (credentials && ++challenges == 1) {
                             auth->setUser(user_);
                             auth->setPassword(password_);
                         }
                     });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError> &errors) {
        QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
        if (certificate.isNull() && !errors.isEmpty())
            certificate = errors.front().certificate();
        const QString server = url.host();
        const int port = portOf(url);
        // Exactly these errors of exactly this certificate: any other
        // certificate, or a further error, still fails.
        if (isTrustedCertificate(trustedFor(server, port), certificate)) {
            reply->ignoreSslErrors(errors);
            return;
        }
        // The fingerprint to accept is then stored under this server and port, so later
        // connections match through trustedFor() above.
        if (isTrustedCertificate(toTrust_, certificate)) {
            const TrustedCertificate t{server, port, toTrust_};
            trusted_.push_back(t);
            newlyTrusted_.push_back(t);
            reply->ignoreSslErrors(errors);
            return;
        }
        // Without ignoreSslErrors() the handshake fails and the reply finishes; the refusal kept
        // here supplies the error text below.
        refusal_ = CertificateRefusal{server, port, certificateFingerprint(certificate),
                                      certificateReasons(errors, certificate, server)};
    });
    HttpResponse response;
    bool streaming = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        // The headers come before the body, so the choice is made in time: only a 207 is streamed,
        // and the body of an error status stays in the response for the caller to read.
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
    // The limit covers the whole exchange, not the gaps between pieces, and starts afresh with
    // each sendOnce(). abort() emits finished, which ends the loop.
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeLimit_);
    // A reply that has already finished would not emit the signal again to end the loop.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    // Takes what no readyRead delivered; an aborted reply is closed and has nothing to read.
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (streaming)
        onBody(rest);
    else
        response.body += rest;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.etag = reply->rawHeader("ETag");
    response.location = reply->rawHeader("Location");
    if (response.status == 401 && credentials
        && reply->rawHeader("WWW-Authenticate").toLower().contains("digest"))
        digestAsked_ = true;
    const auto failure = reply->error();
    // The order matters: a refused certificate also ends with status 0 and would otherwise get the
    // general message. A timeout may come after a 207 was received, so the response is emptied to
    // keep a partial answer from passing as a whole one.
    if (refusal_) {
        response = HttpResponse{};
        error = refusal_->message();
    } else if (withheld && response.status == 401) {
        response = HttpResponse{};
        error = QStringLiteral("%1 asks for the password, but it is not the server named (%2), so it was not "
                               "sent; give %1 as the server's address to sync with it")
                    .arg(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString(),
                         origin_.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                          | QUrl::RemoveFragment)
                             .toDisplayString());
    } else if (timedOut) {
        response = HttpResponse{};
        error = QStringLiteral("%1 %2 had no answer within %3 s")
                    .arg(QString::fromLatin1(request.method), request.url.path())
                    .arg(double(timeLimit_.count()) / 1000.0);
    } else if (response.status == 0) {
        // Only these count as a drop worth repeating; a refused connection or an unknown host is
        // reported at once.
        dropped = failure == QNetworkReply::RemoteHostClosedError || failure == QNetworkReply::UnknownNetworkError
               || failure == QNetworkReply::ProtocolFailure;
        error = QStringLiteral("%1 %2: %3")
                    .arg(QString::fromLatin1(request.method), request.url.path(), reply->errorString());
    }
    reply->deleteLater();
    return response;
}

} // namespace oskelo
