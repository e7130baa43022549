#pragma once
// Reading the small numbers of dates and times at a position of a text or of
// its bytes, for the vCard writer (the program's "m/d/yy hh:mm AM/PM" stamp,
// "m/d/yyyy" dates) and reader (19970704T140500). Templates over QStringView
// and QByteArrayView, so both read with one set of rules. And the value of a
// hex digit, for the escapes of the vCard reader and of the sync state's JSON.

#include <QByteArrayView>
#include <QChar>
#include <QStringView>

namespace oskelo {

inline int codeUnit(QChar c)
{
    return c.unicode();
}
inline int codeUnit(char c)
{
    return static_cast<unsigned char>(c);
}

// Reads a number of one or two digits without a leading zero at `i`.
template <typename View>
inline bool shortNumber(View t, qsizetype &i, int &value)
{
    if (i >= t.size() || t[i] < u'1' || t[i] > u'9')
        return false;
    value = codeUnit(t[i++]) - '0';
    if (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
        value = value * 10 + (codeUnit(t[i++]) - '0');
    return true;
}

// Reads exactly `digits` digits at `i`.
template <typename View>
inline bool fixedNumber(View t, qsizetype &i, int digits, int &value)
{
    if (t.size() - i < digits)
        return false;
    value = 0;
    for (int k = 0; k < digits; ++k, ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return false;
        value = value * 10 + (codeUnit(t[i]) - '0');
    }
    return true;
}

// The value of the hex digit `c` (either case), or -1.
inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace oskelo
