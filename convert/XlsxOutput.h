#pragma once
// The one place where the converter meets the spreadsheet writer of the
// export command.

#include "core/ContactRecord.h"

#include <QByteArray>
#include <QString>

#include <span>

namespace oskelo {

// The bytes of an .xlsx workbook holding `contacts`: one sheet with the
// header row and the columns of the CSV output, one row a contact. False,
// with `error` set to one line, when it cannot.
bool writeXlsxContacts(std::span<const ContactRecord> contacts, QByteArray &out, QString &error);

} // namespace oskelo
