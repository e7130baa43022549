#include "convert/XlsxOutput.h"

#include "interchange/ContactCsv.h"
#include "interchange/Spreadsheet.h"


namespace oskelo {

bool writeXlsxContacts(std::span<const ContactRecord> contacts, QByteArray &out, QString &error)
{
    out.clear();
    // The same header row and columns as the CSV output, every cell a text.
    SpreadsheetGrid grid;
    grid.reserve(qsizetype(contacts.size()) + 1);
    QStringList header;
    for (Field f : AllFields)
        header << csvColumnName(f);
    grid << header;
    for (const ContactRecord &c : contacts) {
        QStringList row;
        for (Field f : AllFields)
            row << c.get(f);
        grid << row;
    }
    std::optional<QByteArray> bytes = xlsxBytes(grid, &error);
    if (!bytes)
        return false;
    out = std::move(*bytes);
    return true;
}

} // namespace oskelo
