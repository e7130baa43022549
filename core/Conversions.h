#pragma once
// The conversions that the settings and the sound rule make from stored
// text: in the C locale, so that a settings file reads the same on every
// desktop, and with blanks around the text ignored, since a file edited by
// hand often has them.

#include <QStringView>

#include <optional>

namespace oskelo {

// The text as a number: optional sign, decimal digits with an optional
// fraction and exponent ("12", "-1", "2.5", "1e3"), or a hexadecimal "&H1F"
// or octal "&O17" literal. Nothing when the text is anything else ("abc",
// "12abc", the empty text).
std::optional<double> toNumber(QStringView text);

// "True" or "False" in any letter case, or a number with 0 for false.
std::optional<bool> toTruth(QStringView text);

// The number that the text begins with, 0 when it begins with none: leading
// blanks are skipped and the longest numeric prefix counts ("1abc" is 1,
// "abc" is 0).
double leadingNumber(QStringView text);

// Rounded to the nearest whole number, a half to the even neighbour
// (9.75 gives 10, 10.5 gives 10, 11.5 gives 12). Saturates at the int range.
int roundHalfEven(double value);

} // namespace oskelo
