/*
 * Carries an import from file to disk in two steps, with an undo. prepareImport reads the file,
 * gives embedded pictures their paths and plans the additions, writing nothing. writePictures then
 * stores the pictures that the plan's contacts name, and its result tells removePictures exactly
 * what to take back. The picture path ties the steps together: it is both the contact's field and
 * the key of the picture's bytes.
 */
#include "mainwindow/ImportWork.h"

#include "core/AddressFile.h"
#include "core/DurableWrite.h"
#include "core/InputFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace oskelo {

QString picturesFolderOf(const QString &book)
{
    const QFileInfo info(book);
    // Only the last suffix is dropped: "my.book.adr" gives "my.book pictures".
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(" pictures"));
}

PreparedImport prepareImport(const QString &path, std::span<const ContactRecord> table, const QString &pictureFolder,
                             const ProgressReport &progress)
{
    PreparedImport out;
    // Thousandths of the whole, as the parts take their time with a large
    // vCard: the file from its disk, its text, the pictures' names, the plan.
    if (!goOn(progress, 0, 1000)) {
        out.error = stoppedOnRequest();
        return out;
    }
    QByteArray bytes;
    if (!readInputFile(path, AddressFileLimit, bytes, out.error, progressPart(progress, 0, 200)))
        return out;
    ImportResult read =
        readContacts(contactFormatOfFile(path, bytes), bytes, MaxRecordCount, progressPart(progress, 200, 850));
    // The raw file can be large and is no longer needed once parsed.
    bytes.clear();
    if (!read.ok()) {
        out.error = read.error;
        return out;
    }
    const ProgressReport naming = progressPart(progress, 850, 900);
    for (std::size_t i = 0; i < read.pictures.size(); ++i) {
        if (!goOn(naming, qint64(i), qint64(read.pictures.size()))) {
            out.error = stoppedOnRequest();
            return out;
        }
        ImportResult::Picture &p = read.pictures[i];
        ContactRecord &r = read.contacts[std::size_t(p.contact)];
        // A contact that already names a picture keeps that path, and its embedded one is left
        // out.
        if (!r.view(Field::PicturePath).isEmpty())
            continue;
        // Sixteen hex digits are the first 8 bytes of the hash. Equal pictures with the same
        // extension get the same path and so share one entry in out.pictures.
        const QString name = QString::fromLatin1(
            QCryptographicHash::hash(p.bytes, QCryptographicHash::Sha256).toHex().left(16));
        const QString picture = QDir(pictureFolder).filePath(name + u'.' + p.extension);
        r.setPicturePath(picture);
        out.pictures.insert(picture, std::move(p.bytes));
    }
    read.pictures.clear();
    // Planning comes after the naming, so that the planned contacts carry the paths writePictures
    // looks up.
    out.plan = planImport(read, table, MaxRecordCount, progressPart(progress, 900, 1000));
    if (!goOn(progress, 1000, 1000))
        out.error = stoppedOnRequest();
    return out;
}

WrittenPictures writePictures(const ImportPlan &plan, const QHash<QString, QByteArray> &pictures,
                              const QString &folder, const ProgressReport &progress)
{
    WrittenPictures out;
    // Two contacts of the file may hold the same picture: one file.
    QStringList toWrite;
    QSet<QString> named;
    for (const ContactRecord &r : plan.toAdd) {
        const QString path = r.PicturePath();
        // A path missing from pictures came with the contact itself, so there are no bytes to
        // write for it.
        if (pictures.contains(path) && !named.contains(path) && !QFileInfo::exists(path)) {
            named.insert(path);
            toWrite << path;
        }
    }
    // Returning here keeps an import without new pictures from making an empty folder.
    if (toWrite.isEmpty())
        return out;
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            out.failedPicture = toWrite.constFirst();
            out.error = QStringLiteral("the folder cannot be made");
            return out;
        }
        out.madeFolder = folder;
    }
    for (qsizetype i = 0; i < toWrite.size(); ++i) {
        // A stop leaves error empty, as success does; the caller must know from its own progress
        // report that it stopped.
        if (!goOn(progress, i, toWrite.size()))
            return out;
        QString error;
        if (!replaceFileDurably(toWrite[i], pictures.value(toWrite[i]), &error)) {
            out.failedPicture = toWrite[i];
            out.error = error;
            return out;
        }
        // Listed only once written, so removePictures never deletes a picture that was there
        // before.
        out.files << toWrite[i];
    }
    goOn(progress, toWrite.size(), toWrite.size());
    return out;
}

void removePictures(const WrittenPictures &written)
{
    // Files go first, since rmdir refuses a folder that still holds something.
    for (const QString &file : written.files)
        QFile::remove(file);
    if (!written.madeFolder.isEmpty())
        QDir().rmdir(written.madeFolder); // only when empty: nothing else is lost
}

} // namespace oskelo
