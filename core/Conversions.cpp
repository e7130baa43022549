/*
 * Reads numbers and truth values out of text and rounds doubles to int. Two scanners, one for
 * radix literals and one for decimals, each return how many characters they took from the start of
 * the text, with 0 for no match. toNumber accepts a result only when the scanner used the whole
 * trimmed text, while leadingNumber takes whatever prefix was read. toTruth tries its two words
 * first and then falls back on toNumber.
 */
#include "core/Conversions.h"

#include <QString>

#include <climits>
#include <cmath>

namespace oskelo {
namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView trimBlanks(QStringView t)
{
    while (!t.isEmpty() && isBlank(t.front()))
        t = t.sliced(1);
    while (!t.isEmpty() && isBlank(t.back()))
        t.chop(1);
    return t;
}

// Reads a decimal number from the start of `t`; returns how many characters
// it took (0 when none) and the value.
qsizetype scanDecimal(QStringView t, double &value)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    bool digits = false;
    // isDigit() also accepts the decimal digits of other scripts, so the bound of 128 keeps this
    // to 0 to 9.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    // The exponent counts only if a digit follows it: "12e+" leaves `end` at 2, so leadingNumber
    // gives 12 and toNumber refuses the text.
    qsizetype end = i;
    if (i < n && (t[i] == u'e' || t[i] == u'E' || t[i] == u'd' || t[i] == u'D')) {
        qsizetype j = i + 1;
        if (j < n && (t[j] == u'+' || t[j] == u'-'))
            ++j;
        const qsizetype expDigits = j;
        while (j < n && t[j].isDigit() && t[j].unicode() < 128)
            ++j;
        if (j > expDigits)
            end = j;
    }
    QString number = t.first(end).toString();
    for (auto &c : number) {
        if (c == u'd' || c == u'D')
            c = u'e';
    }
    bool ok = false;
    value = number.toDouble(&ok);
    return ok ? end : 0;
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// "&H" or "&O" literal at the start of `t`.
qsizetype scanRadix(QStringView t, double &value)
{
    if (t.size() < 3 || t[0] != u'&')
        return 0;
    const QChar kind = t[1].toUpper();
    const int base = kind == u'H' ? 16 : kind == u'O' ? 8 : 0;
    if (!base)
        return 0;
    qsizetype i = 2;
    // Summing in a double means a long literal cannot overflow an integer; it may lose precision
    // or reach infinity, which the callers test for. "&H1F" runs 1, then 1 * 16 + 15 = 31.
    double v = 0;
    for (; i < t.size(); ++i) {
        const int d = digitValue(t[i]);
        if (d < 0 || d >= base)
            break;
        v = v * base + d;
    }
    if (i == 2)
        return 0;
    value = v;
    return i;
}

} // namespace

std::optional<double> toNumber(QStringView text)
{
    const QStringView t = trimBlanks(text);
    if (t.isEmpty())
        return std::nullopt;
    double value = 0;
    qsizetype used = scanRadix(t, value);
    if (!used)
        used = scanDecimal(t, value);
    if (!used || used != t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> toTruth(QStringView text)
{
    const QStringView t = trimBlanks(text);
    if (t.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    if (const auto n = toNumber(t))
        return *n != 0;
    return std::nullopt;
}

double leadingNumber(QStringView text)
{
    QStringView t = text;
    while (!t.isEmpty() && (isBlank(t.front()) || t.front() == u'\n' || t.front() == u'\r'))
        t = t.sliced(1);
    double value = 0;
    if (scanRadix(t, value) || scanDecimal(t, value))
        return std::isfinite(value) ? value : 0;
    return 0;
}

int roundHalfEven(double value)
{
    // NaN compares false with both bounds below and would reach the int cast, which is undefined
    // for it.
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value); // default rounding mode: half to even
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

} // namespace oskelo
