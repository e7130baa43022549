#include "core/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace oskelo {
namespace {

constexpr auto SeedPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

bool copyFresh(const QString &from, const QString &to, QString *error)
{
    if (QFile::copy(from, to)) {
        // The copy keeps the shipped file's mode, which may not let its new
        // owner write the notes back.
        QFile::setPermissions(to, SeedPermissions);
        return true;
    }
    if (error)
        *error = QStringLiteral("Could not copy %1 to %2.")
                     .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to));
    return false;
}

} // namespace

ProgramFolders chooseProgramFolders(const QString &ownFolder, bool ownFolderWritable, const QString &perUserFolder)
{
    if (ownFolderWritable)
        return {ownFolder, ownFolder, false};
    return {perUserFolder, ownFolder, true};
}

void *moduleEntry(const char *name, const char *entry, bool bindAll)
{
    QLibrary module(QDir(programFileFolder()).filePath(QLatin1String(name)));
    if (bindAll)
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    return reinterpret_cast<void *>(module.resolve(entry));
}

const QString &programFileFolder()
{
    static const QString folder = [] {
        // Asked of the kernel rather than the application object, which a
        // command-line program may not have (yet) when it first needs this.
        const QString file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (!file.isEmpty())
            return QFileInfo(file).absolutePath();
        return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    }();
    return folder;
}

const ProgramFolders &thisProgramFolders()
{
    static const ProgramFolders folders = [] {
        const QString &own = programFileFolder();
        // access() asks about this user and this mount, so a read-only
        // file system counts as not writable too.
        const bool writable = ::access(QFile::encodeName(own).constData(), W_OK) == 0;
        return chooseProgramFolders(own, writable,
                                    QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }();
    return folders;
}

bool seedProgramDirectory(const QString &shippedDir, const QString &programDir, QString *error)
{
    if (!QDir().mkpath(programDir)) {
        if (error)
            *error = QStringLiteral("Could not make the folder %1.").arg(QDir::toNativeSeparators(programDir));
        return false;
    }
    const QDir shipped(shippedDir);
    const QDir target(programDir);
    bool ok = true;

    const QString notes = QStringLiteral("notes.txt");
    if (!QFileInfo::exists(target.filePath(notes)) && shipped.exists(notes))
        ok = copyFresh(shipped.filePath(notes), target.filePath(notes), error) && ok;

    // The folder as a whole: once the user has one, a topic they deleted
    // stays deleted.
    const QString information = QStringLiteral("Information");
    if (!QFileInfo::exists(target.filePath(information)) && shipped.exists(information)) {
        if (!target.mkdir(information)) {
            if (error)
                *error = QStringLiteral("Could not make the folder %1.")
                             .arg(QDir::toNativeSeparators(target.filePath(information)));
            return false;
        }
        const QDir from(shipped.filePath(information));
        const QDir to(target.filePath(information));
        for (const QString &topic : from.entryList(QDir::Files | QDir::Hidden))
            ok = copyFresh(from.filePath(topic), to.filePath(topic), error) && ok;
    }
    return ok;
}

void prepareProgramDirectory()
{
    const ProgramFolders &folders = thisProgramFolders();
    if (folders.perUser)
        seedProgramDirectory(folders.shippedDirectory, folders.programDirectory);
}

} // namespace oskelo
