/*
 * Turns file failures into message text, from stored fields or from an errno value.
 */
#include "core/FileFailure.h"

#include <cstring>

namespace oskelo {

QString FileFailure::text() const
{
    return QStringLiteral(" %1 - %2").arg(number).arg(description);
}

QString systemErrorText(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

} // namespace oskelo
