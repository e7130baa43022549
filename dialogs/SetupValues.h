#pragma once
// What the setup dialog makes of the text fields of Settings and back: the
// check boxes, the modem port entry, and the fourteen keys of section "User"
// that "Done" writes. Plain functions, so that they are tested without the
// window.

#include "core/ProgramState.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

namespace oskelo {

// A "0"/"1" field (LoadFile, Sound) as a check box: checked when the text's
// leading number is not 0; a text without one counts as 0 ("True" is 0).
bool checkedFromSetting(QStringView setting);
// What Done stores for a check box: "1" checked, "0" not.
QString settingFromChecked(bool checked);

// Number of ports in the modem list, "COM 1" to "COM 4".
inline constexpr int ComPortCount = 4;
// The modem list entry (0 for "COM 1") that ComPort selects, or -1 when the
// text is not a number or names no entry ("7", "x", "").
int comPortEntry(QStringView setting);
// What Done stores for the selected entry: "1" to "4", "0" for none (-1).
QString comPortSetting(int entry);

// One key of section "User" and the text to write for it.
struct UserValue
{
    QString key;
    QString value;
};

// The fourteen keys in the order Done writes them, with the values as they
// go to the file: "Password" holds the password's digest, or the empty text
// for no password. When no digest could be made (out of memory), its value
// is empty and `digestFailed` is set: the password itself is never written.
struct UserValues
{
    std::array<UserValue, 14> values;
    bool digestFailed = false;
};
UserValues userValuesToStore(const UserSettings &settings);

// Writes the fourteen keys to section "User" of the settings file in that
// order, with one replacement of the file. Returns the keys that were not
// stored (empty when all were): those whose value the file cannot hold (the
// others are written all the same), or every key when the file could not be
// written.
QStringList WriteUserSettings(const UserSettings &settings);

// The message for keys that WriteUserSettings could not store; %1 is the
// settings file, %2 the keys.
QString userSettingsFailureText(const QString &settingsPath, const QStringList &keys);

} // namespace oskelo
