/*
 * Decides whether a certificate is exactly the one a person accepted, and words the reasons why
 * the system refused it. Both sides of the comparison are brought to one form, upper-case hex
 * pairs joined by colons, so a plain string comparison is enough. Whatever cannot be brought to
 * that form becomes empty, and an empty fingerprint never matches.
 */
#include "tls/CertificateTrust.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace oskelo {

QString certificateFingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return {};
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString normalizedFingerprint(const QString &typed)
{
    QString hex = typed.trimmed();
    static const QRegularExpression prefix(QStringLiteral("^sha-?256(\\s*fingerprint)?\\s*[:=]\\s*"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Must go before the colons do: without its separator the prefix would no longer match, and
    // "SHA256" would stay in front of the digits.
    hex.remove(prefix);
    hex.remove(u':');
    hex.remove(u' ');
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!digits.match(hex).hasMatch())
        return {};
    // Going through the bytes gives every accepted spelling the same form: "ab01..." becomes
    // "AB:01...".
    return QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()).toHex(':').toUpper());
}

bool isTrustedCertificate(const QString &trusted, const QSslCertificate &certificate)
{
    const QString fingerprint = certificateFingerprint(certificate);
    // Without the check for empty, a null certificate and an unusable trusted text would both give
    // an empty string and count as equal.
    return !fingerprint.isEmpty() && normalizedFingerprint(trusted) == fingerprint;
}

QStringList certificateReasons(const QList<QSslError> &errors, const QSslCertificate &certificate,
                               const QString &server)
{
    QStringList reasons;
    // Several errors can lead to the same sentence, which is then listed once, in the place where
    // it first came up.
    const auto add = [&](const QString &r) {
        if (!reasons.contains(r))
            reasons << r;
    };
    for (const QSslError &e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
            add(QStringLiteral("it expired on %1").arg(certificate.expiryDate().toUTC().toString(Qt::ISODate)));
            break;
        case QSslError::CertificateNotYetValid:
            add(QStringLiteral("it is not valid before %1")
                    .arg(certificate.effectiveDate().toUTC().toString(Qt::ISODate)));
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            add(QStringLiteral("it is self-signed"));
            break;
        case QSslError::HostNameMismatch: {
            QStringList names = certificate.subjectAlternativeNames().values(QSsl::DnsEntry);
            // The common name is used only when the certificate lists no DNS names.
            if (names.isEmpty())
                names = certificate.subjectInfo(QSslCertificate::CommonName);
            add(QStringLiteral("it was issued for another name (%1), not for %2").arg(names.join(QStringLiteral(", ")), server));
            break;
        }
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            add(QStringLiteral("it was issued by an unknown issuer (%1)")
                    .arg(certificate.issuerInfo(QSslCertificate::CommonName).join(QStringLiteral(", "))));
            break;
        default:
            add(e.errorString());
            break;
        }
    }
    return reasons;
}

} // namespace oskelo
