/*
 * Normalises text so that different ways of writing the same thing compare equal. For searching,
 * characters are folded through a table built at first use, with umlauts either reduced to the
 * base letter or written out. For finding duplicates, nationalPhoneKey() and nameKey() go further
 * and drop whatever two entries may write differently; their results are meant for comparing, not
 * for showing.
 */
#include "finding/SearchText.h"

#include <QChar>

#include <array>
#include <memory>

namespace oskelo {
namespace {

// What a UTF-16 code unit folds to: one or two code units (second 0 when
// one). Worked out once for all 65536, so folding a whole book is a table
// look-up a character.
struct Folding
{
    char16_t first;
    char16_t second;
};

// "É" decomposes to "E" and an accent; the first character is kept and case-folded to "e".
char16_t baseLetter(char32_t c)
{
    // Canonical decompositions only: those put the base letter first and
    // the accents after it. A compatibility one ("½" as "1⁄2") is no base.
    for (int depth = 0; depth < 4; ++depth) {
        if (QChar::decompositionTag(c) != QChar::Canonical)
            break;
        const QString d = QChar::decomposition(c);
        if (d.isEmpty())
            break;
        c = d.at(0).unicode();
    }
    return char16_t(QChar::toCaseFolded(c));
}

Folding foldingOf(char16_t c)
{
    // These letters have no canonical decomposition, so baseLetter() would not take them to plain
    // Latin letters. With them "Straße" folds to "strasse".
    switch (c) {
    case u'ß': case u'ẞ': return {u's', u's'};
    case u'Æ': case u'æ': return {u'a', u'e'};
    case u'Œ': case u'œ': return {u'o', u'e'};
    case u'Þ': case u'þ': return {u't', u'h'};
    case u'Ø': case u'ø': return {u'o', 0};
    case u'Ð': case u'ð': case u'Đ': case u'đ': return {u'd', 0};
    case u'Ł': case u'ł': return {u'l', 0};
    case u'ı': return {u'i', 0};
    default: break;
    }
    // A character beyond 16 bits arrives as two surrogates; leaving both unchanged lets it still
    // match itself.
    if (QChar::isSurrogate(c))
        return {c, 0};
    return {baseLetter(c), 0};
}

const std::array<Folding, 65536> &foldingTable()
{
    // Built on the first call and kept for the program's life. At 65536 entries of 4 bytes it
    // takes 256 KB, held on the heap.
    static const std::unique_ptr<std::array<Folding, 65536>> table = [] {
        auto t = std::make_unique<std::array<Folding, 65536>>();
        for (std::size_t c = 0; c < t->size(); ++c)
            (*t)[c] = foldingOf(char16_t(c));
        return t;
    }();
    return *table;
}

// The second letter of an umlaut written out ("ue" for "ü"), or 0.
char16_t umlautTail(char16_t c)
{
    switch (c) {
    case u'ä': case u'Ä': case u'ö': case u'Ö': case u'ü': case u'Ü': return u'e';
    default: return 0;
    }
}

bool isPhonePunctuation(QChar c)
{
    switch (c.unicode()) {
    case u' ': case u'\u00A0': case u'-': case u'(': case u')': case u'.': case u'/': case u'+': return true;
    default: return false;
    }
}

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

} // namespace

// Adds to `out` without clearing it, so a caller can gather many texts in one buffer. "Müller"
// gives "muller" as Plain and "mueller" as Umlauts.
void appendFolded(QStringView text, Spelling spelling, QString &out)
{
    const std::array<Folding, 65536> &table = foldingTable();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const Folding f = table[c];
        out.append(QChar(f.first));
        if (spelling == Spelling::Umlauts) {
            if (const char16_t tail = umlautTail(c)) {
                out.append(QChar(tail));
                continue;
            }
        }
        if (f.second)
            out.append(QChar(f.second));
    }
}

QString folded(QStringView text, Spelling spelling)
{
    QString out;
    // Only a first estimate: "ß" or a written-out umlaut makes the result longer than the text.
    out.reserve(text.size());
    appendFolded(text, spelling, out);
    return out;
}

bool hasUmlaut(QStringView text)
{
    for (const QChar c : text) {
        if (umlautTail(c.unicode()))
            return true;
    }
    return false;
}

QString phoneDigits(QStringView text)
{
    QString out;
    for (const QChar c : text) {
        if (isAsciiDigit(c))
            out.append(c);
    }
    return out;
}

// Needs at least one digit and nothing but digits and phone punctuation: "(030) 12-3" passes,
// "Room 12" and a lone "+" do not.
bool looksLikePhoneNumber(QStringView text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (isAsciiDigit(c))
            digit = true;
        else if (!isPhonePunctuation(c))
            return false;
    }
    return digit;
}

// Expects ASCII digits with the "+" or "00" already gone. Codes starting with 1 or 7 have one
// digit, the listed pairs two, the rest three: "4930..." gives 2, "3531..." gives 3. The result
// never exceeds the number of digits given.
int countryCodeLength(QStringView digits)
{
    if (digits.isEmpty() || digits.at(0) == u'0')
        return 0;
    if (digits.at(0) == u'1' || digits.at(0) == u'7')
        return 1;
    if (digits.size() < 2)
        return int(digits.size());
    const int two = (digits.at(0).unicode() - u'0') * 10 + (digits.at(1).unicode() - u'0');
    switch (two) {
    case 20: case 27:
    case 30: case 31: case 32: case 33: case 34: case 36: case 39:
    case 40: case 41: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
    case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58:
    case 60: case 61: case 62: case 63: case 64: case 65: case 66:
    case 81: case 82: case 84: case 86:
    case 90: case 91: case 92: case 93: case 94: case 95: case 98:
        return 2;
    default:
        return int(std::min<qsizetype>(3, digits.size()));
    }
}

QString nationalPhoneKey(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    QString d = phoneDigits(trimmed);
    // The "+" must be looked for in the text itself, as phoneDigits() drops it.
    bool international = trimmed.startsWith(u'+');
    if (!international && d.startsWith(QStringLiteral("00"))) {
        international = true;
        d.remove(0, 2);
    }
    // Without an international prefix, eleven digits starting with 1 are read as a number with
    // country code 1, so "1 212 555 0199" and "+1 212 555 0199" both give "2125550199".
    if (international)
        d.remove(0, countryCodeLength(d));
    else if (d.size() == 11 && d.startsWith(u'1'))
        d.remove(0, 1);
    // Comes after the country code is removed, so "+49 (0)30 1234567" loses its inner zero too and
    // gives "301234567", the same as "030 1234567".
    if (d.startsWith(u'0'))
        d.remove(0, 1);
    // Too few digits say little about a person; the empty key tells the caller to make no match
    // from them.
    if (d.size() < MinimumPhoneDigits)
        return {};
    return d;
}

// Turns the text round at the first comma, so "Smith, John" and "John Smith" both give
// "johnsmith". Further commas are dropped with the blanks.
QString nameKey(QStringView name)
{
    QString ordered;
    const qsizetype comma = name.indexOf(u',');
    if (comma >= 0)
        ordered = name.mid(comma + 1).toString() + u' ' + name.left(comma).toString();
    else
        ordered = name.toString();
    const QString f = folded(ordered, Spelling::Plain);
    QString key;
    key.reserve(f.size());
    for (const QChar c : f) {
        if (c.isSpace() || c == u',')
            continue;
        // Drops an "e" after a, o or u, so "Mueller" and "Müller" both give "muller". The test
        // looks at the last letter kept, even across a blank: "Anna Eder" gives "annader". Since
        // both sides of a comparison are treated alike, equal names stay equal.
        if (c == u'e' && !key.isEmpty()) {
            const QChar before = key.back();
            if (before == u'a' || before == u'o' || before == u'u')
                continue;
        }
        key.append(c);
    }
    return key;
}

} // namespace oskelo
