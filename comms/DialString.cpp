#include "comms/DialString.h"

#include "core/ProgramState.h"

namespace oskelo {
namespace {

// Blanks only, as the numbers are typed: a tab or other control character
// stays and is refused when dialled.
QString trimBlanks(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    return text.sliced(from, to - from).toString();
}

const QString HomeCountry = QStringLiteral("United States");

} // namespace

QString DialString(const UserSettings &settings, const QString &phone, const QString &contactCountry)
{
    QString prefix;
    // The comma makes the modem pause after the outside-line digit.
    if (!settings.PhonePrefix.isEmpty())
        prefix = settings.PhonePrefix + u',';
    QString number = trimBlanks(phone);

    if (settings.Country == HomeCountry) {
        if (contactCountry != settings.Country) {
            prefix += QStringLiteral("011 ");
        } else {
            // 1-based positions: s is just after the first "(", e is the
            // first ")"; 0 where there is none.
            const qsizetype s = phone.indexOf(u'(') + 2;
            const qsizetype e = phone.indexOf(u')') + 1;
            if (e < s) {
                // No area code to cut out: a local call with what follows the
                // ")" (the whole phone when there is none).
                number = trimBlanks(QStringView(phone).sliced(e));
            } else if (QStringView(phone).sliced(s - 1, e - s) == settings.AreaCode) {
                number = trimBlanks(QStringView(phone).sliced(e));
            } else {
                prefix += QStringLiteral("1 ");
            }
        }
    }
    return prefix + number;
}

} // namespace oskelo
