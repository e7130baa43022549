// The dial-string composer and the dial command: from any settings and
// contact fields the composer gives what its rule gives; a number
// goes into a dial command only when nothing in it would end the command
// early, as a modem reads it (seven bits a character, so a byte whose low
// seven bits are a control character, ";" or '"' counts as one); and the
// refusal judges each character on its own, so a composed string is refused
// exactly when a part of it that reaches the string is.
#include "comms/DialCommand.h"
#include "comms/DialString.h"
#include "core/Cp1252.h"
#include "core/ProgramState.h"
#include "fuzz/FuzzSupport.h"

#include <QList>

#include <cstddef>
#include <cstdint>

using namespace oskelo;

namespace {

// Text from fuzzed bytes: Windows-1252, or raw UTF-16 code units (lone
// surrogates included) when `wide`.
QString text(const QByteArray &bytes, bool wide)
{
    if (!wide)
        return decodeCp1252(bytes);
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
}

// 1-based InStr, Mid and Trim (blanks only), as the rule is written.
qsizetype inStr(const QString &s, QChar c) { return s.indexOf(c) + 1; }
QString midFrom(const QString &s, qsizetype start) { return start > s.size() ? QString() : s.mid(start - 1); }
QString trim(QString s)
{
    while (s.startsWith(u' '))
        s.remove(0, 1);
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

QString reference(const UserSettings &settings, const QString &phone, const QString &contactCountry)
{
    QString prefix;
    if (!settings.PhonePrefix.isEmpty())
        prefix = settings.PhonePrefix + QStringLiteral(",");
    QString number = trim(phone);
    if (settings.Country == QStringLiteral("United States")) {
        if (contactCountry != settings.Country) {
            prefix += QStringLiteral("011 ");
        } else {
            const qsizetype s = inStr(phone, u'(') + 1;
            const qsizetype e = inStr(phone, u')');
            if (e < s)
                number = trim(midFrom(phone, e + 1));
            else if (phone.mid(s - 1, e - s) == settings.AreaCode)
                number = trim(midFrom(phone, e + 1));
            else
                prefix += QStringLiteral("1 ");
        }
    }
    return prefix + number;
}

bool faulty(const QString &s) { return dialNumberFault(s).has_value(); }

// Whether any single character (a surrogate pair as one) would be refused.
bool anyFaultyCharacter(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qsizetype n = s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
        if (faulty(s.mid(i, n)))
            return true;
        i += n - 1;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte: which texts are wide, whether the user is in the
    // United States, whether the contact shares the user's country.
    const std::uint8_t mode = data[0];
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)).split('\0');
    UserSettings settings;
    settings.PhonePrefix = text(parts.value(0), mode & 1);
    settings.AreaCode = text(parts.value(1), mode & 2);
    const QString phone = text(parts.value(2), mode & 4);
    settings.Country = (mode & 8) ? QStringLiteral("United States") : text(parts.value(3), mode & 16);
    const QString contactCountry = (mode & 32) ? settings.Country : text(parts.value(4), mode & 16);

    const QString dial = DialString(settings, phone, contactCountry);
    fuzz::require(dial == reference(settings, phone, contactCountry), "the dial string follows the rule");

    fuzz::require(faulty(dial) == anyFaultyCharacter(dial), "a number is refused exactly for a refused character");
    // The composer adds only digits, blanks and a comma: a refused string
    // has its refused character from the prefix or the phone.
    if (faulty(dial))
        fuzz::require(faulty(settings.PhonePrefix) || faulty(phone), "the composer adds nothing refused");
    if (!faulty(settings.PhonePrefix) && !faulty(phone))
        fuzz::require(!faulty(dial), "parts that may be dialled compose a string that may be");

    if (faulty(dial))
        return 0;
    const QByteArray command = dialCommand(dial);
    fuzz::require(command.startsWith("ATDT") && command.endsWith(";\r"), "the command's frame");
    const QByteArray number = command.sliced(4, command.size() - 6);
    fuzz::require(decodeCp1252(number) == dial, "the number goes out byte for byte");
    for (char c : number) {
        const unsigned char low = static_cast<unsigned char>(c) & 0x7F;
        fuzz::require(low >= 0x20 && low != 0x7F && low != ';' && low != '"',
                      "nothing in a dialled number ends the command");
    }
    return 0;
}
