#pragma once
// The long parts of File > "Import file...", as plain functions that the
// window runs on a second thread: reading and planning before the summary
// box, writing the pictures after Import. They touch no program state and
// no window; the table they plan against is the caller's copy.

#include "core/Progress.h"
#include "interchange/ImportPlan.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <span>

namespace oskelo {

// The folder of a book's imported pictures: beside it, named after it
// ("book pictures" for book.adr).
QString picturesFolderOf(const QString &book);

struct PreparedImport
{
    QString error; // why the file cannot be imported ("line 3: ..."); empty when it can
    ImportPlan plan;
    // The embedded pictures of the contacts read, by the path in
    // `pictureFolder` that their contact now names.
    QHash<QString, QByteArray> pictures;
};

// Reads the file at `path`, names each embedded picture after its content
// in `pictureFolder` (so the same card imported again is the same contact),
// and plans adding the contacts to a book holding `table`. `progress` hears
// thousandths of the whole. Stopped by it, the result is to be dropped.
PreparedImport prepareImport(const QString &path, std::span<const ContactRecord> table, const QString &pictureFolder,
                             const ProgressReport &progress = {});

struct WrittenPictures
{
    QStringList files;     // written by this import: none of them was there before
    QString madeFolder;    // the picture folder, when this import made it; else empty
    QString failedPicture; // the picture that could not be written; empty when none failed
    QString error;         // why it could not
};

// Writes, into `folder`, the pictures of `pictures` that the contacts of
// `plan` name and that are not there yet (a picture already there is the
// same one: its name is its content). `progress` hears the pictures written
// of those to write; stopped by it, or at a failure, it leaves what it has
// written for removePictures.
WrittenPictures writePictures(const ImportPlan &plan, const QHash<QString, QByteArray> &pictures,
                              const QString &folder, const ProgressReport &progress = {});

// Takes away what writePictures wrote, the folder too when it made it: the
// pictures folder is as it was before.
void removePictures(const WrittenPictures &written);

} // namespace oskelo
