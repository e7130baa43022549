#include "XlsxOutput.h"

#include "ContactCsv.h"
#include "Spreadsheet.h"

#include <QFile>
#include <QTemporaryDir>

namespace oskelo {

bool xlsxOutputAvailable()
{
    return true;
}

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
    // The workbook writer makes files only; the converter then writes the
    // bytes wherever the output goes (a file through a rename, or a pipe).
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        error = QStringLiteral("no temporary folder for the workbook: %1").arg(scratch.errorString());
        return false;
    }
    const QString path = scratch.filePath(QStringLiteral("contacts.xlsx"));
    QString why;
    if (!writeXlsx(path, grid, &why)) {
        error = why;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the workbook could not be read back: %1").arg(file.errorString());
        return false;
    }
    out = file.readAll();
    return true;
}

} // namespace oskelo
