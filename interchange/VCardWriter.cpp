// The vCard writer: every field of a contact as vCard 3.0 or 4.0 text,
// written straight into one buffer for the whole book.

#include "interchange/VCard.h"

#include "interchange/ContactUid.h"
#include "interchange/Digits.h"
#include "interchange/Utf8.h"

#include <QDate>

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace oskelo {
namespace {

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
        if (bytes.isEmpty())
            return; // its data may be null, which memcpy must not be given
        std::memcpy(room(bytes.size()), bytes.data(), std::size_t(bytes.size()));
        length_ += bytes.size();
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
            bool pair = false;
            at += putUtf8Character(c, i < n ? s[i] : char16_t(0), dst + at, pair);
            i += pair;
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
    QByteArray utf8;
    appendUtf8(path, utf8);
    for (const char byte : utf8) {
        const auto b = static_cast<unsigned char>(byte);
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

// The year a two-digit stamp year stands for: 1930 to 2029, the window in
// which the stamps' writer reads two-digit years, so that each stamp comes
// back with the year it was written in.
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
    CardWriter(QByteArray &out, qsizetype expected, VCardVersion version)
        : out_(out, expected), version_(version)
    {
    }
    void finish() { out_.finish(); }

    void write(const ContactRecord &r)
    {
        out_.put(version_ == VCardVersion::V3 ? QByteArrayView("BEGIN:VCARD\r\nVERSION:3.0\r\n")
                                              : QByteArrayView("BEGIN:VCARD\r\nVERSION:4.0\r\n"));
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
        // Address books that sync or list cards want a UID on each.
        out_.put("UID:");
        out_.put(contactUid(r).toLatin1());
        out_.put("\r\n");
        // A plain value, as every reader takes a phone; only a number typed
        // as a tel: URI says it is text, or it would be read back without
        // its "tel:".
        const QStringView phone = r.view(Field::Phone);
        optionalText(phone.startsWith(u"tel:", Qt::CaseInsensitive) ? QByteArrayView("TEL;VALUE=text")
                                                                    : QByteArrayView("TEL"),
                     phone);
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
        // In 3.0 a picture or sound is embedded unless it says it is a URI.
        const bool v3 = version_ == VCardVersion::V3;
        optionalUri(v3 ? QByteArrayView("PHOTO;VALUE=uri") : QByteArrayView("PHOTO"), r.view(Field::PicturePath));
        optionalUri(v3 ? QByteArrayView("SOUND;VALUE=uri") : QByteArrayView("SOUND"), r.view(Field::SoundPath));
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
    VCardVersion version_;
    std::string fold_;
};

} // namespace

QByteArray writeVCards(std::span<const ContactRecord> contacts, VCardVersion version)
{
    QByteArray out;
    qsizetype estimate = 0;
    for (const ContactRecord &r : contacts)
        estimate += r.packed().size() * 3 / 2 + 210;
    CardWriter writer(out, estimate, version);
    for (const ContactRecord &r : contacts)
        writer.write(r);
    writer.finish();
    return out;
}

} // namespace oskelo
