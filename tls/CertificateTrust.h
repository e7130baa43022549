#pragma once
// Trust in a server's certificate beyond the system's: when the system's
// store or the host name does not accept it, the person may trust exactly
// that certificate, by its SHA-256 fingerprint, for that server and port.
// The mail account and the sync share this: the fingerprint's form, the
// comparison and the reasons in words; each keeps its trusts where its
// account lives.

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>

namespace oskelo {

// A certificate trusted for `server`:`port`.
struct TrustedCertificate
{
    QString server;
    int port = 0;
    QString fingerprint; // as certificateFingerprint gives it

    friend bool operator==(const TrustedCertificate &, const TrustedCertificate &) = default;
};

// The SHA-256 fingerprint of the certificate: upper-case hex pairs joined by
// ":", as `openssl x509 -fingerprint -sha256` shows it. Empty for a null
// certificate.
QString certificateFingerprint(const QSslCertificate &certificate);

// A fingerprint as a person may paste it (either case, with or without the
// colons, spaces, a leading "SHA256:" or "sha256 Fingerprint=") in the form
// above, or empty when it is not 32 bytes of hex.
QString normalizedFingerprint(const QString &typed);

// Whether `trusted` (a fingerprint the person accepted) is exactly this
// certificate. An empty one trusts nothing.
bool isTrustedCertificate(const QString &trusted, const QSslCertificate &certificate);

// Why the system does not accept `certificate` from `server`, in words, one
// reason a kind ("it is self-signed", "it expired on ...").
QStringList certificateReasons(const QList<QSslError> &errors, const QSslCertificate &certificate,
                               const QString &server);

} // namespace oskelo
