#include "Settings.h"

#include "AddressFile.h"
#include "Conversions.h"
#include "IniFile.h"
#include "ProgramState.h"

#include <QFile>
#include <QFileInfo>

namespace oskelo {
namespace {

// The settings file's bytes: empty when there is no file, nothing when it
// is there but cannot be read.
std::optional<QByteArray> settingsBytes()
{
    const QString &path = state().SettingsPath;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    }
    if (!QFileInfo::exists(path))
        return QByteArray();
    return std::nullopt;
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
    const std::optional<QByteArray> bytes = settingsBytes();
    if (!bytes)
        return {};
    const std::optional<QString> value = iniLookup(*bytes, section, key);
    if (!value)
        return {};
    return value->left(IniValueLimit);
}

bool WriteIniValue(const QString &section, const QString &key, const QString &text)
{
    const IniAssignment one{section, key, text};
    return WriteIniValues({&one, 1});
}

bool WriteIniValues(std::span<const IniAssignment> assignments)
{
    const QString &path = state().SettingsPath;
    if (path.isEmpty())
        return false;
    const std::optional<QByteArray> before = settingsBytes();
    if (!before)
        return false;
    QByteArray after = *before;
    bool allStored = true;
    for (const IniAssignment &a : assignments) {
        if (std::optional<QByteArray> updated = iniAssign(after, a.section, a.key, a.text))
            after = std::move(*updated);
        else
            allStored = false;
    }
    if (after == *before) // same bytes: nothing to replace, nor to create
        return allStored;
    return replaceFileDurably(path, after, nullptr, WhenFolderRefusesNewFiles::WriteInPlace) && allStored;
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
