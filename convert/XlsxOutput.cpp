#include "XlsxOutput.h"

namespace oskelo {

bool xlsxOutputAvailable()
{
    return false;
}

bool writeXlsxContacts(std::span<const ContactRecord>, QByteArray &out, QString &error)
{
    out.clear();
    error = QStringLiteral("xlsx output is not available in this build");
    return false;
}

} // namespace oskelo
