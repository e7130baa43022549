#pragma once
// The certificates the sync's TLS tests serve, made by openssl
// (tests/comms/make_test_certs.sh) in a folder of the test's: "good" by the
// test authority, for localhost; "expired", "future", "selfsigned", and
// "stranger" by an authority nobody trusts. Radicale serves one of them with
// startRadicaleTls.

#include "tests/sync/Radicale.h"
#include "tls/CertificateTrust.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace oskelo::testing {

class TestCertificates
{
public:
    // False when openssl could not make them.
    bool make()
    {
        QProcess make;
        make.start(QStringLiteral("/bin/sh"),
                   {qEnvironmentVariable("OSKELO_SOURCE_DIR") + QStringLiteral("/tests/comms/make_test_certs.sh"),
                    dir_.path()});
        return make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
    }
    QString certificate(const QString &name) const { return dir_.filePath(name + QStringLiteral(".crt")); }
    QString key(const QString &name) const { return dir_.filePath(name + QStringLiteral(".key")); }
    QString fingerprint(const QString &name) const
    {
        return certificateFingerprint(QSslCertificate::fromPath(certificate(name)).value(0));
    }
    // The test authority stands in the system's store, for this process
    // only (a program it runs has the system's store alone).
    void trustAuthority() const
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(certificate(QStringLiteral("ca"))));
        QSslConfiguration::setDefaultConfiguration(tls);
    }

private:
    QTemporaryDir dir_;
};

// Radicale over https with the certificate `name` (again on its port when it
// ran before).
inline bool startRadicaleTls(Radicale &server, const QString &root, const TestCertificates &certificates,
                             const QString &name)
{
    server.stop();
    return server.start(root, certificates.certificate(name), certificates.key(name));
}

} // namespace oskelo::testing
