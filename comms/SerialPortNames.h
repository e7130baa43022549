#pragma once
// Which serial device a port number names. The settings file keeps the
// Windows numbering (ComPort "1" to "4"); on this system port n is the device
// given in section "Ports", key "COM" n of the settings file (a path such as
// /dev/ttyUSB0), and without one the n-th built-in serial port, /dev/ttyS
// n-1.

#include <QString>
#include <QStringView>

#include <optional>

namespace oskelo {

// The port number that the text of Settings.ComPort gives: a whole number
// from 1 to 255, blanks around it allowed. Nothing for anything else: "0"
// (what setup stores when no port was chosen), the empty text, "abc", "2.5".
std::optional<int> commPortNumber(QStringView comPort);

// The device of port `port` (1 to 255), read from the settings file at
// SettingsPath each time.
QString serialDevicePath(int port);

} // namespace oskelo
