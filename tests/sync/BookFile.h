#pragma once
// The address file the sync tests sync, read and written as the program
// does, so that a test sets up and checks the book a person would have.

#include "core/ContactRecord.h"
#include "core/DurableWrite.h"
#include "interchange/Interchange.h"

#include <QFile>
#include <QString>
#include <QTest>

#include <vector>

namespace oskelo::testing {

// The contacts of the address file at `path`: none when there is no file,
// and what could be read (with a warning) when it is damaged.
inline std::vector<ContactRecord> readBookFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    ImportResult read = readAddressContacts(f.readAll());
    if (!read.ok())
        qWarning("%s", qPrintable(read.error));
    return std::move(read.contacts);
}

// Makes `contacts` the address file at `path`.
inline void writeBookFile(const QString &path, const std::vector<ContactRecord> &contacts)
{
    QByteArray bytes;
    QString error;
    QVERIFY(writeContacts(ContactFormat::AddressFile, contacts, bytes, error));
    QVERIFY(replaceFileDurably(path, bytes, &error));
}

} // namespace oskelo::testing
