#pragma once
// The record editor's help with addresses, without any window: the country
// list and a country's prefix and suffix from codes.txt, and the city and
// state of a zip code from zipcodes.txt.
//
// Every lookup opens its file, scans it from the top and closes it again;
// nothing is cached, so a file replaced while the program runs is used at
// the next click. A failure (the file cannot be opened or read, or a line is
// damaged) comes back as a sentence for a message box, with what was read
// before it.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace oskelo {

// Where a user can get the zip-code table again, named in the message shown
// when it is missing or damaged: the source the shipped table was made from.
inline constexpr char16_t ZipCodeDownloadPage[] = u"https://github.com/davglass/zipcodes";

// The texts the lookups show.
inline constexpr char16_t ZipNotFoundText[] = u"Zipcode not found!";
inline constexpr char16_t CountryNotFoundText[] = u"Country not found!";

struct CountryEntry
{
    QString name;
    std::int16_t prefix = 0;
    QString suffix;
};

struct CountryListResult
{
    QStringList names; // file order, duplicates kept; those before a failure
    QString error;     // empty when the whole file was read
};

struct CountryLookupResult
{
    std::optional<CountryEntry> entry; // the first entry of that exact name
    QString error;                     // empty unless the scan failed before a match
};

struct ZipLookupResult
{
    std::optional<QString> place; // field 4 of the first entry of that exact zip
    QString error;                // empty unless the scan failed before a match
};

// The country names of the file at `path` (three fields a line: name,
// 16-bit prefix, suffix).
CountryListResult readCountryNames(const QString &path);

// The first entry of the file at `path` whose name equals `name` exactly
// (case and blanks count).
CountryLookupResult findCountry(const QString &path, const QString &name);

// The place of the first entry of the file at `path` (four fields a line:
// zip, two unused, place) whose zip equals `zip` exactly; `zip` is not
// trimmed.
ZipLookupResult findZip(const QString &path, const QString &zip);

struct CityAndState
{
    QString city;
    QString state;
};

// Cuts a place "City, ST" at its first comma: the city is everything before
// it, untrimmed; the state is everything from the second character after it,
// without blanks around it (so "City,ST" gives "T"). Nothing when the place
// holds no comma.
std::optional<CityAndState> splitPlace(const QString &place);

// The failure text for a matching place that holds no comma.
QString placeWithoutCommaText(const QString &zip, const QString &place);

// A zip-code failure as Verify shows it: the failure's text followed by how
// to get the file back.
QString zipFileFailureText(const QString &failure);

// The three lines "Info" shows, joined by CR LF.
QString countryInfoText(const CountryEntry &entry);

} // namespace oskelo
