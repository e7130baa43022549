#include "VCard.h"

#include "Cp1252.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>

#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace oskelo {
namespace {

// ---------------------------------------------------------------- writing

// The bytes being written, straight into the result's buffer: a book's
// half a million short lines would otherwise spend their time in the
// allocator.
class Sink
{
public:
    Sink(QByteArray &out, qsizetype expected) : out_(out)
    {
        out_.resize(std::max<qsizetype>(expected, 256));
        base_ = out_.data();
    }
    // Gives the buffer its final size.
    void finish() { out_.truncate(length_); }

    qsizetype size() const { return length_; }
    const char *data() const { return base_; }
    void setSize(qsizetype n) { length_ = n; }

    char *room(qsizetype n)
    {
        if (length_ + n > out_.size()) {
            out_.resize(std::max(out_.size() * 2, length_ + n));
            base_ = out_.data();
        }
        return base_ + length_;
    }
    void put(char c)
    {
        *room(1) = c;
        ++length_;
    }
    void put(QByteArrayView bytes)
    {
        std::memcpy(room(bytes.size()), bytes.data(), std::size_t(bytes.size()));
        length_ += bytes.size();
    }
    void putUtf8(QStringView text)
    {
        char *dst = room(3 * text.size());
        const char16_t *s = text.utf16();
        const qsizetype n = text.size();
        qsizetype at = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i];
            if (c < 0x80) {
                dst[at++] = char(c);
            } else if (c < 0x800) {
                dst[at++] = char(0xC0 | (c >> 6));
                dst[at++] = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
                const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
                dst[at++] = char(0xF0 | (u >> 18));
                dst[at++] = char(0x80 | ((u >> 12) & 0x3F));
                dst[at++] = char(0x80 | ((u >> 6) & 0x3F));
                dst[at++] = char(0x80 | (u & 0x3F));
            } else {
                const char16_t w = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
                dst[at++] = char(0xE0 | (w >> 12));
                dst[at++] = char(0x80 | ((w >> 6) & 0x3F));
                dst[at++] = char(0x80 | (w & 0x3F));
            }
        }
        length_ += at;
    }

private:
    QByteArray &out_;
    char *base_ = nullptr;
    qsizetype length_ = 0;
};

// A character that no vCard content line can carry: the controls but TAB,
// and DEL. (A CR LF pair is carried, as the escape \n.)
inline bool isUncarried(char16_t c)
{
    return (c < 0x20 && c != u'\t') || c == 0x7F;
}

// Appends `text` escaped as a text value: backslash, comma and semicolon get
// a backslash, a CR LF pair becomes \n. In the readable form (`exact` false)
// a character no line can carry is left out, a lone CR or LF becoming \n;
// in the exact form it is kept as it is. Returns whether the readable form
// holds the whole text.
bool appendText(QStringView text, Sink &out, bool exact)
{
    bool whole = true;
    const qsizetype n = text.size();
    const char16_t *s = text.utf16();
    // Escapes take two bytes for one or two characters, UTF-8 at most three
    // for one: three bytes a character always suffice.
    char *const dst = out.room(3 * n);
    qsizetype at = 0;
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Most text is plain ASCII without anything to escape: eight
        // characters at a time are checked and narrowed in one go.
        if (n - i >= 8) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(c, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
            odd = _mm_andnot_si128(odd, _mm_set1_epi16(-1)); // above ASCII
            odd = _mm_or_si128(odd, _mm_cmplt_epi16(c, _mm_set1_epi16(0x20)));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi16(c, _mm_set1_epi16(0x7F)));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi16(c, _mm_set1_epi16(',')));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi16(c, _mm_set1_epi16(';')));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi16(c, _mm_set1_epi16('\\')));
            if (_mm_movemask_epi8(odd) == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + at), _mm_packus_epi16(c, c));
                at += 8;
                i += 8;
                continue;
            }
        }
#endif
        const char16_t c = s[i++];
        if (c >= 0x80) {
            if (c < 0x800) {
                dst[at++] = char(0xC0 | (c >> 6));
                dst[at++] = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c < 0xDC00 && i < n && s[i] >= 0xDC00 && s[i] < 0xE000) {
                const char32_t u = QChar::surrogateToUcs4(c, s[i++]);
                dst[at++] = char(0xF0 | (u >> 18));
                dst[at++] = char(0x80 | ((u >> 12) & 0x3F));
                dst[at++] = char(0x80 | ((u >> 6) & 0x3F));
                dst[at++] = char(0x80 | (u & 0x3F));
            } else {
                const char16_t w = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
                dst[at++] = char(0xE0 | (w >> 12));
                dst[at++] = char(0x80 | ((w >> 6) & 0x3F));
                dst[at++] = char(0x80 | (w & 0x3F));
            }
        } else if (c == u'\\' || c == u',' || c == u';') {
            dst[at++] = '\\';
            dst[at++] = char(c);
        } else if (c == u'\r' && i < n && s[i] == u'\n') {
            dst[at++] = '\\';
            dst[at++] = 'n';
            ++i;
        } else if (!isUncarried(c)) {
            dst[at++] = char(c);
        } else {
            whole = false;
            if (exact) {
                dst[at++] = char(c);
            } else if (c == u'\r' || c == u'\n') {
                dst[at++] = '\\';
                dst[at++] = 'n';
            }
        }
    }
    out.setSize(out.size() + at);
    return whole;
}

// Appends the components joined by semicolons, each escaped as text.
bool appendComponents(std::span<const QStringView> components, Sink &out, bool exact)
{
    bool whole = true;
    for (std::size_t k = 0; k < components.size(); ++k) {
        if (k)
            out.put(';');
        whole &= appendText(components[k], out, exact);
    }
    return whole;
}

inline bool isUnreserved(unsigned char b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
           || b == '_' || b == '~' || b == '/';
}

// A path as a file URI: "file://" and the path when it is absolute, "file:"
// and the text itself otherwise (a relative or a Windows path), so that any
// text comes back as it was. Every byte of its UTF-8 but the unreserved ones
// and "/" is percent-encoded.
void appendFileUri(QStringView path, Sink &out)
{
    out.put(path.startsWith(u'/') ? QByteArrayView("file://") : QByteArrayView("file:"));
    static constexpr char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < path.size();) {
        // One character at a time as UTF-8, then each byte as it goes.
        char bytes[4];
        qsizetype n = 0;
        const char16_t c = path[i].unicode();
        if (c < 0x80) {
            bytes[n++] = char(c);
        } else if (c < 0x800) {
            bytes[n++] = char(0xC0 | (c >> 6));
            bytes[n++] = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, path[i + 1].unicode());
            ++i;
            bytes[n++] = char(0xF0 | (u >> 18));
            bytes[n++] = char(0x80 | ((u >> 12) & 0x3F));
            bytes[n++] = char(0x80 | ((u >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (u & 0x3F));
        } else {
            const char16_t w = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
            bytes[n++] = char(0xE0 | (w >> 12));
            bytes[n++] = char(0x80 | ((w >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (w & 0x3F));
        }
        ++i;
        for (qsizetype k = 0; k < n; ++k) {
            const auto b = static_cast<unsigned char>(bytes[k]);
            if (isUnreserved(b)) {
                out.put(char(b));
            } else {
                char *dst = out.room(3);
                dst[0] = '%';
                dst[1] = hex[b >> 4];
                dst[2] = hex[b & 0xF];
                out.setSize(out.size() + 3);
            }
        }
    }
}

// Reads a number of one or two digits without a leading zero at `i`.
bool shortNumber(QStringView t, qsizetype &i, int &value)
{
    if (i >= t.size() || t[i] < u'1' || t[i] > u'9')
        return false;
    value = t[i++].unicode() - u'0';
    if (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
        value = value * 10 + (t[i++].unicode() - u'0');
    return true;
}

// Reads exactly `digits` digits at `i`.
bool fixedNumber(QStringView t, qsizetype &i, int digits, int &value)
{
    if (t.size() - i < digits)
        return false;
    value = 0;
    for (int k = 0; k < digits; ++k, ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return false;
        value = value * 10 + (t[i].unicode() - u'0');
    }
    return true;
}

struct UsDate
{
    int month = 0, day = 0, year = 0; // year 0: none given
};

// "m/d/yyyy" or "m/d", without leading zeros, naming a real day: the forms
// that a BDAY date reads back as.
std::optional<UsDate> parseUsDate(QStringView t)
{
    UsDate d;
    qsizetype i = 0;
    if (!shortNumber(t, i, d.month) || i >= t.size() || t[i++] != u'/' || !shortNumber(t, i, d.day))
        return std::nullopt;
    if (i < t.size()) {
        if (t[i++] != u'/' || !fixedNumber(t, i, 4, d.year) || i != t.size() || d.year == 0)
            return std::nullopt;
    }
    if (!QDate::isValid(d.year ? d.year : 2000, d.month, d.day))
        return std::nullopt;
    return d;
}

// The year a two-digit stamp year stands for: 1930 to 2029, the window the
// original desktop used.
int fullYear(int yy)
{
    return yy < 30 ? 2000 + yy : 1900 + yy;
}

struct Stamp
{
    int year, month, day, hour, minute; // hour 0-23
};

// The program's own stamp, "m/d/yy hh:mm AM/PM", and only that exact form.
std::optional<Stamp> parseStamp(QStringView t)
{
    Stamp s{};
    int yy = 0, hh = 0;
    qsizetype i = 0;
    if (!shortNumber(t, i, s.month) || i >= t.size() || t[i++] != u'/' || !shortNumber(t, i, s.day)
        || i >= t.size() || t[i++] != u'/' || !fixedNumber(t, i, 2, yy) || i >= t.size() || t[i++] != u' '
        || !fixedNumber(t, i, 2, hh) || i >= t.size() || t[i++] != u':' || !fixedNumber(t, i, 2, s.minute)
        || t.size() - i != 3 || t[i] != u' ')
        return std::nullopt;
    const QStringView half = t.sliced(i + 1);
    if (hh < 1 || hh > 12 || s.minute > 59 || (half != u"AM" && half != u"PM"))
        return std::nullopt;
    s.year = fullYear(yy);
    if (!QDate::isValid(s.year, s.month, s.day))
        return std::nullopt;
    s.hour = hh % 12 + (half == u"PM" ? 12 : 0);
    return s;
}


void appendDigits(Sink &out, int value, int digits)
{
    char *dst = out.room(digits);
    for (int k = digits - 1; k >= 0; --k) {
        dst[k] = char('0' + value % 10);
        value /= 10;
    }
    out.setSize(out.size() + digits);
}

class CardWriter
{
public:
    CardWriter(QByteArray &out, qsizetype expected) : out_(out, expected) {}
    void finish() { out_.finish(); }

    void write(const ContactRecord &r)
    {
        out_.put("BEGIN:VCARD\r\nVERSION:4.0\r\n");
        const QStringView name = r.view(Field::Name);
        text("FN", name);
        const QStringView trimmed = name.trimmed();
        if (!trimmed.isEmpty()) {
            // N is family;given;additional;prefixes;suffixes.
            const qsizetype blank = trimmed.lastIndexOf(u' ');
            const QStringView family = blank < 0 ? trimmed : trimmed.sliced(blank + 1);
            const QStringView given = blank < 0 ? QStringView() : trimmed.first(blank).trimmed();
            const QStringView n[] = {family, given, {}, {}, {}};
            components("N", n);
        }
        optionalText("TEL;VALUE=text", r.view(Field::Phone));
        optionalText("EMAIL", r.view(Field::Email));
        const QStringView adr[] = {{},
                                   {},
                                   r.view(Field::Address),
                                   r.view(Field::City),
                                   r.view(Field::State),
                                   r.view(Field::Zip),
                                   r.view(Field::Country)};
        if (!adr[2].isEmpty() || !adr[3].isEmpty() || !adr[4].isEmpty() || !adr[5].isEmpty() || !adr[6].isEmpty())
            components("ADR", adr);
        birthday(r.view(Field::BirthDate));
        optionalText("BIRTHPLACE", r.view(Field::BirthPlace));
        optionalText("ROLE", r.view(Field::Occupation));
        optionalText("NOTE", r.view(Field::Remarks));
        optionalUri("PHOTO", r.view(Field::PicturePath));
        optionalUri("SOUND", r.view(Field::SoundPath));
        lastModified(r.view(Field::LastModified));
        out_.put("END:VCARD\r\n");
    }

private:
    void optionalText(QByteArrayView nameAndParams, QStringView value)
    {
        if (!value.isEmpty())
            text(nameAndParams, value);
    }

    void text(QByteArrayView nameAndParams, QStringView value) { components(nameAndParams, {&value, 1}); }

    void components(QByteArrayView nameAndParams, std::span<const QStringView> values)
    {
        const qsizetype start = out_.size();
        out_.put(nameAndParams);
        out_.put(':');
        if (!appendComponents(values, out_, false)) {
            QByteArray exact;
            Sink exactSink(exact, 64);
            appendComponents(values, exactSink, true);
            exactSink.finish();
            out_.setSize(start);
            out_.put(nameAndParams);
            out_.put(";X-OSKELO-EXACT=");
            out_.put(exact.toBase64());
            out_.put(':');
            appendComponents(values, out_, false);
        }
        endLine(start);
    }

    void optionalUri(QByteArrayView name, QStringView path)
    {
        if (path.isEmpty())
            return;
        const qsizetype start = out_.size();
        out_.put(name);
        out_.put(':');
        appendFileUri(path, out_);
        endLine(start);
    }

    void birthday(QStringView text)
    {
        if (text.isEmpty())
            return;
        const auto date = parseUsDate(text);
        if (!date) {
            this->text("BDAY;VALUE=text", text);
            return;
        }
        out_.put("BDAY:");
        if (date->year)
            appendDigits(out_, date->year, 4);
        else
            out_.put("--");
        appendDigits(out_, date->month, 2);
        appendDigits(out_, date->day, 2);
        out_.put("\r\n");
    }

    void lastModified(QStringView text)
    {
        if (text.isEmpty())
            return;
        const auto stamp = parseStamp(text);
        if (!stamp) {
            // REV holds a timestamp only; any other text keeps its own property.
            this->text("X-OSKELO-LAST-MODIFIED", text);
            return;
        }
        // Floating local time, as the stamp itself: no zone to guess, and a
        // wall-clock time that a change of daylight saving cannot shift.
        out_.put("REV:");
        appendDigits(out_, stamp->year, 4);
        appendDigits(out_, stamp->month, 2);
        appendDigits(out_, stamp->day, 2);
        out_.put('T');
        appendDigits(out_, stamp->hour, 2);
        appendDigits(out_, stamp->minute, 2);
        out_.put("00\r\n");
    }

    // Ends the line begun at `start` with CR LF, folding it first so that no
    // line passes 75 octets: each continuation starts with a blank, and a
    // cut never falls inside the bytes of one character.
    void endLine(qsizetype start)
    {
        if (out_.size() - start <= 75) {
            out_.put("\r\n");
            return;
        }
        fold_.assign(out_.data() + start, std::size_t(out_.size() - start));
        out_.setSize(start);
        const char *p = fold_.data();
        qsizetype left = qsizetype(fold_.size());
        qsizetype limit = 75;
        while (left > limit) {
            qsizetype cut = limit;
            while (cut > 0 && (static_cast<unsigned char>(p[cut]) & 0xC0) == 0x80)
                --cut;
            out_.put(QByteArrayView(p, cut));
            out_.put("\r\n ");
            p += cut;
            left -= cut;
            limit = 74;
        }
        out_.put(QByteArrayView(p, left));
        out_.put("\r\n");
    }

    Sink out_;
    std::string fold_;
};

// ---------------------------------------------------------------- reading

// `b` is given in upper case.
bool equalsNoCase(QByteArrayView a, const char *b)
{
    const auto n = qsizetype(std::strlen(b));
    if (a.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != b[i])
            return false;
    }
    return true;
}

bool startsWithNoCase(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QByteArrayView unquoted(QByteArrayView v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.sliced(1, v.size() - 2);
    return v;
}

struct Param
{
    QByteArrayView name;  // empty for a bare 2.1 parameter ("TEL;CELL:")
    QByteArrayView value; // raw, with any quotes and commas
};

struct ContentLine
{
    QByteArrayView name; // without its group ("item1.EMAIL" gives EMAIL)
    std::vector<Param> params;
    QByteArrayView value;
};

// Splits one unfolded line into its name, parameters and value.
bool parseContentLine(QByteArrayView l, ContentLine &out)
{
    const qsizetype n = l.size();
    qsizetype i = 0;
    qsizetype nameStart = 0;
    while (i < n && l[i] != ':' && l[i] != ';') {
        if (l[i] == '.')
            nameStart = i + 1;
        ++i;
    }
    if (i == n)
        return false;
    out.name = l.sliced(nameStart, i - nameStart);
    out.params.clear();
    while (i < n && l[i] == ';') {
        const qsizetype start = ++i;
        while (i < n && l[i] != '=' && l[i] != ';' && l[i] != ':')
            ++i;
        Param p;
        if (i < n && l[i] == '=') {
            p.name = l.sliced(start, i - start);
            const qsizetype valueStart = ++i;
            while (i < n && l[i] != ';' && l[i] != ':') {
                if (l[i] == '"') {
                    const auto *q = static_cast<const char *>(std::memchr(l.data() + i + 1, '"', std::size_t(n - i - 1)));
                    if (!q)
                        return false;
                    i = q - l.data();
                }
                ++i;
            }
            p.value = l.sliced(valueStart, i - valueStart);
        } else {
            p.value = l.sliced(start, i - start);
        }
        out.params.push_back(p);
    }
    if (i >= n || l[i] != ':')
        return false;
    out.value = l.sliced(i + 1);
    return true;
}

bool isEncodingName(QByteArrayView v)
{
    return equalsNoCase(v, "QUOTED-PRINTABLE") || equalsNoCase(v, "BASE64") || equalsNoCase(v, "B")
           || equalsNoCase(v, "8BIT") || equalsNoCase(v, "7BIT");
}

// The value of parameter `name`; a bare 2.1 parameter counts as a TYPE, or
// as the ENCODING when it names one.
std::optional<QByteArrayView> param(const ContentLine &line, const char *name)
{
    const bool wantType = std::strcmp(name, "TYPE") == 0;
    const bool wantEncoding = std::strcmp(name, "ENCODING") == 0;
    for (const Param &p : line.params) {
        if (p.name.isEmpty()) {
            if ((wantEncoding && isEncodingName(p.value)) || (wantType && !isEncodingName(p.value)))
                return p.value;
        } else if (equalsNoCase(p.name, name)) {
            return unquoted(p.value);
        }
    }
    return std::nullopt;
}

bool isQuotedPrintable(const ContentLine &line)
{
    const auto e = param(line, "ENCODING");
    return e && equalsNoCase(*e, "QUOTED-PRINTABLE");
}

// Lower is preferred: PREF=1 to 100, TYPE=pref as 1, none as 101.
int preference(const ContentLine &line)
{
    int best = 101;
    for (const Param &p : line.params) {
        if (equalsNoCase(p.name, "PREF")) {
            bool ok = false;
            const int v = unquoted(p.value).toInt(&ok);
            if (ok && v >= 1 && v < best)
                best = v;
        } else if (p.name.isEmpty() || equalsNoCase(p.name, "TYPE")) {
            // TYPE values may be a list: TYPE=CELL,pref or TYPE="cell,pref".
            const QByteArrayView v = unquoted(p.value);
            qsizetype from = 0;
            while (from <= v.size()) {
                qsizetype comma = v.indexOf(',', from);
                if (comma < 0)
                    comma = v.size();
                if (equalsNoCase(v.sliced(from, comma - from), "PREF"))
                    best = std::min(best, 1);
                from = comma + 1;
            }
        }
    }
    return best;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Quoted-printable: "=XX" is a byte; an "=" that starts no such pair stays.
QByteArray decodeQuotedPrintable(QByteArrayView v)
{
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == '=' && i + 2 < v.size() && hexValue(v[i + 1]) >= 0 && hexValue(v[i + 2]) >= 0) {
            out.append(char(hexValue(v[i + 1]) * 16 + hexValue(v[i + 2])));
            i += 2;
        } else {
            out.append(v[i]);
        }
    }
    return out;
}

// Percent-decoding of a URI's text; invalid escapes stay as they are.
QByteArray percentDecoded(QStringView text, bool &utf8)
{
    QByteArray bytes;
    appendUtf8(text, bytes);
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && hexValue(bytes[i + 1]) >= 0 && hexValue(bytes[i + 2]) >= 0) {
            out.append(char(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2])));
            i += 2;
        } else {
            out.append(bytes[i]);
        }
    }
    utf8 = out.isValidUtf8();
    return out;
}

// Lone CRs and LFs become the CR LF pairs that stored texts break lines with.
QString withCrLf(const QString &text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out.append(QStringLiteral("\r\n"));
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out.append(QStringLiteral("\r\n"));
        } else {
            out.append(c);
        }
    }
    return out;
}

// Undoes the escapes of a text value: \\ \, \; and \n or \N (a CR LF). A
// backslash before anything else stays, with what follows it.
QString unescaped(QStringView v)
{
    qsizetype slash = v.indexOf(u'\\');
    if (slash < 0)
        return v.toString();
    QString out;
    out.reserve(v.size());
    qsizetype from = 0;
    while (slash >= 0) {
        out.append(v.sliced(from, slash - from));
        if (slash + 1 >= v.size()) {
            out.append(u'\\');
            from = v.size();
            break;
        }
        const QChar next = v[slash + 1];
        if (next == u'\\' || next == u',' || next == u';')
            out.append(next);
        else if (next == u'n' || next == u'N')
            out.append(QStringLiteral("\r\n"));
        else
            out.append(v.sliced(slash, 2));
        from = slash + 2;
        slash = v.indexOf(u'\\', from);
    }
    out.append(v.sliced(std::min(from, v.size())));
    return out;
}

// Splits a structured value at the semicolons no backslash escapes, and
// undoes the escapes of each component.
std::array<QString, 7> components(QStringView v)
{
    std::array<QString, 7> out;
    std::size_t k = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= v.size() && k < out.size(); ++i) {
        if (i < v.size() && v[i] == u'\\') {
            ++i;
            continue;
        }
        if (i == v.size() || v[i] == u';') {
            out[k++] = unescaped(v.sliced(from, std::min(i, v.size()) - from));
            from = i + 1;
        }
    }
    return out;
}

QString joinNonEmpty(std::initializer_list<QStringView> parts, QStringView glue)
{
    QString out;
    for (QStringView p : parts) {
        if (p.isEmpty())
            continue;
        if (!out.isEmpty())
            out.append(glue);
        out.append(p);
    }
    return out;
}

QString stampText(int year, int month, int day, int hour, int minute)
{
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    QString out;
    out.reserve(16);
    out.append(QString::number(month)).append(u'/').append(QString::number(day)).append(u'/');
    out.append(QChar(u'0' + (year / 10) % 10)).append(QChar(u'0' + year % 10)).append(u' ');
    out.append(QChar(u'0' + h12 / 10)).append(QChar(u'0' + h12 % 10)).append(u':');
    out.append(QChar(u'0' + minute / 10)).append(QChar(u'0' + minute % 10));
    out.append(hour < 12 ? u" AM" : u" PM");
    return out;
}

bool digitsAt(QStringView t, qsizetype i, int count, int &value)
{
    return fixedNumber(t, i, count, value);
}

// A date at the start of `t`, basic (19970704) or extended (1997-07-04);
// `used` is how many characters it took.
bool leadingDate(QStringView t, int &y, int &m, int &d, qsizetype &used)
{
    if (digitsAt(t, 0, 4, y) && digitsAt(t, 4, 2, m) && digitsAt(t, 6, 2, d)) {
        used = 8;
    } else if (t.size() >= 10 && digitsAt(t, 0, 4, y) && t[4] == u'-' && digitsAt(t, 5, 2, m) && t[7] == u'-'
               && digitsAt(t, 8, 2, d)) {
        used = 10;
    } else {
        return false;
    }
    return QDate::isValid(y, m, d);
}

// BDAY as a date gives "m/d/yyyy" ("--mmdd", without a year, gives "m/d");
// any other value is kept as its text.
QString birthDateText(QStringView v)
{
    int y = 0, m = 0, d = 0;
    qsizetype used = 0;
    if (leadingDate(v, y, m, d, used) && y >= 1 && (used == v.size() || v[used] == u'T'))
        return QStringLiteral("%1/%2/%3").arg(m).arg(d).arg(y, 4, 10, QChar(u'0'));
    if (v.startsWith(u"--")) {
        const QStringView md = v.sliced(2);
        const bool basic = md.size() == 4 && digitsAt(md, 0, 2, m) && digitsAt(md, 2, 2, d);
        const bool extended = md.size() == 5 && digitsAt(md, 0, 2, m) && md[2] == u'-' && digitsAt(md, 3, 2, d);
        if ((basic || extended) && QDate::isValid(2000, m, d))
            return QStringLiteral("%1/%2").arg(m).arg(d);
    }
    return v.toString();
}

// REV as a timestamp gives the program's stamp in local time; a value with
// a zone (Z, +hh, +hhmm, +hh:mm) is moved into local time, one without is
// taken as local already. Any other value is kept as its text.
QString revisionText(QStringView v)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    qsizetype i = 0;
    if (!leadingDate(v, y, mo, d, i))
        return v.toString();
    const bool extended = i == 10;
    if (i < v.size()) {
        if (v[i++] != u'T' || !fixedNumber(v, i, 2, h))
            return v.toString();
        if (extended && i < v.size() && v[i] == u':')
            ++i;
        if (!fixedNumber(v, i, 2, mi))
            return v.toString();
        int s = 0;
        if (extended && i < v.size() && v[i] == u':')
            ++i;
        if (i < v.size() && v[i].isDigit() && !fixedNumber(v, i, 2, s))
            return v.toString();
        if (i < v.size() && (v[i] == u'.' || v[i] == u','))
            for (++i; i < v.size() && v[i].isDigit(); ++i) {
            }
        if (h > 23 || mi > 59 || s > 60)
            return v.toString();
    }
    if (i == v.size())
        return stampText(y, mo, d, h, mi);
    int offset = 0; // seconds east of UTC
    if (v[i] == u'Z' && i + 1 == v.size()) {
        offset = 0;
    } else if (v[i] == u'+' || v[i] == u'-') {
        const int sign = v[i++] == u'-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!fixedNumber(v, i, 2, oh))
            return v.toString();
        if (i < v.size() && v[i] == u':')
            ++i;
        if (i < v.size() && !fixedNumber(v, i, 2, om))
            return v.toString();
        if (i != v.size() || oh > 14 || om > 59)
            return v.toString();
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return v.toString();
    }
    const QDateTime local = QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::OffsetFromUTC, offset).toLocalTime();
    return stampText(local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
                     local.time().minute());
}

// Where each property goes. One value per field: when a card holds more,
// the preferred one is kept (see preference()), the first among equals.
enum Slot { SlotName, SlotPhone, SlotEmail, SlotAddress, SlotBirthDate, SlotBirthPlace, SlotOccupation,
            SlotRemarks, SlotPicture, SlotSound, SlotRevision, SlotCount };

enum class Kind { Text, Name, Phone, Address, BirthDate, Uri, Revision, Structural, Names };

struct PropertyRule
{
    const char *name;
    Kind kind;
    Slot slot;
    int rankOffset; // added to the preference: ROLE beats any TITLE, our own text beats REV
};

constexpr PropertyRule Rules[] = {
    {"FN", Kind::Name, SlotName, 0},
    {"N", Kind::Names, SlotCount, 0},
    {"TEL", Kind::Phone, SlotPhone, 0},
    {"EMAIL", Kind::Text, SlotEmail, 0},
    {"ADR", Kind::Address, SlotAddress, 0},
    {"BDAY", Kind::BirthDate, SlotBirthDate, 0},
    {"BIRTHPLACE", Kind::Text, SlotBirthPlace, 0},
    {"ROLE", Kind::Text, SlotOccupation, 0},
    {"TITLE", Kind::Text, SlotOccupation, 1000},
    {"NOTE", Kind::Text, SlotRemarks, 0},
    {"PHOTO", Kind::Uri, SlotPicture, 0},
    {"SOUND", Kind::Uri, SlotSound, 0},
    {"REV", Kind::Revision, SlotRevision, 0},
    {"X-OSKELO-LAST-MODIFIED", Kind::Text, SlotRevision, -1000},
    {"BEGIN", Kind::Structural, SlotCount, 0},
    {"END", Kind::Structural, SlotCount, 0},
    {"VERSION", Kind::Structural, SlotCount, 0},
    {"PRODID", Kind::Structural, SlotCount, 0},
};

const PropertyRule *ruleFor(QByteArrayView name)
{
    for (const PropertyRule &r : Rules) {
        if (equalsNoCase(name, r.name))
            return &r;
    }
    return nullptr;
}

constexpr int NoValue = 1 << 20;

class VCardReader
{
public:
    VCardReader(QByteArrayView bytes, qsizetype maxContacts)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()), max_(maxContacts)
    {
        wholeFileUtf8_ = bytes.isValidUtf8();
    }

    ImportResult run()
    {
        while (logicalLine()) {
            if (line_.isEmpty())
                continue;
            const bool parsed = parseContentLine(line_, content_);
            if (!inCard_) {
                if (!parsed || !equalsNoCase(content_.name, "BEGIN") || !isVCardWord(content_.value))
                    return fail(lineNo_, QStringLiteral("not a vCard (BEGIN:VCARD expected)"));
                if (qsizetype(result_.contacts.size()) >= max_)
                    return fail(lineNo_, QStringLiteral("more than %1 contacts; an address book holds at most %1").arg(max_));
                startCard();
                continue;
            }
            if (!parsed)
                return fail(lineNo_, QStringLiteral("not a vCard line (no colon after the property name)"));
            if (isQuotedPrintable(content_) && !joinSoftBreaks())
                return fail(lineNo_, QStringLiteral("a quoted-printable value ends the file in mid-line"));
            if (equalsNoCase(content_.name, "END") && isVCardWord(content_.value)) {
                finishCard();
                continue;
            }
            if (equalsNoCase(content_.name, "BEGIN"))
                return fail(lineNo_, QStringLiteral("BEGIN:VCARD inside the contact begun on line %1, which has no END:VCARD")
                                         .arg(cardLine_));
            if (!property())
                return result_;
        }
        if (inCard_)
            return fail(physicalLine_, QStringLiteral("the contact begun on line %1 has no END:VCARD").arg(cardLine_));
        return std::move(result_);
    }

private:
    static bool isVCardWord(QByteArrayView v) { return equalsNoCase(v.trimmed(), "VCARD"); }

    ImportResult fail(qsizetype line, const QString &why)
    {
        ImportResult r;
        r.error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return r;
    }

    // The next physical line, without its line end (LF, CR LF or a lone CR).
    bool physical(QByteArrayView &out)
    {
        if (p_ >= end_)
            return false;
        const char *lf = static_cast<const char *>(std::memchr(p_, '\n', std::size_t(end_ - p_)));
        const char *stop = lf ? lf : end_;
        const char *cr = static_cast<const char *>(std::memchr(p_, '\r', std::size_t(stop - p_)));
        if (cr && cr + 1 != stop) {
            out = QByteArrayView(p_, cr - p_);
            p_ = cr + 1;
        } else {
            out = QByteArrayView(p_, (cr ? cr : stop) - p_);
            p_ = lf ? lf + 1 : end_;
        }
        ++physicalLine_;
        return true;
    }

    // The next logical line: a physical line with the lines that continue it
    // (those starting with a blank or a tab) joined on, each without that
    // first character. Joined as bytes, so a fold inside a character is
    // undone before the text is decoded.
    bool logicalLine()
    {
        QByteArrayView first;
        if (!physical(first))
            return false;
        lineNo_ = physicalLine_;
        if (p_ >= end_ || (*p_ != ' ' && *p_ != '\t')) {
            line_ = first;
            return true;
        }
        joined_ = first.toByteArray();
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) {
            QByteArrayView next;
            physical(next);
            joined_.append(next.sliced(1));
        }
        line_ = joined_;
        return true;
    }

    // A quoted-printable value whose line ends in "=" goes on in the next
    // physical line, as 2.1 and the phones' 3.0 write it.
    bool joinSoftBreaks()
    {
        while (content_.value.endsWith('=')) {
            if (line_.data() != joined_.constData())
                joined_ = line_.toByteArray();
            joined_.chop(1);
            QByteArrayView next;
            if (!physical(next))
                return false;
            joined_.append(next);
            line_ = joined_;
            if (!parseContentLine(line_, content_))
                return false;
        }
        return true;
    }

    void startCard()
    {
        inCard_ = true;
        cardLine_ = lineNo_;
        version4_ = false;
        for (QString &f : fields_)
            f.clear();
        ranks_.fill(NoValue);
        holders_.fill(nullptr);
        nameFromN_.clear();
        haveN_ = false;
    }

    void finishCard()
    {
        inCard_ = false;
        QString &name = fields_[std::size_t(Field::Name)];
        if (name.isEmpty() && !nameFromN_.isEmpty()) {
            name = nameFromN_;
            if (ranks_[SlotName] == NoValue)
                ++result_.namedFromN;
        }
        if (ranks_[SlotName] == NoValue && !haveN_)
            ++result_.unnamed;
        result_.contacts.push_back(recordFromFields(fields_));
    }

    void notKept(QByteArrayView name) { ++result_.notKept[QString::fromLatin1(name).toUpper()]; }

    // The value of the current line as text, its transfer encoding and
    // character set undone (but not its backslash escapes). Nothing when the
    // value is binary; false on an error, which is then set.
    bool decodedValue(std::optional<QString> &out, bool &exact)
    {
        exact = false;
        if (const auto e = param(content_, "X-OSKELO-EXACT")) {
            const auto bytes = QByteArray::fromBase64Encoding(e->toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
            if (bytes && bytes.decoded.isValidUtf8()) {
                out = QString::fromUtf8(bytes.decoded);
                exact = true;
                return true;
            }
        }
        QByteArrayView raw = content_.value;
        QByteArray qp;
        const auto encoding = param(content_, "ENCODING");
        const bool quoted = encoding && equalsNoCase(*encoding, "QUOTED-PRINTABLE");
        if (encoding && (equalsNoCase(*encoding, "B") || equalsNoCase(*encoding, "BASE64"))) {
            out.reset();
            return true;
        }
        if (quoted) {
            qp = decodeQuotedPrintable(raw);
            raw = qp;
        }
        QString text;
        const auto charset = param(content_, "CHARSET");
        if (charset && !equalsNoCase(*charset, "UTF-8")) {
            QStringDecoder decoder(charset->toByteArray().constData(), QStringDecoder::Flag::Stateless);
            if (!decoder.isValid()) {
                result_ = fail(lineNo_, QStringLiteral("unknown character set \"%1\"").arg(QString::fromLatin1(*charset)));
                return false;
            }
            text = decoder.decode(raw);
            if (decoder.hasError()) {
                result_ = fail(lineNo_, QStringLiteral("the text is not valid %1").arg(QString::fromLatin1(*charset)));
                return false;
            }
        } else if ((wholeFileUtf8_ && !quoted) || raw.isValidUtf8()) {
            text = QString::fromUtf8(raw);
        } else if (version4_ || charset) {
            result_ = fail(lineNo_, QStringLiteral("the text is not UTF-8"));
            return false;
        } else {
            // 2.1 and 3.0 cards without a CHARSET came from programs that
            // wrote the desktop's code page.
            text = decodeCp1252(raw);
        }
        out = quoted ? withCrLf(text) : std::move(text);
        return true;
    }

    // Takes the current property into the card. False on an error.
    bool property()
    {
        const PropertyRule *rule = ruleFor(content_.name);
        if (!rule) {
            notKept(content_.name);
            return true;
        }
        if (rule->kind == Kind::Structural) {
            if (equalsNoCase(content_.name, "VERSION")) {
                const QByteArrayView v = content_.value.trimmed();
                if (v == "4.0")
                    version4_ = true;
                else if (v != "3.0" && v != "2.1")
                    return failed(QStringLiteral("vCard version \"%1\" is not one this program reads (2.1, 3.0, 4.0)")
                                      .arg(QString::fromLatin1(v)));
            }
            return true;
        }
        const int rank = rule->kind == Kind::Names ? 0 : preference(content_) + rule->rankOffset;
        if (rule->kind != Kind::Names && rank >= ranks_[rule->slot]) {
            notKept(content_.name);
            return true;
        }
        std::optional<QString> value;
        bool exact = false;
        if (!decodedValue(value, exact))
            return false;
        if (!value) { // binary: an embedded picture or sound
            notKept(content_.name);
            return true;
        }
        switch (rule->kind) {
        case Kind::Names: {
            const auto n = components(*value);
            nameFromN_ = joinNonEmpty({n[3], n[1], n[2], n[0], n[4]}, u" ");
            haveN_ = true;
            return true;
        }
        case Kind::Name:
        case Kind::Text:
            return take(*rule, rank, {{fieldOf(rule->slot), unescaped(*value)}});
        case Kind::Phone: {
            // Ours say VALUE=text, so a phone typed as "tel:..." stays as typed.
            QString text = unescaped(*value);
            const auto type = param(content_, "VALUE");
            const bool isText = exact || (type && equalsNoCase(*type, "TEXT"));
            if (!isText && startsWithNoCase(text, u"tel:")) {
                bool utf8 = false;
                const QByteArray bytes = percentDecoded(QStringView(text).sliced(4), utf8);
                text = utf8 ? QString::fromUtf8(bytes) : text.sliced(4);
            }
            return take(*rule, rank, {{Field::Phone, text}});
        }
        case Kind::Address: {
            const auto c = components(*value);
            return take(*rule, rank,
                        {{Field::Address, joinNonEmpty({c[0], c[1], c[2]}, u", ")},
                         {Field::City, c[3]},
                         {Field::State, c[4]},
                         {Field::Zip, c[5]},
                         {Field::Country, c[6]}});
        }
        case Kind::BirthDate: {
            const QString text = unescaped(*value);
            const auto type = param(content_, "VALUE");
            const bool isText = exact || (type && equalsNoCase(*type, "TEXT"));
            return take(*rule, rank, {{Field::BirthDate, isText ? text : birthDateText(text)}});
        }
        case Kind::Revision:
            return take(*rule, rank, {{Field::LastModified, revisionText(unescaped(*value).trimmed())}});
        case Kind::Uri: {
            const auto path = localPath(unescaped(*value));
            if (!path) {
                notKept(content_.name);
                return true;
            }
            return take(*rule, rank, {{rule->slot == SlotPicture ? Field::PicturePath : Field::SoundPath, *path}});
        }
        case Kind::Structural:
            break;
        }
        return true;
    }

    // The path a file URI names on this machine; nothing for other URIs
    // (an embedded data: picture, a web address) and other hosts.
    static std::optional<QString> localPath(QStringView uri)
    {
        if (!startsWithNoCase(uri, u"file:"))
            return std::nullopt;
        QStringView rest = uri.sliced(5);
        if (rest.startsWith(u"//")) {
            const qsizetype slash = rest.indexOf(u'/', 2);
            if (slash < 0)
                return std::nullopt;
            const QStringView host = rest.sliced(2, slash - 2);
            if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
                return std::nullopt;
            rest = rest.sliced(slash);
        }
        bool utf8 = false;
        const QByteArray bytes = percentDecoded(rest, utf8);
        if (!utf8 || bytes.isEmpty())
            return std::nullopt;
        return QString::fromUtf8(bytes);
    }

    static Field fieldOf(Slot s)
    {
        switch (s) {
        case SlotName: return Field::Name;
        case SlotPhone: return Field::Phone;
        case SlotEmail: return Field::Email;
        case SlotAddress: return Field::Address;
        case SlotBirthDate: return Field::BirthDate;
        case SlotBirthPlace: return Field::BirthPlace;
        case SlotOccupation: return Field::Occupation;
        case SlotRemarks: return Field::Remarks;
        case SlotPicture: return Field::PicturePath;
        case SlotSound: return Field::SoundPath;
        case SlotRevision: return Field::LastModified;
        case SlotCount: break;
        }
        return Field::Name;
    }

    struct Assignment
    {
        Field field;
        QString text;
    };

    bool take(const PropertyRule &rule, int rank, std::initializer_list<Assignment> values)
    {
        if (holders_[rule.slot])
            ++result_.notKept[QString::fromLatin1(holders_[rule.slot])];
        holders_[rule.slot] = rule.name;
        ranks_[rule.slot] = rank;
        for (const Assignment &a : values)
            fields_[std::size_t(a.field)] = a.text;
        return true;
    }

    bool failed(const QString &why)
    {
        result_ = fail(lineNo_, why);
        return false;
    }

    const char *p_;
    const char *end_;
    qsizetype max_;
    bool wholeFileUtf8_ = true;

    qsizetype physicalLine_ = 0; // the last physical line read, from 1
    qsizetype lineNo_ = 0;       // where the current logical line starts
    QByteArrayView line_;
    QByteArray joined_;
    ContentLine content_;

    bool inCard_ = false;
    qsizetype cardLine_ = 0;
    bool version4_ = false;
    std::array<QString, FieldCount> fields_;
    std::array<int, SlotCount> ranks_{};
    std::array<const char *, SlotCount> holders_{};
    QString nameFromN_;
    bool haveN_ = false;

    ImportResult result_;
};

} // namespace

QByteArray writeVCards(std::span<const ContactRecord> contacts)
{
    QByteArray out;
    qsizetype estimate = 0;
    for (const ContactRecord &r : contacts)
        estimate += r.packed().size() * 3 / 2 + 160;
    CardWriter writer(out, estimate);
    for (const ContactRecord &r : contacts)
        writer.write(r);
    writer.finish();
    return out;
}

ImportResult readVCards(QByteArrayView bytes, qsizetype maxContacts)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return VCardReader(bytes, maxContacts).run();
}

} // namespace oskelo
