/*
 * Builds the benchmark files on demand: asking for the full book's path generates its bytes, then
 * writes them to the temporary folder. Function-local statics keep each result for later calls.
 * The read and write round starts from that path.
 */
#include "bench/support/BenchFiles.h"

#include "bench/support/AddressBookGenerator.h"
#include "core/AddressFile.h"
#include "core/ProgramState.h"

#include <QFile>

namespace oskelo::bench {

QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = tempDir().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

const QByteArray &fullBookBytes()
{
    static const QByteArray bytes = generateAddressFile(MaxRecordCount);
    return bytes;
}

const QString &fullBookPath()
{
    static const QString path = writeFile(QStringLiteral("book.adr"), fullBookBytes());
    return path;
}

bool readAndWriteFullBook()
{
    static const QString out = tempDir().filePath(QStringLiteral("rewritten.adr"));
    // The reset keeps the previous round's book out of this one. The first call also pays for
    // making the book unless fullBookPath ran before.
    state() = ProgramState();
    return ReadAddressFile(fullBookPath()) && WriteAddressFile(out);
}

} // namespace oskelo::bench
