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

namespace {

// A JSON string as QJsonDocument's compact form writes it: UTF-8, with ",
// \ and the control characters escaped. Text that is not UTF-8 is written
// as its decoding (the replacement character for a wrong byte), as a
// QString made of it would be.
void appendJsonString(QByteArray &out, QByteArrayView utf8)
{
    QByteArray decoded;
    if (!utf8.isValidUtf8()) {
        decoded = QString::fromUtf8(utf8).toUtf8();
        utf8 = decoded;
    }
    static const char hex[] = "0123456789abcdef";
    out += '"';
    qsizetype plain = 0;
    for (qsizetype k = 0; k < utf8.size(); ++k) {
        const auto c = static_cast<unsigned char>(utf8[k]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out += utf8.sliced(plain, k - plain);
        plain = k + 1;
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out += utf8.sliced(plain);
    out += '"';
}

void appendJsonText(QByteArray &out, const QString &text) { appendJsonString(out, QByteArrayView(text.toUtf8())); }

} // namespace

namespace {

// Writes the state in pieces to `sink` through `out`: whenever `out` holds
// more than a piece's worth after a card it goes to the sink and starts
// again. Without a sink the whole state gathers in `out`.
bool produceSyncState(const SyncState &state, QByteArray &out, const ByteSink *sink)
{
    constexpr qsizetype Piece = 256 * 1024;
    auto flush = [&](bool last) {
        if (!sink || (!last && out.size() < Piece))
            return true;
        const bool ok = (*sink)(QByteArrayView(out));
        out.resize(0); // keeps its room for the next piece
        return ok;
    };
    out += "{\"cards\":[";
    bool first = true;
    for (const SyncedCard &c : state.cards) {
        out += first ? "{\"card\":" : ",{\"card\":";
        first = false;
        appendJsonString(out, QByteArrayView(c.card.text()));
        out += ",\"digest\":";
        appendJsonText(out, QString::fromLatin1(c.digest));
        out += ",\"etag\":";
        appendJsonString(out, QByteArrayView(c.etag));
        if (!c.held)
            out += ",\"held\":false";
        out += ",\"href\":";
        appendJsonText(out, c.href);
        out += ",\"uid\":";
        appendJsonText(out, c.uid);
        out += '}';
        if (!flush(false))
            return false;
    }
    out += "],\"format\":";
    appendJsonText(out, FormatName);
    out += ",\"syncToken\":";
    appendJsonText(out, state.syncToken);
    if (!state.trustedCertificates.empty()) {
        out += ",\"trustedCertificates\":[";
        for (std::size_t k = 0; k < state.trustedCertificates.size(); ++k) {
            const TrustedCertificate &t = state.trustedCertificates[k];
            out += k == 0 ? "{\"fingerprint\":" : ",{\"fingerprint\":";
            appendJsonText(out, t.fingerprint);
            out += ",\"port\":" + QByteArray::number(t.port) + ",\"server\":";
            appendJsonText(out, t.server);
            out += '}';
        }
        out += ']';
    }
    out += ",\"url\":";
    appendJsonText(out, state.url);
    out += ",\"user\":";
    appendJsonText(out, state.user);
    out += "}\n";
    return flush(true);
}

} // namespace

// Written by hand, in the very bytes QJsonDocument's compact form gives
// (its keys in order), so that a state of a full book (tens of megabytes of
// cards) is never held as a JSON tree. The file itself is written piece by
// piece (writeSyncState), never held whole beside the cards it is made of.
QByteArray syncStateBytes(const SyncState &state)
{
    qsizetype size = 256 + state.url.size() * 3 + state.user.size() * 3 + state.syncToken.size() * 3;
    for (const SyncedCard &c : state.cards)
        size += 96 + c.card.size() + c.card.size() / 16 + c.href.size() * 3 + c.etag.size() + c.uid.size() * 3
              + c.digest.size();
    QByteArray out;
    out.reserve(size);
    produceSyncState(state, out, nullptr);
    return out;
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
    CardPacker packer;
    for (const QJsonValue v : root.value(QStringLiteral("cards")).toArray()) {
        const QJsonObject o = v.toObject();
        SyncedCard c;
        c.href = o.value(QStringLiteral("href")).toString();
        c.etag = o.value(QStringLiteral("etag")).toString().toUtf8();
        c.uid = o.value(QStringLiteral("uid")).toString();
        c.card = packer.add(o.value(QStringLiteral("card")).toString().toUtf8());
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
    return replaceFileDurably(
        path,
        [&](const ByteSink &sink) {
            QByteArray piece;
            piece.reserve(512 * 1024);
            return produceSyncState(state, piece, &sink);
        },
        &error);
}

} // namespace oskelo
