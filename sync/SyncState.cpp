#include "sync/SyncState.h"

#include "core/DurableWrite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace oskelo {

namespace {
const QString FormatName = QStringLiteral("oskelo-sync-state 1");
}

QString syncStatePath(const QString &bookPath) { return bookPath + QStringLiteral(".sync"); }

QByteArray contactDigest(const ContactRecord &contact)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Field f : AllFields) {
        const QStringView v = contact.view(f);
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(v.utf16()), v.size() * 2));
        hash.addData(QByteArrayView("\0\0", 2)); // a field end no text holds
    }
    return hash.result().toHex();
}

QByteArray syncStateBytes(const SyncState &state)
{
    QJsonArray cards;
    for (const SyncedCard &c : state.cards) {
        QJsonObject o{{QStringLiteral("href"), c.href},
                      {QStringLiteral("etag"), QString::fromUtf8(c.etag)},
                      {QStringLiteral("uid"), c.uid},
                      {QStringLiteral("card"), QString::fromUtf8(c.card)},
                      {QStringLiteral("digest"), QString::fromLatin1(c.digest)}};
        if (!c.held)
            o.insert(QStringLiteral("held"), false);
        cards.append(o);
    }
    QJsonObject root{{QStringLiteral("format"), FormatName},
                     {QStringLiteral("url"), state.url},
                     {QStringLiteral("user"), state.user},
                     {QStringLiteral("syncToken"), state.syncToken},
                     {QStringLiteral("cards"), cards}};
    if (!state.trustedCertificates.empty()) {
        QJsonArray trusted;
        for (const TrustedCertificate &t : state.trustedCertificates)
            trusted.append(QJsonObject{{QStringLiteral("server"), t.server},
                                       {QStringLiteral("port"), t.port},
                                       {QStringLiteral("fingerprint"), t.fingerprint}});
        root.insert(QStringLiteral("trustedCertificates"), trusted);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n';
}

bool parseSyncState(const QByteArray &bytes, SyncState &state, QString &error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    const QJsonObject root = doc.object();
    if (parse.error != QJsonParseError::NoError || root.value(QStringLiteral("format")).toString() != FormatName) {
        error = QStringLiteral("it is not a sync state of this program");
        return false;
    }
    state = SyncState{};
    state.url = root.value(QStringLiteral("url")).toString();
    state.user = root.value(QStringLiteral("user")).toString();
    state.syncToken = root.value(QStringLiteral("syncToken")).toString();
    for (const QJsonValue v : root.value(QStringLiteral("trustedCertificates")).toArray()) {
        const QJsonObject o = v.toObject();
        TrustedCertificate t{o.value(QStringLiteral("server")).toString(), o.value(QStringLiteral("port")).toInt(),
                             normalizedFingerprint(o.value(QStringLiteral("fingerprint")).toString())};
        if (!t.server.isEmpty() && !t.fingerprint.isEmpty())
            trustCertificate(state, t);
    }
    for (const QJsonValue v : root.value(QStringLiteral("cards")).toArray()) {
        const QJsonObject o = v.toObject();
        SyncedCard c;
        c.href = o.value(QStringLiteral("href")).toString();
        c.etag = o.value(QStringLiteral("etag")).toString().toUtf8();
        c.uid = o.value(QStringLiteral("uid")).toString();
        c.card = o.value(QStringLiteral("card")).toString().toUtf8();
        c.digest = o.value(QStringLiteral("digest")).toString().toLatin1();
        c.held = o.value(QStringLiteral("held")).toBool(true);
        if (!c.href.isEmpty())
            state.cards.push_back(std::move(c));
    }
    return true;
}

bool trustCertificate(SyncState &state, const TrustedCertificate &certificate)
{
    for (TrustedCertificate &t : state.trustedCertificates) {
        if (t.server.compare(certificate.server, Qt::CaseInsensitive) == 0 && t.port == certificate.port) {
            if (t.fingerprint == certificate.fingerprint)
                return false;
            t.fingerprint = certificate.fingerprint;
            return true;
        }
    }
    state.trustedCertificates.push_back(certificate);
    return true;
}

bool readSyncState(const QString &path, SyncState &state, QString &error)
{
    QFile file(path);
    if (!file.exists()) {
        state = SyncState{};
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return parseSyncState(file.readAll(), state, error);
}

bool writeSyncState(const QString &path, const SyncState &state, QString &error)
{
    return replaceFileDurably(path, syncStateBytes(state), &error);
}

} // namespace oskelo
