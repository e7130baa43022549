// The vCard reader: cards of versions 2.1, 3.0 and 4.0 into contacts, each
// card's fields gathered as UTF-8 and made into a record in one go.

#include "interchange/VCard.h"

#include "core/Cp1252.h"
#include "interchange/Digits.h"
#include "interchange/Utf8.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QStringList>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <span>
#include <string>

namespace oskelo {
namespace {

// Compares `a` with `b`, which is given in upper case, ignoring ASCII case.
template <std::size_t N>
bool equalsNoCase(QByteArrayView a, const char (&b)[N])
{
    if (a.size() != qsizetype(N - 1))
        return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        char c = a[qsizetype(i)];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != b[i])
            return false;
    }
    return true;
}

QByteArrayView unquoted(QByteArrayView v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.sliced(1, v.size() - 2);
    return v;
}

bool isEncodingName(QByteArrayView v)
{
    return equalsNoCase(v, "QUOTED-PRINTABLE") || equalsNoCase(v, "BASE64") || equalsNoCase(v, "B")
           || equalsNoCase(v, "8BIT") || equalsNoCase(v, "7BIT");
}

// One unfolded content line, with the parameters the reader acts on picked
// out as it is split. Views into the line; null when a parameter is absent.
struct ContentLine
{
    QByteArrayView name; // without its group ("item1.EMAIL" gives EMAIL)
    QByteArrayView value;
    QByteArrayView encoding, charset, valueType, exact;
    int preference = 101; // lower is preferred: PREF=1 to 100, TYPE=pref as 1
    // The kinds it names (TYPE=work,cell; 2.1's bare WORK;CELL), the first few.
    std::array<QByteArrayView, 4> types{};
    int typeCount = 0;

    void addTypes(QByteArrayView list)
    {
        qsizetype from = 0;
        while (from < list.size() && typeCount < int(types.size())) {
            qsizetype comma = list.indexOf(',', from);
            if (comma < 0)
                comma = list.size();
            if (comma > from)
                types[std::size_t(typeCount++)] = list.sliced(from, comma - from);
            from = comma + 1;
        }
    }

    bool quotedPrintable() const { return encoding.data() && equalsNoCase(encoding, "QUOTED-PRINTABLE"); }
    bool binary() const { return encoding.data() && (equalsNoCase(encoding, "B") || equalsNoCase(encoding, "BASE64")); }
    bool textType() const { return valueType.data() && equalsNoCase(valueType, "TEXT"); }
};

// TYPE values may be a list: TYPE=CELL,pref or TYPE="cell,pref".
bool typesSayPreferred(QByteArrayView types)
{
    qsizetype from = 0;
    while (from <= types.size()) {
        qsizetype comma = types.indexOf(',', from);
        if (comma < 0)
            comma = types.size();
        if (equalsNoCase(types.sliced(from, comma - from), "PREF"))
            return true;
        from = comma + 1;
    }
    return false;
}

void takeParameter(QByteArrayView name, QByteArrayView raw, ContentLine &out)
{
    const QByteArrayView value = unquoted(raw);
    if (name.isEmpty()) {
        // A bare 2.1 parameter: an encoding's name, else a type.
        if (isEncodingName(value))
            out.encoding = value;
        else if (equalsNoCase(value, "PREF"))
            out.preference = std::min(out.preference, 1);
        else
            out.addTypes(value);
        return;
    }
    switch (name.size()) {
    case 4:
        if (equalsNoCase(name, "TYPE")) {
            out.addTypes(value);
            if (typesSayPreferred(value))
                out.preference = std::min(out.preference, 1);
        } else if (equalsNoCase(name, "PREF")) {
            bool ok = false;
            const int v = value.toInt(&ok);
            if (ok && v >= 1 && v < out.preference)
                out.preference = v;
        }
        break;
    case 5:
        if (equalsNoCase(name, "VALUE"))
            out.valueType = value;
        break;
    case 7:
        if (equalsNoCase(name, "CHARSET"))
            out.charset = value;
        break;
    case 8:
        if (equalsNoCase(name, "ENCODING"))
            out.encoding = value;
        break;
    case 14:
        if (equalsNoCase(name, "X-OSKELO-EXACT"))
            out.exact = value;
        break;
    default:
        break;
    }
}

// Splits one unfolded line into its name, parameters and value.
bool parseContentLine(QByteArrayView l, ContentLine &out)
{
    // Field by field: the kinds' views need no clearing, only their count,
    // and this runs for every line of a book.
    out.name = out.value = out.encoding = out.charset = out.valueType = out.exact = QByteArrayView();
    out.preference = 101;
    out.typeCount = 0;
    const qsizetype n = l.size();
    qsizetype i = 0;
    qsizetype nameStart = 0;
#if defined(__SSE2__)
    // A name (with its group) is almost always shorter than 16 bytes: one
    // compare finds where it ends and the dot before it.
    if (n >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(l.data()));
        const unsigned ends = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(':')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(';')))));
        const unsigned dots = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('.'))));
        const unsigned before = ends ? (1u << __builtin_ctz(ends)) - 1 : 0xFFFFu;
        if (dots & before)
            nameStart = qsizetype(32 - __builtin_clz(dots & before));
        i = ends ? __builtin_ctz(ends) : 16;
    }
#endif
    while (i < n && l[i] != ':' && l[i] != ';') {
        if (l[i] == '.')
            nameStart = i + 1;
        ++i;
    }
    if (i == n)
        return false;
    out.name = l.sliced(nameStart, i - nameStart);
    while (i < n && l[i] == ';') {
        const qsizetype start = ++i;
        while (i < n && l[i] != '=' && l[i] != ';' && l[i] != ':')
            ++i;
        if (i < n && l[i] == '=') {
            const QByteArrayView name = l.sliced(start, i - start);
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
            takeParameter(name, l.sliced(valueStart, i - valueStart), out);
        } else {
            takeParameter({}, l.sliced(start, i - start), out);
        }
    }
    if (i >= n || l[i] != ':')
        return false;
    out.value = l.sliced(i + 1);
    return true;
}

// Quoted-printable ("=XX" a byte) or percent-encoding ("%XX"): the escaped
// bytes decoded; a marker that starts no such pair stays as it is.
QByteArray decodeHexEscapes(QByteArrayView v, char marker)
{
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == marker && i + 2 < v.size() && hexValue(v[i + 1]) >= 0 && hexValue(v[i + 2]) >= 0) {
            out.append(char(hexValue(v[i + 1]) * 16 + hexValue(v[i + 2])));
            i += 2;
        } else {
            out.append(v[i]);
        }
    }
    return out;
}

// Lone CRs and LFs become the CR LF pairs that stored texts break lines with.
QByteArray withCrLf(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out.append("\r\n");
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Appends the value's bytes to `out` (a QByteArray or a std::string) with
// the escapes of a text value undone: \\ \, \; \" \: \' and \n or \N (a CR
// LF). A backslash before anything else stays, with what follows it.
template <typename Bytes>
void appendUnescaped(QByteArrayView v, Bytes &out)
{
    // An empty value may have no bytes behind it at all, and memchr must not
    // be handed a null pointer, even for no bytes.
    if (v.isEmpty())
        return;
    const char *p = v.data();
    const char *const end = p + v.size();
    const char *slash = static_cast<const char *>(std::memchr(p, '\\', std::size_t(v.size())));
    while (slash) {
        out.append(p, slash - p);
        if (slash + 1 == end) {
            out.push_back('\\');
            p = end;
            break;
        }
        const char next = slash[1];
        // Exporters escape more than the standard asks (\" and \: in 3.0
        // text): an escaped mark is the mark. A letter or digit keeps its
        // backslash, as in a Windows path written unescaped.
        if (next == '\\' || next == ',' || next == ';' || next == '"' || next == ':' || next == '\'')
            out.push_back(next);
        else if (next == 'n' || next == 'N')
            out.append("\r\n");
        else
            out.append(slash, 2);
        p = slash + 2;
        slash = static_cast<const char *>(std::memchr(p, '\\', std::size_t(end - p)));
    }
    out.append(p, end - p);
}

// The text of a value's UTF-8 bytes with the escapes undone.
QString textOf(QByteArrayView v, QByteArray &scratch)
{
    if (!v.contains('\\'))
        return utf8Text(v);
    scratch.resize(0);
    appendUnescaped(v, scratch);
    return utf8Text(scratch);
}

// Splits a structured value at the semicolons no backslash escapes. Every
// card's ADR comes through here: 16 bytes at a time are looked at for a
// semicolon or a backslash, and only those are looked at one by one.
std::array<QByteArrayView, 7> componentBytes(QByteArrayView v)
{
    std::array<QByteArrayView, 7> out;
    std::size_t k = 0;
    qsizetype from = 0;
    qsizetype i = 0;
    const qsizetype n = v.size();
    const char *const d = v.data();
    // Takes the mark at `i`: true when the seventh component is closed.
    auto mark = [&] {
        if (d[i] == '\\') {
            i += 2;
            return false;
        }
        out[k++] = v.sliced(from, i - from);
        from = ++i;
        return k == out.size();
    };
#if defined(__SSE2__)
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (n - i >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const unsigned marks = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, semicolon), _mm_cmpeq_epi8(chunk, backslash))));
        if (!marks) {
            i += 16;
            continue;
        }
        // The first mark only: an escape moves what the next chunk starts with.
        i += __builtin_ctz(marks);
        if (mark())
            return out;
    }
#endif
    while (i < n) {
        if (d[i] != ';' && d[i] != '\\') {
            ++i;
        } else if (mark()) {
            return out;
        }
    }
    // The end closes the last component, unless a backslash ending the
    // value took the scan past it.
    if (i == n)
        out[k] = v.sliced(from, n - from);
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

// Appends the program's stamp, "m/d/yy hh:mm AM/PM", for a time of day
// given on the 24-hour clock. Made in a buffer and appended once: every
// card of a book has one.
void appendStamp(std::string &out, int year, int month, int day, int hour, int minute)
{
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    char buffer[24];
    char *at = buffer;
    auto number = [&](int v) {
        if (v >= 10)
            *at++ = char('0' + v / 10);
        *at++ = char('0' + v % 10);
    };
    auto twoDigits = [&](int v) {
        *at++ = char('0' + (v / 10) % 10);
        *at++ = char('0' + v % 10);
    };
    number(month);
    *at++ = '/';
    number(day);
    *at++ = '/';
    twoDigits(year % 100);
    *at++ = ' ';
    twoDigits(h12);
    *at++ = ':';
    twoDigits(minute);
    *at++ = ' ';
    *at++ = hour < 12 ? 'A' : 'P';
    *at++ = 'M';
    out.append(buffer, std::size_t(at - buffer));
}

// A date at the start of `t`, basic (19970704) or extended (1997-07-04);
// `used` is how many characters it took.
bool leadingDate(QByteArrayView t, int &y, int &m, int &d, qsizetype &used)
{
    qsizetype i = 0;
    if (fixedNumber(t, i, 4, y) && fixedNumber(t, i, 2, m) && fixedNumber(t, i, 2, d)) {
        used = 8;
    } else {
        i = 0;
        if (!(t.size() >= 10 && fixedNumber(t, i, 4, y) && t[4] == '-' && (i = 5, fixedNumber(t, i, 2, m))
              && t[7] == '-' && (i = 8, fixedNumber(t, i, 2, d))))
            return false;
        used = 10;
    }
    return QDate::isValid(y, m, d);
}

// BDAY as a date gives "m/d/yyyy" ("--mmdd", without a year, gives "m/d").
// False, with nothing appended, for any other value.
bool appendBirthDate(QByteArrayView v, std::string &out)
{
    int y = 0, m = 0, d = 0;
    qsizetype used = 0;
    char buffer[24];
    if (leadingDate(v, y, m, d, used) && y >= 1 && (used == v.size() || v[used] == 'T')) {
        out.append(buffer, std::size_t(std::snprintf(buffer, sizeof buffer, "%d/%d/%04d", m, d, y)));
        return true;
    }
    if (v.startsWith("--")) {
        const QByteArrayView md = v.sliced(2);
        qsizetype i = 0;
        const bool basic = md.size() == 4 && fixedNumber(md, i, 2, m) && fixedNumber(md, i, 2, d);
        i = 0;
        const bool extended =
            !basic && md.size() == 5 && fixedNumber(md, i, 2, m) && md[2] == '-' && (i = 3, fixedNumber(md, i, 2, d));
        if ((basic || extended) && QDate::isValid(2000, m, d)) {
            out.append(buffer, std::size_t(std::snprintf(buffer, sizeof buffer, "%d/%d", m, d)));
            return true;
        }
    }
    return false;
}

// REV as a timestamp gives the program's stamp in local time; a value with
// a zone (Z, +hh, +hhmm, +hh:mm) is moved into local time, one without is
// taken as local already. False, with nothing appended, for any other value.
bool appendRevision(QByteArrayView v, std::string &out)
{
    v = v.trimmed();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    qsizetype i = 0;
    if (!leadingDate(v, y, mo, d, i))
        return false;
    const bool extended = i == 10;
    if (i < v.size()) {
        if (v[i++] != 'T' || !fixedNumber(v, i, 2, h))
            return false;
        if (extended && i < v.size() && v[i] == ':')
            ++i;
        if (!fixedNumber(v, i, 2, mi))
            return false;
        int s = 0;
        if (extended && i < v.size() && v[i] == ':')
            ++i;
        if (i < v.size() && v[i] >= '0' && v[i] <= '9' && !fixedNumber(v, i, 2, s))
            return false;
        if (i < v.size() && (v[i] == '.' || v[i] == ',')) {
            for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
            }
        }
        if (h > 23 || mi > 59 || s > 60)
            return false;
    }
    if (i == v.size()) {
        appendStamp(out, y, mo, d, h, mi);
        return true;
    }
    int offset = 0; // seconds east of UTC
    if (v[i] == 'Z' && i + 1 == v.size()) {
        offset = 0;
    } else if (v[i] == '+' || v[i] == '-') {
        const int sign = v[i++] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!fixedNumber(v, i, 2, oh))
            return false;
        if (i < v.size() && v[i] == ':')
            ++i;
        if (i < v.size() && !fixedNumber(v, i, 2, om))
            return false;
        if (i != v.size() || oh > 14 || om > 59)
            return false;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return false;
    }
    const QDateTime local = QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::OffsetFromUTC, offset).toLocalTime();
    appendStamp(out, local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
                local.time().minute());
    return true;
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (qsizetype i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerPrefix[i])
            return false;
    }
    return true;
}

// Appends the percent-decoded bytes; false, with nothing appended, when
// they are not UTF-8 or there are none.
bool appendPercentDecoded(QByteArrayView v, std::string &out)
{
    const std::size_t from = out.size();
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size() && hexValue(v[i + 1]) >= 0 && hexValue(v[i + 2]) >= 0) {
            out.push_back(char(hexValue(v[i + 1]) * 16 + hexValue(v[i + 2])));
            i += 2;
        } else {
            out.push_back(v[i]);
        }
    }
    if (out.size() == from || !QByteArrayView(out.data() + from, qsizetype(out.size() - from)).isValidUtf8()) {
        out.resize(from);
        return false;
    }
    return true;
}

// Appends the path a file URI names on this machine; false, with nothing
// appended, for other URIs (an embedded data: picture, a web address) and
// other hosts.
bool appendLocalPath(QByteArrayView uri, std::string &out)
{
    if (!startsWithNoCase(uri, "file:"))
        return false;
    QByteArrayView rest = uri.sliced(5);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0)
            return false;
        const QByteArrayView host = rest.sliced(2, slash - 2);
        if (!host.isEmpty() && !equalsNoCase(host, "LOCALHOST"))
            return false;
        rest = rest.sliced(slash);
    }
    return appendPercentDecoded(rest, out);
}

// Where each property goes. One value per field: when a card holds more,
// the preferred one is kept, the first among equals.
enum Slot { SlotName, SlotPhone, SlotEmail, SlotAddress, SlotBirthDate, SlotBirthPlace, SlotOccupation,
            SlotRemarks, SlotPicture, SlotSound, SlotRevision, SlotCount };

// Begin, End and Version are the structure the reader acts on; the rest of
// Structural (PRODID, UID) is passed over.
enum class Kind { Text, Name, Names, Phone, Address, BirthDate, Uri, Revision, Begin, End, Version, Structural };

struct PropertyRule
{
    QByteArrayView name;
    Kind kind;
    Slot slot;
    Field field;
    int rankOffset; // added to the preference: ROLE beats any TITLE, our own text beats REV
};

const PropertyRule Rules[] = {
    {"FN", Kind::Name, SlotName, Field::Name, 0},
    {"N", Kind::Names, SlotCount, Field::Name, 0},
    {"TEL", Kind::Phone, SlotPhone, Field::Phone, 0},
    {"EMAIL", Kind::Text, SlotEmail, Field::Email, 0},
    {"ADR", Kind::Address, SlotAddress, Field::Address, 0},
    {"BDAY", Kind::BirthDate, SlotBirthDate, Field::BirthDate, 0},
    {"BIRTHPLACE", Kind::Text, SlotBirthPlace, Field::BirthPlace, 0},
    {"ROLE", Kind::Text, SlotOccupation, Field::Occupation, 0},
    {"TITLE", Kind::Text, SlotOccupation, Field::Occupation, 1000},
    {"NOTE", Kind::Text, SlotRemarks, Field::Remarks, 0},
    {"PHOTO", Kind::Uri, SlotPicture, Field::PicturePath, 0},
    {"SOUND", Kind::Uri, SlotSound, Field::SoundPath, 0},
    {"REV", Kind::Revision, SlotRevision, Field::LastModified, 0},
    {"X-OSKELO-LAST-MODIFIED", Kind::Text, SlotRevision, Field::LastModified, -1000},
    {"BEGIN", Kind::Begin, SlotCount, Field::Name, 0},
    {"END", Kind::End, SlotCount, Field::Name, 0},
    {"VERSION", Kind::Version, SlotCount, Field::Name, 0},
    {"PRODID", Kind::Structural, SlotCount, Field::Name, 0},
    {"UID", Kind::Structural, SlotCount, Field::Name, 0},
};

bool sameNameNoCase(QByteArrayView a, QByteArrayView upper)
{
    if (a.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

// The entries of a small table of property names, found by the name's
// first letter before any text is compared: every line of a book asks, and
// a look through the whole table compared a dozen names a line. Names are
// told apart by their letters' low five bits, which ignore ASCII case.
template <typename Entry, std::size_t N>
class NameIndex
{
public:
    explicit NameIndex(const Entry (&table)[N])
    {
        for (const Entry &e : table) {
            Bucket &b = buckets_[keyOf(e.name)];
            b.entries[b.count++] = &e;
        }
    }

    const Entry *find(QByteArrayView name) const
    {
        if (name.isEmpty())
            return nullptr;
        const Bucket &b = buckets_[keyOf(name)];
        for (std::size_t i = 0; i < b.count; ++i) {
            if (sameNameNoCase(name, b.entries[i]->name))
                return b.entries[i];
        }
        return nullptr;
    }

private:
    static std::size_t keyOf(QByteArrayView name) { return std::size_t(name.front()) & 31; }

    struct Bucket
    {
        std::array<const Entry *, N> entries{}; // room for the whole table: never full
        std::size_t count = 0;
    };
    std::array<Bucket, 32> buckets_{};
};

const PropertyRule *ruleFor(QByteArrayView name)
{
    static const NameIndex index(Rules);
    return index.find(name);
}

// The properties whose values a person typed but no field holds, or holds
// only once: their values become labelled lines of Remarks after the NOTE
// ("Phone (work): ..."), so that nothing typed is lost.
struct RemarksLabel
{
    QByteArrayView name;
    const char16_t *label;
    bool structured; // components joined by ", "
};
const RemarksLabel RemarksLabels[] = {
    {"TEL", u"Phone", false},          {"EMAIL", u"Email", false},   {"ADR", u"Address", true},
    {"URL", u"Web", false},            {"ORG", u"Organization", true}, {"TITLE", u"Title", false},
    {"ROLE", u"Role", false},          {"NICKNAME", u"Nickname", false}, {"IMPP", u"Chat", false},
    {"NOTE", u"Note", false},          {"PHOTO", u"Photo", false},   {"X-SOCIALPROFILE", u"Social profile", false},
};

const RemarksLabel *remarksLabelFor(QByteArrayView name)
{
    static const NameIndex index(RemarksLabels);
    return index.find(name);
}

// The kinds of a value as a line's label shows them ("work, cell"), without
// those every value of its kind has.
QString kindsShown(std::span<const QByteArrayView> types)
{
    QStringList kinds;
    for (QByteArrayView t : types) {
        const QString k = QString::fromLatin1(unquoted(t)).trimmed().toLower();
        if (k.isEmpty() || k == u"pref" || k == u"voice" || k == u"internet" || k == u"x400" || k == u"uri"
            || k.startsWith(u"charset") || k.startsWith(u"x-"))
            continue;
        kinds << k;
    }
    return kinds.join(QStringLiteral(", "));
}

QString labelledLine(const char16_t *label, const QString &kinds, QString value)
{
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    const QString l = QString::fromUtf16(label);
    return kinds.isEmpty() ? QStringLiteral("%1: %2").arg(l, value) : QStringLiteral("%1 (%2): %3").arg(l, kinds, value);
}

constexpr int NoValue = 1 << 20;

class VCardReader
{
public:
    VCardReader(QByteArrayView bytes, qsizetype maxContacts, const ProgressReport &progress)
        : VCardReader(bytes, maxContacts, progress, endsLinesWithCr(bytes))
    {
    }
    // A piece of a larger text, whose first line end decides how lines end.
    VCardReader(QByteArrayView bytes, qsizetype maxContacts, const ProgressReport &progress, bool loneCr)
        : progress_(progress), begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()),
          max_(maxContacts), wholeFileUtf8_(bytes.isValidUtf8()), loneCr_(loneCr)
    {
        result_.contacts.reserve(std::size_t(std::min<qsizetype>(bytes.size() / 200 + 1, maxContacts)));
    }

    ImportResult run()
    {
        while (logicalLine()) {
            if (line_.isEmpty())
                continue;
            const bool parsed = parseContentLine(line_, content_);
            // The one look-up of the line's name: a quoted-printable value
            // joined on below leaves the name as it is.
            const PropertyRule *const rule = parsed ? ruleFor(content_.name) : nullptr;
            const Kind kind = rule ? rule->kind : Kind::Text;
            if (!inCard_) {
                if (!parsed || kind != Kind::Begin || !isVCardWord(content_.value))
                    return fail(lineNo_, QStringLiteral("not a vCard (BEGIN:VCARD expected)"));
                if (qsizetype(result_.contacts.size()) >= max_)
                    return fail(lineNo_, QStringLiteral("more than %1 contacts; an address book holds at most %1").arg(max_));
                if (progress_ && toldToStop())
                    return stopped();
                startCard();
                continue;
            }
            if (!parsed)
                return fail(lineNo_, QStringLiteral("not a vCard line (no colon after the property name)"));
            if (content_.quotedPrintable() && !joinSoftBreaks())
                return fail(lineNo_, QStringLiteral("a quoted-printable value ends the file in mid-line"));
            if (kind == Kind::End && isVCardWord(content_.value)) {
                finishCard();
                continue;
            }
            if (kind == Kind::Begin) {
                if (!agentPending_)
                    return fail(lineNo_, QStringLiteral("BEGIN:VCARD inside the contact begun on line %1, which has no "
                                                        "END:VCARD")
                                             .arg(cardLine_));
                // The agent's own card is no contact of this book: passed over.
                if (!skipEmbeddedCard())
                    return fail(physicalLine_, QStringLiteral("the contact begun on line %1 has no END:VCARD").arg(cardLine_));
                agentPending_ = false;
                continue;
            }
            if (!property(rule))
                return std::move(result_);
        }
        if (inCard_)
            return fail(physicalLine_, QStringLiteral("the contact begun on line %1 has no END:VCARD").arg(cardLine_));
        return std::move(result_);
    }

    // Whether the text ends its lines with lone CRs: its first line end says.
    static bool endsLinesWithCr(QByteArrayView bytes)
    {
        const qsizetype lf = bytes.indexOf('\n');
        if (lf < 0)
            return bytes.contains('\r');
        const qsizetype cr = bytes.first(lf).indexOf('\r');
        return cr >= 0 && !startsCrLf(bytes.data() + cr, bytes.data() + lf);
    }

private:
    static bool isVCardWord(QByteArrayView v) { return equalsNoCase(v.trimmed(), "VCARD"); }

    // Reads past the card whose BEGIN was just read, cards inside it
    // included, to its END. False when the input ends first.
    bool skipEmbeddedCard()
    {
        int depth = 1;
        while (depth > 0 && logicalLine()) {
            ContentLine l;
            if (!parseContentLine(line_, l) || !isVCardWord(l.value))
                continue;
            if (equalsNoCase(l.name, "BEGIN"))
                ++depth;
            else if (equalsNoCase(l.name, "END"))
                --depth;
        }
        return depth == 0;
    }

    // Both out of line: the loop over the lines stays as small as it was
    // without them.
    [[gnu::noinline]] bool toldToStop() const { return !progress_(p_ - begin_, end_ - begin_); }
    [[gnu::noinline]] static ImportResult stopped()
    {
        ImportResult r;
        r.error = stoppedOnRequest();
        return r;
    }

    static ImportResult fail(qsizetype line, const QString &why)
    {
        ImportResult r;
        r.error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return r;
    }

    bool failed(const QString &why)
    {
        result_ = fail(lineNo_, why);
        return false;
    }

    // Whether the CR at `cr` begins the line end before the LF at `lf`: CR
    // LF, or CR CR LF, as a program that turned each LF of a CR LF file
    // into CR LF again wrote it (read as two line ends, the first CR would
    // end an empty line inside a quoted-printable value).
    static bool startsCrLf(const char *cr, const char *lf) { return cr + 1 == lf || (cr + 2 == lf && cr[1] == '\r'); }

    // The next physical line, without its line end (LF, CR LF, CR CR LF or
    // a lone CR).
    bool physical(QByteArrayView &out)
    {
        if (p_ >= end_)
            return false;
        if (!loneCr_) {
            const char *lf = static_cast<const char *>(std::memchr(p_, '\n', std::size_t(end_ - p_)));
            const char *stop = lf ? lf : end_;
            if (stop > p_ && stop[-1] == '\r')
                --stop;
            if (lf && stop > p_ && stop[-1] == '\r' && stop + 1 == lf)
                --stop;
            out = QByteArrayView(p_, stop - p_);
            p_ = lf ? lf + 1 : end_;
            ++physicalLine_;
            return true;
        }
        const char *lf = static_cast<const char *>(std::memchr(p_, '\n', std::size_t(end_ - p_)));
        const char *stop = lf ? lf : end_;
        const char *cr = static_cast<const char *>(std::memchr(p_, '\r', std::size_t(stop - p_)));
        if (cr && cr + 1 != stop && !(lf && startsCrLf(cr, lf))) {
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
        joined_.resize(0);
        joined_.append(first);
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
        arena_.clear();
        spans_.fill({});
        ranks_.fill(NoValue);
        holders_.fill(nullptr);
        haveN_ = false;
        agentPending_ = false;
        picture_.clear();
        pictureType_.clear();
        lines_.clear();
        organisation_.clear();
        if (anyKinds_)
            slotKinds_.fill(QString());
        anyKinds_ = false;
    }

    // A field's text goes into the card's bytes as UTF-8, escapes undone;
    // the record is made from them in one go when the card ends.
    void setEscaped(Field f, QByteArrayView bytes)
    {
        const std::size_t from = arena_.size();
        appendUnescaped(bytes, arena_);
        spans_[std::size_t(f)] = {from, arena_.size() - from};
    }
    void setText(Field f, QStringView text)
    {
        const std::size_t from = arena_.size();
        const QByteArray utf8 = text.toUtf8();
        arena_.append(utf8.constData(), std::size_t(utf8.size()));
        spans_[std::size_t(f)] = {from, arena_.size() - from};
    }
    // Sets the field to what `make` appends, when it appends anything.
    template <typename Make>
    bool setDerived(Field f, Make make)
    {
        const std::size_t from = arena_.size();
        if (!make(arena_))
            return false;
        spans_[std::size_t(f)] = {from, arena_.size() - from};
        return true;
    }
    QByteArrayView fieldBytes(Field f) const
    {
        const auto [from, length] = spans_[std::size_t(f)];
        return QByteArrayView(arena_.data() + from, qsizetype(length));
    }

    void finishCard()
    {
        inCard_ = false;
        if (fieldBytes(Field::Name).isEmpty() && haveN_) {
            const auto n = componentBytes(nBytes_);
            const QString name = joinNonEmpty({textOf(n[3], scratch_), textOf(n[1], scratch_), textOf(n[2], scratch_),
                                               textOf(n[0], scratch_), textOf(n[4], scratch_)},
                                              u" ");
            setText(Field::Name, name);
            if (ranks_[SlotName] == NoValue && !name.isEmpty())
                ++result_.namedFromN;
        }
        if (ranks_[SlotName] == NoValue && !haveN_) {
            // Named as a person would look for it: by the e-mail address or
            // the organisation (a company's card has no one's name).
            const QByteArrayView email = fieldBytes(Field::Email);
            if (!email.isEmpty())
                setText(Field::Name, QString::fromUtf8(email));
            else if (!organisation_.isEmpty())
                setText(Field::Name, organisation_);
        }
        if (ranks_[SlotName] == NoValue && !haveN_ && fieldBytes(Field::Name).isEmpty())
            ++result_.unnamed;
        if (!lines_.isEmpty()) {
            QString remarks = QString::fromUtf8(fieldBytes(Field::Remarks));
            // A line the note already holds is not added again: a card
            // written back with these lines in its NOTE (a sync) reads the
            // same the next time.
            const QStringList held = remarks.split(QStringLiteral("\r\n"));
            for (const QString &line : std::as_const(lines_)) {
                if (held.contains(line))
                    continue;
                if (!remarks.isEmpty())
                    remarks += QStringLiteral("\r\n");
                remarks += line;
            }
            setText(Field::Remarks, remarks);
        }

        if (!picture_.isEmpty())
            result_.pictures.push_back({qsizetype(result_.contacts.size()), std::move(picture_), pictureType_});
        picture_.clear();
        if (arena_.empty()) {
            result_.contacts.emplace_back();
            return;
        }
        // UTF-16 never takes more units than UTF-8 takes bytes.
        char16_t *const begin = roomForText(qsizetype(arena_.size()) + FieldCount);
        char16_t *dst = begin;
        std::array<std::uint32_t, FieldCount> separators{};
        for (Field f : AllFields) {
            dst = widenUtf8(fieldBytes(f), dst);
            separators[std::size_t(f)] = std::uint32_t(dst - begin);
            *dst++ = ContactRecord::Separator;
        }
        result_.contacts.push_back(ContactRecord::fromPacked(takeText(dst - begin), separators));
    }

    // The records' texts share blocks, as the address file's reader keeps
    // them: one allocation for some hundred contacts, not one each. A
    // record that changes gets a copy of its own text, as any shared string
    // does; a block goes with the last record that points into it.
    static constexpr qsizetype TextBlock = qsizetype(1) << 15;
    // Room for `most` characters at the end of the current block, in a new
    // block when there is not.
    char16_t *roomForText(qsizetype most)
    {
        if (block_.isNull() || block_.size() - blockUsed_ < most) {
            block_ = QString(std::max(TextBlock, most), Qt::Uninitialized);
            blockUsed_ = 0;
        }
        // Through the block's own pointer: the block is shared with the
        // records made from it, and asking it for its data would copy it.
        return block_.data_ptr().data() + blockUsed_;
    }
    // The `length` characters written into the room, as a record's string.
    QString takeText(qsizetype length)
    {
        QStringPrivate slice(block_.data_ptr()); // one more reference to the block
        slice.ptr += blockUsed_;
        slice.size = length;
        blockUsed_ += length;
        return QString(std::move(slice));
    }

    void notKept(QByteArrayView name) { ++result_.notKept[QString::fromLatin1(name).toUpper()]; }

    // The current property's value as a line of Remarks, when it is one a
    // person typed; otherwise it is counted as not kept. False on an error.
    bool keepAsLine()
    {
        const RemarksLabel *label = remarksLabelFor(content_.name);
        if (!label)
            return notKept(content_.name), true;
        QByteArrayView bytes;
        bool exact = false;
        if (!valueBytes(bytes, exact))
            return false;
        if (!bytes.data()) // an embedded picture: no text to keep
            return notKept(content_.name), true;
        QString value;
        if (label->structured) {
            const auto c = componentBytes(bytes);
            value = joinNonEmpty({textOf(c[0], scratch_), textOf(c[1], scratch_), textOf(c[2], scratch_),
                                  textOf(c[3], scratch_), textOf(c[4], scratch_), textOf(c[5], scratch_),
                                  textOf(c[6], scratch_)},
                                 u", ");
        } else {
            value = textOf(bytes, scratch_);
            if (sameNameNoCase(content_.name, "TEL") && value.startsWith(u"tel:", Qt::CaseInsensitive))
                value = QUrl::fromPercentEncoding(value.sliced(4).toUtf8());
        }
        if (value.trimmed().isEmpty())
            return true;
        if (sameNameNoCase(content_.name, "ORG") && organisation_.isEmpty())
            organisation_ = value;
        lines_ << labelledLine(label->label, kindsShown(std::span(content_.types).first(std::size_t(content_.typeCount))),
                               value);
        return true;
    }

    static QString extensionOf(QByteArrayView type)
    {
        const QString t = QString::fromLatin1(unquoted(type)).trimmed().toLower();
        if (t == u"png" || t == u"gif" || t == u"bmp" || t == u"webp")
            return t;
        if (t == u"tiff" || t == u"tif")
            return QStringLiteral("tif");
        return QStringLiteral("jpg"); // JPEG, what phones write, and the rest
    }
    QString extensionOfTypes() const
    {
        for (int i = 0; i < content_.typeCount; ++i) {
            const QByteArrayView t = content_.types[std::size_t(i)];
            if (!equalsNoCase(t, "PREF"))
                return extensionOf(t.startsWith("image/") ? t.sliced(6) : t);
        }
        return extensionOf({});
    }
    // The card's first embedded picture; a second one is not kept.
    bool keepPicture(QByteArray bytes, const QString &extension)
    {
        if (bytes.isEmpty() || !picture_.isEmpty())
            return false;
        picture_ = std::move(bytes);
        pictureType_ = extension;
        return true;
    }

    // The value that held `slot` until now, as a line of Remarks.
    void displacedAsLine(Slot slot, const PropertyRule &holder)
    {
        const RemarksLabel *label = remarksLabelFor(holder.name);
        QString value;
        if (holder.kind == Kind::Address) {
            value = joinNonEmpty({QString::fromUtf8(fieldBytes(Field::Address)), QString::fromUtf8(fieldBytes(Field::City)),
                                  QString::fromUtf8(fieldBytes(Field::State)), QString::fromUtf8(fieldBytes(Field::Zip)),
                                  QString::fromUtf8(fieldBytes(Field::Country))},
                                 u", ");
        } else if (holder.kind == Kind::Text || holder.kind == Kind::Phone) {
            value = QString::fromUtf8(fieldBytes(holder.field));
        }
        if (!label || value.isEmpty()) {
            ++result_.notKept[QString::fromLatin1(holder.name)];
            return;
        }
        lines_ << labelledLine(label->label, slotKinds_[slot], value);
    }

    // The current value as UTF-8 bytes, its transfer encoding and character
    // set undone but not its backslash escapes; `exact` when it came from
    // our own exact-form parameter. A null view for a binary value (an
    // embedded picture). False on an error, which is then set.
    bool valueBytes(QByteArrayView &out, bool &exact)
    {
        exact = false;
        if (content_.exact.data()) {
            const auto decoded =
                QByteArray::fromBase64Encoding(content_.exact.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && decoded.decoded.isValidUtf8()) {
                converted_ = decoded.decoded;
                out = converted_;
                exact = true;
                return true;
            }
        }
        if (content_.binary()) {
            out = QByteArrayView();
            return true;
        }
        QByteArrayView raw = content_.value;
        const bool quoted = content_.quotedPrintable();
        if (quoted) {
            decoded_ = decodeHexEscapes(raw, '=');
            raw = decoded_;
        }
        const QByteArrayView charset = content_.charset;
        if (charset.data() && !equalsNoCase(charset, "UTF-8")) {
            QStringDecoder decoder(charset.toByteArray().constData(), QStringDecoder::Flag::Stateless);
            if (!decoder.isValid())
                return failed(
                    QStringLiteral("unknown character set \"%1\"").arg(shownInMessage(QString::fromLatin1(charset))));
            const QString text = decoder.decode(raw);
            if (decoder.hasError())
                return failed(
                    QStringLiteral("the text is not valid %1").arg(shownInMessage(QString::fromLatin1(charset))));
            converted_ = text.toUtf8();
        } else if ((wholeFileUtf8_ && !quoted) || raw.isValidUtf8()) {
            if (!quoted) {
                out = raw;
                return true;
            }
            converted_ = raw.toByteArray();
        } else if (version4_ || charset.data()) {
            return failed(QStringLiteral("the text is not UTF-8"));
        } else {
            // 2.1 and 3.0 cards without a CHARSET came from programs that
            // wrote the desktop's code page.
            converted_ = decodeCp1252(raw).toUtf8();
        }
        if (quoted)
            converted_ = withCrLf(converted_);
        out = converted_;
        return true;
    }

    // Takes the current property, whose rule is `rule` (null for a name no
    // rule has), into the card. False on an error.
    bool property(const PropertyRule *rule)
    {
        agentPending_ = false;
        if (!rule) {
            // An embedded 2.1 card follows an AGENT without a value.
            if (sameNameNoCase(content_.name, "AGENT"))
                agentPending_ = content_.value.trimmed().isEmpty();
            return keepAsLine();
        }
        switch (rule->kind) {
        case Kind::Version: {
            const QByteArrayView v = content_.value.trimmed();
            if (v == "4.0")
                version4_ = true;
            else if (v != "3.0" && v != "2.1")
                return failed(QStringLiteral("vCard version \"%1\" is not one this program reads (2.1, 3.0, 4.0)")
                                  .arg(shownInMessage(QString::fromUtf8(v))));
            return true;
        }
        case Kind::Begin: // BEGIN is the reader's before it gets here; an END not of VCARD says nothing
        case Kind::End:
        case Kind::Structural:
            return true;
        default:
            break;
        }
        const int rank = content_.preference + rule->rankOffset;
        if (rule->kind != Kind::Names && rank >= ranks_[rule->slot])
            return keepAsLine();
        QByteArrayView bytes;
        bool exact = false;
        if (!valueBytes(bytes, exact))
            return false;
        if (!bytes.data() && content_.binary()) { // an embedded picture or sound
            if (rule->slot == SlotPicture && keepPicture(QByteArray::fromBase64(content_.value.toByteArray()),
                                                         extensionOfTypes()))
                return true;
            notKept(content_.name);
            return true;
        }
        const bool isText = exact || content_.textType();
        switch (rule->kind) {
        case Kind::Names:
            // Only wanted when there is no FN, which may come later.
            if (!haveN_) {
                nBytes_ = bytes.toByteArray();
                haveN_ = true;
            }
            return true;
        case Kind::Name:
        case Kind::Text:
            take(*rule, rank);
            setEscaped(rule->field, bytes);
            return true;
        case Kind::Phone:
            take(*rule, rank);
            // Ours say VALUE=text, so a phone typed as "tel:..." stays as typed.
            if (!isText && startsWithNoCase(bytes, "tel:")) {
                unescapedCopy_.clear();
                appendUnescaped(bytes.sliced(4), unescapedCopy_);
                if (setDerived(Field::Phone, [&](std::string &out) { return appendPercentDecoded(unescapedCopy_, out); }))
                    return true;
                bytes = bytes.sliced(4);
            }
            setEscaped(Field::Phone, bytes);
            return true;
        case Kind::Address: {
            const auto c = componentBytes(bytes);
            take(*rule, rank);
            if (c[0].isEmpty() && c[1].isEmpty())
                setEscaped(Field::Address, c[2]);
            else
                setText(Field::Address,
                        joinNonEmpty({textOf(c[0], scratch_), textOf(c[1], scratch_), textOf(c[2], scratch_)}, u", "));
            setEscaped(Field::City, c[3]);
            setEscaped(Field::State, c[4]);
            setEscaped(Field::Zip, c[5]);
            setEscaped(Field::Country, c[6]);
            return true;
        }
        case Kind::BirthDate:
            take(*rule, rank);
            if (isText || !setDerived(Field::BirthDate, [&](std::string &out) { return appendBirthDate(bytes, out); }))
                setEscaped(Field::BirthDate, bytes);
            return true;
        case Kind::Revision:
            take(*rule, rank);
            if (!setDerived(Field::LastModified, [&](std::string &out) { return appendRevision(bytes, out); }))
                setEscaped(Field::LastModified, bytes);
            return true;
        case Kind::Uri: {
            unescapedCopy_.clear();
            appendUnescaped(bytes, unescapedCopy_);
            if (!setDerived(rule->field, [&](std::string &out) { return appendLocalPath(unescapedCopy_, out); })) {
                // A web address is kept as a line; other URIs say nothing to a person.
                if (startsWithNoCase(unescapedCopy_, "http:") || startsWithNoCase(unescapedCopy_, "https:"))
                    return keepAsLine();
                // 4.0's embedded picture: data:image/png;base64,...
                const QByteArrayView uri(unescapedCopy_);
                const qsizetype comma = uri.indexOf(',');
                if (rule->slot == SlotPicture && startsWithNoCase(uri, "data:image/") && comma > 0
                    && uri.first(comma).endsWith(";base64")) {
                    const QByteArrayView mime = uri.sliced(11, comma - 11 - 7);
                    if (keepPicture(QByteArray::fromBase64(uri.sliced(comma + 1).toByteArray()), extensionOf(mime)))
                        return true;
                }
                notKept(content_.name);
                return true;
            }
            take(*rule, rank);
            return true;
        }
        case Kind::Begin:
        case Kind::End:
        case Kind::Version:
        case Kind::Structural:
            break;
        }
        return true;
    }

    // The slot goes to the current property; what held it is counted as
    // not kept.
    void take(const PropertyRule &rule, int rank)
    {
        if (holders_[rule.slot])
            displacedAsLine(rule.slot, *holders_[rule.slot]);
        holders_[rule.slot] = &rule;
        ranks_[rule.slot] = rank;
        if (rule.slot == SlotPhone || rule.slot == SlotEmail || rule.slot == SlotAddress || rule.slot == SlotOccupation) {
            if (content_.typeCount > 0) {
                slotKinds_[rule.slot] = kindsShown(std::span(content_.types).first(std::size_t(content_.typeCount)));
                anyKinds_ = true;
            } else if (anyKinds_) {
                slotKinds_[rule.slot].clear();
            }
        }
    }

    const ProgressReport &progress_;
    const char *begin_;
    const char *p_;
    const char *end_;
    qsizetype max_;
    bool wholeFileUtf8_;
    bool loneCr_; // old Macintosh line ends: CR alone

    qsizetype physicalLine_ = 0; // the last physical line read, from 1
    qsizetype lineNo_ = 0;       // where the current logical line starts
    QByteArrayView line_;
    QByteArray joined_;
    ContentLine content_;
    QByteArray decoded_, converted_, scratch_;

    bool inCard_ = false;
    qsizetype cardLine_ = 0;
    bool version4_ = false;
    std::string arena_; // the card's field texts, UTF-8
    std::array<std::pair<std::size_t, std::size_t>, FieldCount> spans_{}; // offset and length in arena_
    std::array<int, SlotCount> ranks_{};
    std::array<const PropertyRule *, SlotCount> holders_{};
    QByteArray nBytes_; // the first N, kept for a card without FN
    std::string unescapedCopy_;
    bool haveN_ = false;
    bool agentPending_ = false;  // an AGENT without a value: its card comes next
    QByteArray picture_;         // the card's embedded picture
    QString pictureType_;        // its file extension
    QStringList lines_;          // the card's values for Remarks lines
    QString organisation_;       // the card's first ORG, to name a card with no name
    std::array<QString, SlotCount> slotKinds_; // the kinds of the value each slot holds
    bool anyKinds_ = false;                    // whether any of them is set
    QString block_;                            // where the records' texts are made
    qsizetype blockUsed_ = 0;

    ImportResult result_;
};

// A large file is read in pieces, one a core, each by the one reader above
// and joined in file order. The pieces are cut only where a card ends and
// the next begins: at a line "BEGIN:VCARD" whose line before is "END:VCARD".
// No folded line starts there (its lines start with a blank), nor an
// embedded card (the END of an AGENT's card is followed by its holder's
// END), and a quoted-printable value running on over such a line leaves its
// piece inside a card, which the join sees.
qsizetype splitFrom = qsizetype(1) << 20;
int splitPieces = 0; // 0: the machine's cores, at most 8

qsizetype pieceCount()
{
    if (splitPieces > 0)
        return splitPieces;
    return std::clamp<qsizetype>(qsizetype(std::thread::hardware_concurrency()), 1, 8);
}

// Whether a piece may start at `at`, just after an LF.
bool cardStartsAfterCardEnd(QByteArrayView bytes, qsizetype at)
{
    static constexpr char Begin[] = "BEGIN:VCARD";
    const qsizetype n = sizeof Begin - 1;
    if (at + n >= bytes.size() || (bytes[at + n] != '\r' && bytes[at + n] != '\n'))
        return false;
    if (!equalsNoCase(bytes.sliced(at, n), Begin))
        return false;
    // The line before, without its line end as the reader takes it off
    // (LF, CR LF or CR CR LF).
    qsizetype stop = at - 1;
    for (int i = 0; i < 2 && stop > 0 && bytes[stop - 1] == '\r'; ++i)
        --stop;
    const qsizetype lineStart = stop >= 9 ? stop - 9 : 0;
    return stop - lineStart == 9 && (lineStart == 0 || bytes[lineStart - 1] == '\n') &&
           equalsNoCase(bytes.sliced(lineStart, 9), "END:VCARD");
}

// Where the pieces start: 0 first, each later one at the first card start
// from its share of the bytes on.
std::vector<qsizetype> pieceStarts(QByteArrayView bytes, qsizetype pieces)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 1; i < pieces; ++i) {
        // The first line start at or after the share's first byte.
        qsizetype lf = bytes.indexOf('\n', std::max(bytes.size() / pieces * i, starts.back() + 1) - 1);
        while (lf >= 0 && !cardStartsAfterCardEnd(bytes, lf + 1))
            lf = bytes.indexOf('\n', lf + 1);
        if (lf < 0)
            return starts;
        starts.push_back(lf + 1);
    }
    return starts;
}

// The pieces read on threads of their own; `progress` is called here, on
// the calling thread, with the bytes all pieces have read. Empty when a
// piece fails or the contacts are too many: the one-thread read then says
// what is wrong and where, as it would have.
std::optional<ImportResult> readInPieces(QByteArrayView bytes, const std::vector<qsizetype> &starts,
                                         qsizetype maxContacts, const ProgressReport &progress)
{
    const std::size_t count = starts.size();
    std::vector<ImportResult> results(count);
    std::vector<std::atomic<qint64>> done(count);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finishedOne;
    std::size_t finished = 0;
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            const qsizetype from = starts[i];
            const qsizetype to = i + 1 < count ? starts[i + 1] : bytes.size();
            ProgressReport report;
            if (progress) {
                report = [&done, &stop, i](qint64 read, qint64) {
                    done[i].store(read, std::memory_order_relaxed);
                    return !stop.load(std::memory_order_relaxed);
                };
            }
            results[i] = VCardReader(bytes.sliced(from, to - from), maxContacts, report, false).run();
            done[i].store(to - from, std::memory_order_relaxed);
            const std::lock_guard lock(mutex);
            ++finished;
            finishedOne.notify_one();
        });
    }
    {
        std::unique_lock lock(mutex);
        while (finished < count) {
            finishedOne.wait_for(lock, std::chrono::milliseconds(20));
            if (!progress || stop.load())
                continue;
            qint64 read = 0;
            for (const std::atomic<qint64> &d : done)
                read += d.load(std::memory_order_relaxed);
            lock.unlock();
            if (!progress(read, bytes.size()))
                stop.store(true);
            lock.lock();
        }
    }
    for (std::thread &t : threads)
        t.join();
    if (stop.load()) {
        ImportResult r;
        r.error = stoppedOnRequest();
        return r;
    }

    std::size_t contacts = 0;
    for (const ImportResult &r : results) {
        if (!r.ok())
            return std::nullopt;
        contacts += r.contacts.size();
    }
    if (qsizetype(contacts) > maxContacts)
        return std::nullopt;
    ImportResult whole = std::move(results[0]);
    whole.contacts.reserve(contacts);
    for (std::size_t i = 1; i < count; ++i) {
        ImportResult &r = results[i];
        const qsizetype before = qsizetype(whole.contacts.size());
        for (ImportResult::Picture &p : r.pictures) {
            p.contact += before;
            whole.pictures.push_back(std::move(p));
        }
        std::move(r.contacts.begin(), r.contacts.end(), std::back_inserter(whole.contacts));
        for (auto it = r.notKept.cbegin(); it != r.notKept.cend(); ++it)
            whole.notKept[it.key()] += it.value();
        whole.namedFromN += r.namedFromN;
        whole.unnamed += r.unnamed;
    }
    return whole;
}

} // namespace

namespace testing {
void setVCardPieces(qsizetype fromBytes, int pieces)
{
    splitFrom = pieces > 0 ? fromBytes : qsizetype(1) << 20;
    splitPieces = pieces;
}
} // namespace testing

ImportResult readVCards(QByteArrayView bytes, qsizetype maxContacts, const ProgressReport &progress)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (bytes.size() >= splitFrom && !VCardReader::endsLinesWithCr(bytes)) {
        const std::vector<qsizetype> starts = pieceStarts(bytes, pieceCount());
        if (starts.size() > 1) {
            if (std::optional<ImportResult> read = readInPieces(bytes, starts, maxContacts, progress))
                return std::move(*read);
        }
    }
    return VCardReader(bytes, maxContacts, progress).run();
}

} // namespace oskelo
