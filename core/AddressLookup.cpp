#include "core/AddressLookup.h"

#include "core/Cp1252.h"
#include "core/DataFiles.h"

#include <QFile>

namespace oskelo {
namespace {

constexpr int CountryFields = 3;
constexpr int ZipFields = 4;

QString openFailureText(const QFile &file)
{
    return QStringLiteral("The file %1 cannot be opened: %2.").arg(file.fileName(), file.errorString());
}

// Runs `onEntry` on every entry of the country file until it returns false;
// gives the failure text, empty when the scan ended without one.
template <typename OnEntry>
QString scanCountries(const QString &path, OnEntry onEntry)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return openFailureText(file);
    DataFileReader reader(file, path);
    while (reader.next(CountryFields) == DataFileReader::Status::Entry) {
        CountryEntry entry;
        entry.name = reader.text(0);
        if (!reader.number16(1, entry.prefix))
            break;
        entry.suffix = reader.text(2);
        if (!onEntry(std::move(entry)))
            return {};
    }
    return reader.errorText();
}

} // namespace

CountryListResult readCountryNames(const QString &path)
{
    CountryListResult result;
    result.error = scanCountries(path, [&result](CountryEntry &&entry) {
        result.names.append(std::move(entry.name));
        return true;
    });
    return result;
}

CountryLookupResult findCountry(const QString &path, const QString &name)
{
    CountryLookupResult result;
    result.error = scanCountries(path, [&result, &name](CountryEntry &&entry) {
        if (entry.name != name)
            return true;
        result.entry = std::move(entry);
        return false;
    });
    return result;
}

ZipLookupResult findZip(const QString &path, const QString &zip)
{
    ZipLookupResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = openFailureText(file);
        return result;
    }
    // Compared as the file's bytes, so the long scan decodes only the match.
    // A zip the code page cannot hold matches nothing, but the file is still
    // read through, so that damage in it is reported all the same.
    QByteArray wanted;
    const bool matchable = appendCp1252(zip, wanted);
    DataFileReader reader(file, path);
    while (reader.next(ZipFields) == DataFileReader::Status::Entry) {
        if (matchable && reader.field(0) == QByteArrayView(wanted)) {
            result.place = reader.text(3);
            return result;
        }
    }
    result.error = reader.errorText();
    return result;
}

std::optional<CityAndState> splitPlace(const QString &place)
{
    const qsizetype comma = place.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // The place is "City, ST", padded with blanks: only blanks are trimmed
    // from the state, since a tab or other white space would be part of the
    // data.
    QStringView state = QStringView(place).sliced(std::min(comma + 2, place.size()));
    while (!state.isEmpty() && state.front() == u' ')
        state = state.sliced(1);
    while (!state.isEmpty() && state.back() == u' ')
        state.chop(1);
    return CityAndState{place.left(comma), state.toString()};
}

QString placeWithoutCommaText(const QString &zip, const QString &place)
{
    return QStringLiteral("The place \"%1\" of zip code %2 holds no comma between city and state.").arg(place, zip);
}

QString zipFileFailureText(const QString &failure)
{
    return failure +
           QStringLiteral(" Make sure you have the file zipcodes.txt in your application directory. If not, please "
                          "download it from ") +
           QString::fromUtf16(ZipCodeDownloadPage);
}

QString countryInfoText(const CountryEntry &entry)
{
    // A number that is not negative is written with a leading blank where
    // the minus sign would stand.
    const QString prefix =
        entry.prefix < 0 ? QString::number(entry.prefix) : QStringLiteral(" ") + QString::number(entry.prefix);
    return QStringLiteral("Country:           ") + entry.name + QStringLiteral("\r\nPhone prefix:   ") + prefix +
           QStringLiteral("\r\nInternet suffix:   .") + entry.suffix.toLower();
}

} // namespace oskelo
