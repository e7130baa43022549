// The settings file: looking up any key in any bytes is safe; a value that
// the writer accepts reads back as written (blanks around it and one pair of
// quotes dropped, as the reader always does), and every other key keeps the
// value it had.
#include "core/Cp1252.h"
#include "core/IniFile.h"
#include "fuzz/FuzzSupport.h"

#include <QList>

#include <cstddef>
#include <cstdint>

using namespace oskelo;

namespace {

QString asRead(QString value)
{
    qsizetype b = 0, e = value.size();
    while (b < e && (value[b] == u' ' || value[b] == u'\t'))
        ++b;
    while (e > b && (value[e - 1] == u' ' || value[e - 1] == u'\t'))
        --e;
    value = value.sliced(b, e - b);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // file NUL section NUL key NUL value
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray file = parts.value(0);
    const QString section = decodeCp1252(parts.value(1));
    const QString key = decodeCp1252(parts.value(2));
    const QString value = decodeCp1252(parts.value(3));

    struct Probe
    {
        QString section, key;
    };
    const Probe probes[] = {
        {QStringLiteral("User"), QStringLiteral("Name")},
        {QStringLiteral("User"), QStringLiteral("Password")},
        {QStringLiteral("Window Settings"), QStringLiteral("Top")},
        {section, key + u'x'},
        {section + u'x', key},
    };
    std::optional<QString> before[std::size(probes)];
    for (std::size_t i = 0; i < std::size(probes); ++i)
        before[i] = iniLookup(file, probes[i].section, probes[i].key);
    (void)iniLookup(file, section, key);

    const std::optional<QByteArray> written = iniAssign(file, section, key, value);
    if (!written)
        return 0;
    fuzz::require(iniLookup(*written, section, key) == asRead(value), "an assigned value reads back");
    for (std::size_t i = 0; i < std::size(probes); ++i) {
        if (probes[i].section.compare(section, Qt::CaseInsensitive) == 0
            && probes[i].key.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        fuzz::require(iniLookup(*written, probes[i].section, probes[i].key) == before[i], "other keys keep their values");
    }
    // Assigning the same again changes nothing more.
    fuzz::require(iniAssign(*written, section, key, value) == written, "a second assignment is a no-op");
    return 0;
}
