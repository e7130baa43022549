#include "dialogs/SetupValues.h"

#include "core/Conversions.h"
#include "core/IniFile.h"
#include "core/PasswordDigest.h"
#include "core/Settings.h"

#include <QDir>

#include <cmath>

namespace oskelo {

bool checkedFromSetting(QStringView setting)
{
    return leadingNumber(setting) != 0;
}

QString settingFromChecked(bool checked)
{
    return checked ? QStringLiteral("1") : QStringLiteral("0");
}

int comPortEntry(QStringView setting)
{
    const std::optional<double> number = toNumber(setting);
    if (!number || !std::isfinite(*number))
        return -1;
    // The entry is the number less one, rounded as a list index takes it.
    const int entry = roundHalfEven(*number - 1);
    return entry >= 0 && entry < ComPortCount ? entry : -1;
}

QString comPortSetting(int entry)
{
    return QString::number(entry >= 0 && entry < ComPortCount ? entry + 1 : 0);
}

UserValues userValuesToStore(const UserSettings &s)
{
    UserValues out;
    const QString digest = storedPasswordValue(s.Password);
    out.digestFailed = !s.Password.isEmpty() && digest.isEmpty();
    out.values = {{
        {QStringLiteral("Name"), s.Name},
        {QStringLiteral("Email address"), s.EmailAddress},
        {QStringLiteral("Password"), digest},
        {QStringLiteral("Startup file"), s.StartupFile},
        {QStringLiteral("Load file"), s.LoadFile},
        {QStringLiteral("Areacode"), s.AreaCode},
        {QStringLiteral("Phone"), s.Phone},
        {QStringLiteral("PhonePrefix"), s.PhonePrefix},
        {QStringLiteral("ComPort"), s.ComPort},
        {QStringLiteral("SMTP Server"), s.SmtpServer},
        {QStringLiteral("Alternate Server"), s.AlternateServer},
        {QStringLiteral("Return Address"), s.ReturnAddress},
        {QStringLiteral("Country"), s.Country},
        {QStringLiteral("Sound"), s.Sound},
    }};
    return out;
}

QStringList WriteUserSettings(const UserSettings &settings)
{
    const UserValues store = userValuesToStore(settings);
    QStringList failed;
    std::vector<IniAssignment> batch;
    for (const UserValue &v : store.values) {
        // Without a digest the old value stays rather than the password.
        if (v.key == QLatin1String("Password") && store.digestFailed) {
            failed << v.key;
            continue;
        }
        batch.push_back({UserSection, v.key, v.value});
    }
    // One replacement of the file for all fourteen keys.
    if (WriteIniValues(batch))
        return failed;
    // Either some values cannot be held by the file (those were skipped, the
    // rest stored) or the file could not be written at all.
    QStringList refused;
    for (const IniAssignment &a : batch) {
        if (!iniAssign({}, a.section, a.key, a.text))
            refused << a.key;
    }
    if (refused.isEmpty()) {
        for (const IniAssignment &a : batch)
            refused << a.key;
    }
    return failed + refused;
}

QString userSettingsFailureText(const QString &settingsPath, const QStringList &keys)
{
    QStringList quoted;
    for (const QString &k : keys)
        quoted << u'"' + k + u'"';
    return QStringLiteral("The settings file %1 could not be written. Not saved: %2. These values are used until "
                          "the program ends; the file keeps the old ones.")
        .arg(QDir::toNativeSeparators(settingsPath), quoted.join(QStringLiteral(", ")));
}

} // namespace oskelo
