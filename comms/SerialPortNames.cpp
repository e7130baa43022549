/*
 * Turns the text of a port setting into a checked port number, and that number into a device path,
 * where a configured path wins over the built-in numbering.
 */
#include "comms/SerialPortNames.h"

#include "core/Conversions.h"
#include "core/Settings.h"

#include <cmath>

namespace oskelo {

namespace {
// Windows numbers its serial ports up to COM255.
constexpr int HighestPort = 255;
} // namespace

std::optional<int> commPortNumber(QStringView comPort)
{
    const std::optional<double> n = toNumber(comPort);
    // NaN passes both range tests but fails the floor one.
    if (!n || *n < 1 || *n > HighestPort || std::floor(*n) != *n)
        return std::nullopt;
    return int(*n);
}

QString serialDevicePath(int port)
{
    const QString mapped = ReadIniValue(QStringLiteral("Ports"), QStringLiteral("COM") + QString::number(port));
    if (!mapped.isEmpty())
        return mapped;
    return QStringLiteral("/dev/ttyS") + QString::number(port - 1);
}

} // namespace oskelo
