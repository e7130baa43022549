#include "core/Settings.h"

#include "core/Conversions.h"
#include "core/DurableWrite.h"
#include "core/IniFile.h"
#include "core/ProgramState.h"
#include "core/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace oskelo {
namespace {

// The settings file's bytes: empty when there is no file, nothing when it
// is there but cannot be read, is not a regular file (a FIFO would block
// the start for ever, /dev/zero never ends) or is larger than
// SettingsFileLimit. Nothing also keeps every write away from it.
std::optional<QByteArray> settingsBytes()
{
    const QString &path = state().SettingsPath;
    FileFailure failure;
    const int fd = openRegularFile(path, WhenMissing::Fail, failure);
    if (fd < 0) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return QByteArray();
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    if (file.size() > SettingsFileLimit)
        return std::nullopt;
    // Never more than the limit, should the file grow while it is read; and
    // no buffer of the limit's size (an allocation and a release of 16 MiB
    // at every read) for the few KB the file holds.
    QByteArray bytes = file.read(std::min(file.size(), SettingsFileLimit) + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > SettingsFileLimit)
        return std::nullopt;
    return bytes;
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
