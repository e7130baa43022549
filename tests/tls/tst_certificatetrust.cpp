// A fingerprint as people paste it: from openssl, a browser's certificate
// viewer, or this program's own message.

#include "tls/CertificateTrust.h"

#include <QTest>

using namespace oskelo;

class TestCertificateTrust : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalized_data();
    void normalized();
};

namespace {
// 32 pairs of capital hex digits joined by colons, 32 * 3 - 1 = 95 characters: the length of a
// SHA-256 fingerprint and the one form that normalizedFingerprint() is expected to return.
const QString Colons = QStringLiteral("00:1A:2B:3C:4D:5E:6F:70:81:92:A3:B4:C5:D6:E7:F8:09:1A:2B:3C:4D:5E:6F:70:81:92:A3:B4:C5:D6:E7:F8");
}

void TestCertificateTrust::normalized_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normal");
    QTest::newRow("as shown") << Colons << Colons;
    QTest::newRow("lower case, no colons") << Colons.toLower().remove(u':') << Colons;
    QTest::newRow("openssl x509 -fingerprint") << QStringLiteral("sha256 Fingerprint=") + Colons << Colons;
    QTest::newRow("SHA256: prefix, spaces") << QStringLiteral(" SHA256: ") + QString(Colons).replace(u':', u' ') + u' ' << Colons;
    // Twenty pairs take 20 * 3 - 1 = 59 characters, so the cut falls right after the twentieth
    // pair and only the length is wrong.
    QTest::newRow("SHA-1 length") << Colons.left(59) << QString();
    QTest::newRow("one pair too many") << Colons + QStringLiteral(":00") << QString();
    QTest::newRow("not hex") << QString(Colons).replace(u'A', u'G') << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestCertificateTrust::normalized()
{
    QFETCH(QString, typed);
    // QTEST compares with the row's "normal" column, which is empty where the text must be
    // refused.
    QTEST(normalizedFingerprint(typed), "normal");
    // An empty trust trusts no certificate, not even a null one.
    QVERIFY(!isTrustedCertificate(typed, QSslCertificate()));
}

QTEST_GUILESS_MAIN(TestCertificateTrust)
#include "tst_certificatetrust.moc"
