#pragma once
// The temporary files that a replacement of a file is written to before it
// is renamed over the file. They are named ".NAME.oskelo-XXXXXX" (NAME the
// file's own name, XXXXXX six letters or digits), a form no file of the
// user's has, and are held under an advisory lock (flock) from their
// creation until they are renamed or removed. A save killed part-way leaves
// its temporary file unlocked, and only such files are ever removed: a save
// still running (in this or another instance of the program) keeps its own.

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringView>

#include <memory>

namespace oskelo {

// Writes a new content for the file at `path` into a temporary file of ours
// in the same folder, and renames it over the file on commit(); until then
// the file is untouched. The interface is the part of QSaveFile that the
// durable replacement uses. A symbolic link is followed: its target is
// replaced, and the link stays. The new file gets the old file's permission
// bits, or the usual ones of a new file (0666 less the umask).
class SaveFileBeside
{
public:
    explicit SaveFileBeside(const QString &path);
    ~SaveFileBeside(); // removes the temporary file when not committed
    SaveFileBeside(const SaveFileBeside &) = delete;
    SaveFileBeside &operator=(const SaveFileBeside &) = delete;

    // Creates and locks the temporary file, after removing the unlocked
    // leftovers of earlier saves of the same file. Only WriteOnly is taken.
    // False, with errorString() set, when the folder refuses it or the
    // existing file may not be written.
    bool open(QIODevice::OpenMode mode);
    // Buffered as a QFile's; flush() before handle() is used for a sync.
    qint64 write(const QByteArray &bytes);
    bool flush();
    int handle() const; // the temporary file's descriptor; -1 when not open
    // Renames the temporary file over the file (the lock held until then).
    bool commit();
    void cancelWriting();
    QString errorString() const { return error_; }
    // After a failed open(): the folder refused the temporary file for want
    // of permission (a shared or managed folder), though the file itself
    // may still be writable. Not for a name too long to take our suffix.
    bool folderRefused() const { return folderRefused_; }

private:
    QString path_;     // as given
    QString target_;   // what is replaced: `path_`, or its link's target
    QString temporary_; // our file while it exists
    int fd_ = -1;
    std::unique_ptr<QFile> file_; // over `fd_`, while writing
    QString error_;
    bool folderRefused_ = false;
};

// True for a name that our temporary files have (".NAME.oskelo-XXXXXX"),
// for any NAME, or only for `forName` when that is given.
bool isTemporaryFileName(QStringView name, QStringView forName = {});

// Removes from `folder` the temporary files of ours that no save holds
// locked: those of the file named `forName`, or all of them when it is
// empty. Never follows links, never removes anything else; what cannot be
// removed (a folder that refuses it) stays. Returns how many were removed.
int removeStaleTemporaryFiles(const QString &folder, const QString &forName = {});

} // namespace oskelo
