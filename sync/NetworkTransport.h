#pragma once
// HTTP over QNetworkAccessManager for a sync: every request bounded in
// time, sent again once when the connection dropped before the answer (all
// the sync's requests may be sent twice, HttpRequest::idempotent), the
// user's credentials offered for Basic and Digest.
//
// Credentials go only over TLS or to loopback addresses (allowedServer), and
// only to the server the person named: the origin (scheme, host and port) of
// the first request, or that host over https. A redirect elsewhere (another
// host or port, or from https to http) is followed without them, and a
// request for them there fails naming that server: the person names it to
// send the password there. They never go into a message, nor does a URL's
// user information.
//
// HTTPS checks the certificate as the system does (its store, the host
// name). One it does not accept is still taken when the person trusts
// exactly it (its fingerprint) for that server and port; else the request
// fails and refusal() says which certificate and why, for a question and a
// second try.

#include "sync/HttpTransport.h"
#include "tls/CertificateTrust.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <vector>

namespace oskelo {

// Whether `url` may be used: https, or http to a loopback address. When not,
// `why` says so.
bool allowedServer(const QUrl &url, QString &why);

// Whether the credentials for the server named `named` may go to `url`: the
// same origin, or the same host over https (encrypted, and the certificate
// names that host).
bool mayCarryCredentials(const QUrl &named, const QUrl &url);

// A certificate neither the system nor the person accepts.
struct CertificateRefusal
{
    QString server;
    int port = 0;
    QString fingerprint; // certificateFingerprint
    QStringList reasons; // certificateReasons

    // "the certificate of dav.example.org:443 is not accepted: it is
    // self-signed (SHA-256 fingerprint AB:...)"
    QString message() const;
};

class NetworkTransport : public HttpTransport
{
public:
    NetworkTransport(QString user, QString password, std::chrono::milliseconds timeLimit);
    HttpResponse send(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                      QString &error) override;
    int requestsSent() const { return sent_; }

    // The certificates the person trusts (the book's account).
    void setTrustedCertificates(std::vector<TrustedCertificate> trusted) { trusted_ = std::move(trusted); }
    // A fingerprint the person gave for this run: the server that presents
    // exactly that certificate is trusted with it, and it is in
    // newlyTrusted() to be remembered.
    void setCertificateToTrust(const QString &fingerprint) { toTrust_ = normalizedFingerprint(fingerprint); }
    const std::vector<TrustedCertificate> &newlyTrusted() const { return newlyTrusted_; }
    // Why the last request failed, when a certificate was refused.
    const std::optional<CertificateRefusal> &refusal() const { return refusal_; }

private:
    HttpResponse sendOnce(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                          QString &error, bool &dropped);
    QString trustedFor(const QString &server, int port) const;

    QNetworkAccessManager manager_;
    QString user_;
    QString password_;
    std::chrono::milliseconds timeLimit_;
    int sent_ = 0;
    QUrl origin_; // where the credentials go
    bool digestAsked_ = false;      // the server's challenge named Digest
    bool answerChallenges_ = false; // no Basic sent ahead, the challenges answered
    std::vector<TrustedCertificate> trusted_;
    QString toTrust_;
    std::vector<TrustedCertificate> newlyTrusted_;
    std::optional<CertificateRefusal> refusal_;
};

} // namespace oskelo
