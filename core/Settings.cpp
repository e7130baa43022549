#include "Settings.h"

#include "AddressFile.h"
#include "Conversions.h"
#include "IniFile.h"
#include "ProgramState.h"

#include <QFile>

namespace oskelo {
namespace {

QByteArray settingsBytes()
{
    QFile file(state().SettingsPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<double> number(const QString &key)
{
    return toNumber(ReadIniValue(WindowSection, key));
}

} // namespace

QString ReadIniValue(const QString &section, const QString &key)
{
    if (state().SettingsPath.isEmpty())
        return {};
    const std::optional<QString> value = iniLookup(settingsBytes(), section, key);
    if (!value)
        return {};
    return value->left(IniValueLimit);
}

bool WriteIniValue(const QString &section, const QString &key, const QString &text)
{
    const QString &path = state().SettingsPath;
    if (path.isEmpty())
        return false;
    const std::optional<QByteArray> updated = iniAssign(settingsBytes(), section, key, text);
    if (!updated)
        return false;
    return replaceFileDurably(path, *updated);
}

WindowSettings readWindowSettings()
{
    WindowSettings w;
    w.top = number(QStringLiteral("Top"));
    w.left = number(QStringLiteral("Left"));
    w.width = number(QStringLiteral("Width"));
    w.height = number(QStringLiteral("Height"));
    w.fontName = ReadIniValue(WindowSection, QStringLiteral("Fontname"));
    w.fontSize = roundHalfEven(number(QStringLiteral("Fontsize")).value_or(0));
    w.fontBold = toTruth(ReadIniValue(WindowSection, QStringLiteral("FontBold")));
    w.fontItalic = toTruth(ReadIniValue(WindowSection, QStringLiteral("FontItalic")));
    for (int i = 0; i < 4; ++i)
        w.columns[std::size_t(i)] = number(QStringLiteral("Column%1").arg(i + 1));
    return w;
}

void readUserSettings()
{
    UserSettings &s = state().Settings;
    auto read = [](const char *key) { return ReadIniValue(UserSection, QString::fromLatin1(key)); };
    s.Name = read("Name");
    s.EmailAddress = read("Email address");
    s.StartupFile = read("Startup file");
    s.LoadFile = read("Load file");
    s.AreaCode = read("Areacode");
    s.Phone = read("Phone");
    s.PhonePrefix = read("PhonePrefix");
    s.ComPort = read("ComPort");
    s.SmtpServer = read("SMTP Server");
    s.AlternateServer = read("Alternate Server");
    s.ReturnAddress = read("Return Address");
    s.Country = read("Country");
    s.Sound = read("Sound");
}

} // namespace oskelo
