#include "sync/SyncState.h"

#include "core/DurableWrite.h"
#include "interchange/Digits.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cmath>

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
    // Keys in QJsonDocument's order; the book's digest only once there is one,
    // so that a state without it is the very bytes it always was.
    if (!state.bookDigest.isEmpty()) {
        out += "{\"bookDigest\":";
        appendJsonText(out, QString::fromLatin1(state.bookDigest));
        out += ",\"cards\":[";
    } else {
        out += "{\"cards\":[";
    }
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

namespace {

const QString NotAState = QStringLiteral("it is not a sync state of this program");
constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) { // a lone surrogate too
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Reads a state as a stream, a piece of the file at a time, straight into a
// SyncState: the state of a full book is tens of megabytes of cards, and
// a whole JSON tree of it (or the whole file beside it) would cost several
// times that. Each text is made once, at its own size.
//
// What it accepts is what QJsonDocument accepts, so that every state file
// written so far, and every one a person mended by hand, reads as before:
// its laxer points too (a number like ".5" or "1.", a control character
// unescaped in a string, "\q" read as "q"), the last of a key given twice,
// a byte order mark before the object, objects and arrays nested at most
// 1024 deep. A string that is not UTF-8 makes the file not JSON; a lone
// UTF-16 surrogate of a \u escape stays in a QString as itself and becomes
// "?" in bytes, as QString's own conversions make it.
class StateReader
{
public:
    explicit StateReader(QIODevice &device) : device_(&device), buffer_(BufferSize, Qt::Uninitialized) {}
    explicit StateReader(QByteArrayView bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // False for anything but a sync state (or a device that fails).
    bool read(SyncState &state);
    bool deviceFailed() const { return deviceFailed_; }

private:
    static constexpr qint64 BufferSize = 64 * 1024;
    static constexpr int NestingLimit = 1024;

    // The input
    bool more() { return at_ < end_ || refill(); }
    bool refill();
    bool skipSpace();
    bool expect(char c);

    // JSON
    template<typename Item>
    bool readItems(char close, Item item);
    template<typename Member>
    bool readObject(Member member);
    template<typename Element>
    bool readArray(Element element);
    bool readString(QByteArray &out, bool isValue);
    bool readNumber(int *asInt);
    bool readLiteral(const char *rest);
    bool skipValue();

    // The value at hand as QJsonValue's toString(), toInt() and toBool(true)
    // give it: the field's default for a value of another kind.
    template<typename Text, typename Make>
    bool textValue(Text &field, Make make);
    bool stringValue(QString &field);
    bool utf8Value(QByteArray &field);
    bool latin1Value(QByteArray &field);
    bool intValue(int &field);
    bool boolValue(bool &field, bool missing);
    QString textAsString() const;

    bool readCard(std::vector<SyncedCard> &cards);
    bool readCertificate(SyncState &state);

    QIODevice *device_ = nullptr;
    QByteArray buffer_;
    const char *at_ = nullptr;
    const char *end_ = nullptr;
    bool deviceFailed_ = false;
    int depth_ = 0;
    // The string last read, as UTF-8; a lone surrogate is in it as its
    // three bytes (which UTF-8 proper has not), with loneSurrogate_ set.
    QByteArray text_;
    bool loneSurrogate_ = false;
    QByteArray key_;
    CardPacker packer_; // the cards' texts, most of a state
};

bool StateReader::refill()
{
    if (!device_ || deviceFailed_)
        return false;
    const qint64 got = device_->read(buffer_.data(), BufferSize);
    if (got < 0)
        deviceFailed_ = true;
    if (got <= 0)
        return false;
    at_ = buffer_.constData();
    end_ = at_ + got;
    return true;
}

// Skips JSON's whitespace; false at the end of the input.
bool StateReader::skipSpace()
{
    while (more()) {
        const char c = *at_;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return true;
        ++at_;
    }
    return false;
}

bool StateReader::expect(char c)
{
    if (!skipSpace() || *at_ != c)
        return false;
    ++at_;
    return true;
}

// The items of an object or an array up to `close`, after its opening
// bracket: `item` reads each, which starts at at_.
template<typename Item>
bool StateReader::readItems(char close, Item item)
{
    if (++depth_ > NestingLimit || !skipSpace())
        return false;
    if (*at_ == close) {
        ++at_;
        --depth_;
        return true;
    }
    for (;;) {
        if (!skipSpace() || !item() || !skipSpace())
            return false;
        const char c = *at_++;
        if (c == close)
            break;
        if (c != ',')
            return false;
    }
    --depth_;
    return true;
}

// After the "{": `member` reads the value of key_, which starts at at_.
template<typename Member>
bool StateReader::readObject(Member member)
{
    return readItems('}', [&] { return expect('"') && readString(key_, false) && expect(':') && skipSpace() && member(); });
}

// After the "[": `element` reads each value, which starts at at_.
template<typename Element>
bool StateReader::readArray(Element element)
{
    return readItems(']', element);
}

// After the opening quote, up to and with the closing one. The bytes
// between escapes must be UTF-8 and are taken as they are; the plain runs
// of a text go over in one piece each.
bool StateReader::readString(QByteArray &out, bool isValue)
{
    out.resize(0); // keeps its room for the next
    loneSurrogate_ = false;
    char16_t high = 0; // a \u high surrogate waiting for its low half
    qsizetype plainFrom = 0;
    bool plainWide = false; // a byte beyond ASCII since plainFrom
    bool escapes = false;
    auto endPlain = [&] {
        if (plainWide && !QByteArrayView(out).sliced(plainFrom).isValidUtf8())
            return false;
        plainWide = false;
        return true;
    };
    auto flushHigh = [&] {
        if (high) {
            appendUtf8(out, high);
            loneSurrogate_ = true;
            high = 0;
        }
    };
    for (;;) {
        if (!more())
            return false;
        const char *run = at_;
        unsigned char bits = 0;
        while (at_ < end_ && *at_ != '"' && *at_ != '\\')
            bits |= static_cast<unsigned char>(*at_++);
        if (at_ != run) {
            if (high) {
                flushHigh();
                plainFrom = out.size();
            }
            out.append(run, at_ - run);
            plainWide = plainWide || (bits & 0x80);
        }
        if (at_ == end_)
            continue;
        const bool quote = *at_++ == '"';
        if (!endPlain())
            return false;
        if (quote) {
            flushHigh();
            // QJsonDocument keeps a string without escapes as UTF-8 and
            // gives its value through QString::fromUtf8, which drops a byte
            // order mark at its start (a key is matched as it is).
            if (isValue && !escapes && out.startsWith(ByteOrderMark))
                out.remove(0, ByteOrderMark.size());
            return true;
        }
        escapes = true;
        if (!more())
            return false;
        const auto escaped = static_cast<unsigned char>(*at_++);
        if (escaped == 'u') {
            char32_t unit = 0;
            for (int k = 0; k < 4; ++k) {
                if (!more())
                    return false;
                const int h = hexValue(*at_++);
                if (h < 0)
                    return false;
                unit = unit << 4 | char32_t(h);
            }
            if (high && unit >= 0xDC00 && unit <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
            } else {
                flushHigh();
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    high = char16_t(unit);
                } else {
                    loneSurrogate_ = loneSurrogate_ || (unit >= 0xDC00 && unit <= 0xDFFF);
                    appendUtf8(out, unit);
                }
            }
        } else {
            flushHigh();
            switch (escaped) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: appendUtf8(out, escaped); // '"', '\\', '/', and any other as itself
            }
        }
        plainFrom = out.size();
    }
}

// A number as QJsonDocument scans and converts it; `asInt` gets it as
// QJsonValue::toInt() would (0 when it is not a whole number an int holds).
bool StateReader::readNumber(int *asInt)
{
    QByteArray number;
    auto digits = [&] {
        bool zeros = true;
        while (more() && *at_ >= '0' && *at_ <= '9') {
            zeros = zeros && *at_ == '0';
            number += *at_++;
        }
        return zeros;
    };
    bool isInt = true;
    if (more() && *at_ == '-')
        number += *at_++;
    if (more() && *at_ == '0')
        number += *at_++;
    else
        digits();
    if (more() && *at_ == '.') {
        number += *at_++;
        isInt = digits();
    }
    if (more() && (*at_ == 'e' || *at_ == 'E')) {
        isInt = false;
        number += *at_++;
        if (more() && (*at_ == '-' || *at_ == '+'))
            number += *at_++;
        digits();
    }
    if (!more())
        return false;
    bool ok = false;
    if (isInt) {
        const qlonglong n = number.toLongLong(&ok);
        if (ok) {
            if (asInt)
                *asInt = n >= INT_MIN && n <= INT_MAX ? int(n) : 0;
            return true;
        }
    }
    const double d = number.toDouble(&ok);
    if (!ok)
        return false;
    if (asInt)
        *asInt = std::trunc(d) == d && d >= INT_MIN && d <= INT_MAX ? int(d) : 0;
    return true;
}

// After the literal's first letter.
bool StateReader::readLiteral(const char *rest)
{
    for (; *rest; ++rest) {
        if (!more() || *at_++ != *rest)
            return false;
    }
    return true;
}

bool StateReader::skipValue()
{
    switch (*at_) {
    case '"': ++at_; return readString(text_, true);
    case '{': ++at_; return readObject([this] { return skipValue(); });
    case '[': ++at_; return readArray([this] { return skipValue(); });
    case 't': ++at_; return readLiteral("rue");
    case 'f': ++at_; return readLiteral("alse");
    case 'n': ++at_; return readLiteral("ull");
    default: return readNumber(nullptr);
    }
}

QString StateReader::textAsString() const
{
    QString s;
    if (!loneSurrogate_ && !text_.startsWith(ByteOrderMark)) {
        s = QString::fromUtf8(text_);
    } else {
        // UTF-8 but for the surrogates, each as if it were a character (and
        // a byte order mark at the start kept, which fromUtf8 would drop).
        s.reserve(text_.size());
        const auto *p = reinterpret_cast<const unsigned char *>(text_.constData());
        const auto *end = p + text_.size();
        while (p < end) {
            char32_t c = *p++;
            int follow = 0;
            if (c >= 0xF0) {
                c &= 0x07;
                follow = 3;
            } else if (c >= 0xE0) {
                c &= 0x0F;
                follow = 2;
            } else if (c >= 0xC0) {
                c &= 0x1F;
                follow = 1;
            }
            for (; follow > 0 && p < end; --follow)
                c = c << 6 | (*p++ & 0x3F);
            if (QChar::requiresSurrogates(c)) {
                s += QChar(QChar::highSurrogate(c));
                s += QChar(QChar::lowSurrogate(c));
            } else {
                s += QChar(char16_t(c));
            }
        }
    }
    if (s.capacity() > s.size())
        s.squeeze();
    return s;
}

// A string value into `field`, made by `make` of the text read; any other
// value is skipped, leaving `field` empty (as QJsonValue's toString() has it).
template<typename Text, typename Make>
bool StateReader::textValue(Text &field, Make make)
{
    field = Text();
    if (*at_ != '"')
        return skipValue();
    ++at_;
    if (!readString(text_, true))
        return false;
    field = make();
    return true;
}

bool StateReader::stringValue(QString &field)
{
    return textValue(field, [this] { return textAsString(); });
}

bool StateReader::utf8Value(QByteArray &field)
{
    return textValue(field, [this] {
        return loneSurrogate_ ? textAsString().toUtf8() : QByteArray(text_.constData(), text_.size());
    });
}

bool StateReader::latin1Value(QByteArray &field)
{
    return textValue(field, [this] {
        const bool ascii = !loneSurrogate_ && std::all_of(text_.cbegin(), text_.cend(), [](char c) { return (c & 0x80) == 0; });
        return ascii ? QByteArray(text_.constData(), text_.size()) : textAsString().toLatin1();
    });
}

bool StateReader::intValue(int &field)
{
    field = 0;
    switch (*at_) {
    case '"': case '{': case '[': case 't': case 'f': case 'n': return skipValue();
    default: return readNumber(&field);
    }
}

bool StateReader::boolValue(bool &field, bool missing)
{
    field = missing;
    if (*at_ == 't' || *at_ == 'f')
        field = *at_ == 't';
    return skipValue();
}

bool StateReader::readCard(std::vector<SyncedCard> &cards)
{
    if (*at_ != '{')
        return skipValue(); // no href: dropped
    ++at_;
    SyncedCard c;
    const bool ok = readObject([&] {
        if (key_ == "href")
            return stringValue(c.href);
        if (key_ == "etag")
            return utf8Value(c.etag);
        if (key_ == "uid")
            return stringValue(c.uid);
        if (key_ == "card") {
            QByteArray text;
            if (!utf8Value(text))
                return false;
            c.card = packer_.add(text);
            return true;
        }
        if (key_ == "digest")
            return latin1Value(c.digest);
        if (key_ == "held")
            return boolValue(c.held, true);
        return skipValue();
    });
    if (ok && !c.href.isEmpty())
        cards.push_back(std::move(c));
    return ok;
}

bool StateReader::readCertificate(SyncState &state)
{
    if (*at_ != '{')
        return skipValue();
    ++at_;
    QString server, fingerprint;
    int port = 0;
    const bool ok = readObject([&] {
        if (key_ == "server")
            return stringValue(server);
        if (key_ == "port")
            return intValue(port);
        if (key_ == "fingerprint")
            return stringValue(fingerprint);
        return skipValue();
    });
    const TrustedCertificate t{server, port, normalizedFingerprint(fingerprint)};
    if (ok && !t.server.isEmpty() && !t.fingerprint.isEmpty())
        trustCertificate(state, t);
    return ok;
}

bool StateReader::read(SyncState &state)
{
    SyncState s;
    bool format = false;
    if (more() && static_cast<unsigned char>(*at_) == 0xEF) {
        ++at_;
        if (!readLiteral("\xBB\xBF"))
            return false;
    }
    if (!expect('{'))
        return false;
    const bool ok = readObject([&] {
        if (key_ == "cards") {
            s.cards.clear();
            if (*at_ != '[')
                return skipValue();
            ++at_;
            return readArray([&] { return readCard(s.cards); });
        }
        if (key_ == "trustedCertificates") {
            s.trustedCertificates.clear();
            if (*at_ != '[')
                return skipValue();
            ++at_;
            return readArray([&] { return readCertificate(s); });
        }
        if (key_ == "format") {
            QString name;
            const bool read = stringValue(name);
            format = name == FormatName;
            return read;
        }
        if (key_ == "bookDigest")
            return latin1Value(s.bookDigest);
        if (key_ == "url")
            return stringValue(s.url);
        if (key_ == "user")
            return stringValue(s.user);
        if (key_ == "syncToken")
            return stringValue(s.syncToken);
        return skipValue();
    });
    if (!ok || skipSpace() || deviceFailed_ || !format)
        return false;
    state = std::move(s);
    return true;
}

} // namespace

bool parseSyncState(const QByteArray &bytes, SyncState &state, QString &error)
{
    StateReader reader{QByteArrayView(bytes)};
    if (!reader.read(state)) {
        error = NotAState;
        return false;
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

bool readSyncState(QIODevice &device, SyncState &state, QString &error)
{
    StateReader reader(device);
    if (!reader.read(state)) {
        error = reader.deviceFailed() ? device.errorString() : NotAState;
        return false;
    }
    return true;
}

bool readSyncState(const QString &path, SyncState &state, QString &error)
{
    QFile file(path);
    if (!file.exists()) {
        state = SyncState{};
        return true;
    }
    // Unbuffered: the reader has a buffer of its own.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    return readSyncState(file, state, error);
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
