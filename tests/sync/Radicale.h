#pragma once
// A real CardDAV server for the sync tests: Radicale, started on a free
// loopback port with one htpasswd user and an empty address book
// (/ann/book/), and the second client that changes it between our syncs as
// a phone would, over plain HTTP.

#include "core/ContactRecord.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace oskelo::testing {

inline const QString RadicaleUser = QStringLiteral("ann");
inline const QString RadicalePassword = QStringLiteral("s3cret-pw");

struct Answer
{
    int status = 0;
    QByteArray body;
};

// The second client: what a phone would send.
class Phone
{
public:
    explicit Phone(QString base) : base_(std::move(base)) {}
    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                const QList<std::pair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(QUrl(base_ + path));
        request.setRawHeader("Authorization", "Basic " + (RadicaleUser + u':' + RadicalePassword).toUtf8().toBase64());
        for (const auto &[k, v] : headers)
            request.setRawHeader(k, v);
        QNetworkReply *reply = manager_.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        delete reply;
        return a;
    }
    int put(const QString &name, const QByteArray &card)
    {
        return send("PUT", QStringLiteral("/ann/book/") + name, card, {{"Content-Type", "text/vcard"}}).status;
    }
    QByteArray get(const QString &name) { return send("GET", QStringLiteral("/ann/book/") + name).body; }
    int remove(const QString &name) { return send("DELETE", QStringLiteral("/ann/book/") + name).status; }
    // The cards of the address book, by file name.
    QMap<QString, QByteArray> cards()
    {
        const Answer a = send("PROPFIND", QStringLiteral("/ann/book/"),
                              "<propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>", {{"Depth", "1"}});
        QMap<QString, QByteArray> out;
        static const QRegularExpression href(QStringLiteral("<[A-Za-z0-9]*:?href>([^<]*\\.vcf)</"));
        for (auto it = href.globalMatch(QString::fromUtf8(a.body)); it.hasNext();) {
            const QString h = it.next().captured(1);
            const QString name = h.mid(h.lastIndexOf(u'/') + 1);
            out.insert(name, get(name));
        }
        return out;
    }

private:
    QString base_;
    QNetworkAccessManager manager_;
};

// A card as a phone writes it: vCard 3.0, a cell number, and `extra`.
inline QByteArray phoneCard(const QString &uid, const QString &name, const QString &phone, const QByteArray &extra = {})
{
    const qsizetype blank = name.lastIndexOf(u' ');
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nFN:" + name.toUtf8() + "\r\nN:"
         + name.mid(blank + 1).toUtf8() + ';' + name.left(std::max<qsizetype>(blank, 0)).toUtf8()
         + ";;;\r\nTEL;TYPE=CELL:" + phone.toUtf8() + "\r\n" + extra + "END:VCARD\r\n";
}

inline ContactRecord contact(const QString &name, const QString &phone)
{
    ContactRecord c;
    c.setName(name);
    c.setPhone(phone);
    return c;
}

inline bool radicaleInstalled()
{
    return QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/radicale/__init__.py"));
}

// The folder of the address book /ann/book/ in the storage of a Radicale
// with its files under `root`: cards written there as NAME.vcf before
// start() are its members, as though each had been PUT (Radicale 3 keeps a
// collection as a folder of vCard files and its properties as
// .Radicale.props, and makes its caches on first use).
inline QString radicaleBookFolder(const QString &root)
{
    return root + QStringLiteral("/store/collection-root/ann/book");
}

// Radicale with its files under `root`; stopped when destroyed. With a
// certificate and its key it serves https; started again, it keeps its port.
class Radicale
{
public:
    ~Radicale() { stop(); }
    bool start(const QString &root, const QString &certificate = {}, const QString &key = {})
    {
        tls_ = !certificate.isEmpty();
        QDir().mkpath(radicaleBookFolder(root));
        if (!writeFile(radicaleBookFolder(root) + QStringLiteral("/.Radicale.props"),
                       R"({"tag": "VADDRESSBOOK", "D:displayname": "Book"})")
            || !writeFile(root + QStringLiteral("/users"), (RadicaleUser + u':' + RadicalePassword + u'\n').toUtf8())
            || !writeFile(root + QStringLiteral("/password"), RadicalePassword.toUtf8() + '\n'))
            return false;
        passwordFile = root + QStringLiteral("/password");
        if (port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            port = probe.serverPort();
        }
        const QString ssl = tls_ ? QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n").arg(certificate, key)
                                 : QString();
        const QString config = root + QStringLiteral("/config");
        if (!writeFile(config, QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n%3[auth]\ntype = htpasswd\n"
                                              "htpasswd_filename = %2/users\nhtpasswd_encryption = plain\n"
                                              "[storage]\nfilesystem_folder = %2/store\n[rights]\ntype = owner_only\n"
                                              "[logging]\nlevel = warning\n")
                                   .arg(port)
                                   .arg(root, ssl)
                                   .toUtf8()))
            return false;
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"), config});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        for (int i = 0; i < 200; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(100))
                return true;
            if (process_.state() != QProcess::Running)
                return false;
            QTest::qWait(50);
        }
        return false;
    }
    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    // Over https by the name the test certificates are issued for.
    QString url() const
    {
        return tls_ ? QStringLiteral("https://localhost:%1/").arg(port) : QStringLiteral("http://127.0.0.1:%1/").arg(port);
    }

    quint16 port = 0;
    QString passwordFile;

private:
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    QProcess process_;
    bool tls_ = false;
};

} // namespace oskelo::testing
