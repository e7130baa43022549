#include "profile/ProfileShortcut.h"

#include "core/DurableWrite.h"
#include "core/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace oskelo {

namespace {

QString sameFolderKey(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

} // namespace

QStringList profileDesktopFolders()
{
    QStringList folders;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        folders << QDir::cleanPath(desktop);
    const QString home = QDir::homePath();
    if (!home.isEmpty()) {
        const QString homeDesktop = QDir::cleanPath(home + QStringLiteral("/Desktop"));
        if (folders.isEmpty() || sameFolderKey(homeDesktop) != sameFolderKey(folders.constFirst()))
            folders << homeDesktop;
    }
    return folders;
}

std::optional<QString> profileFileName(const QString &name)
{
    // The file is named after the contact whatever the name holds, so a
    // contact without a name still gets its profile, as ".pro".
    if (!name.isEmpty() && !isPlainFileName(name))
        return std::nullopt;
    return name + QStringLiteral(".pro");
}

bool writeProfileInto(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return false;
    const QString path = QDir(folder).filePath(fileName);
    const QFileInfo target(path);
    // The name must stay a file directly in this folder.
    if (target.fileName() != fileName || sameFolderKey(target.absolutePath()) != sameFolderKey(folder))
        return false;
    // A link would carry the write to wherever it points; a folder or a
    // device is not ours to replace; a read-only file was protected by the
    // user, and replacing it by renaming would go around that.
    if (target.isSymbolicLink())
        return false;
    if (target.exists()) {
        // Write bits, not only access(): the administrator may write anywhere,
        // but a file nobody may write to was still meant to stay as it is.
        const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!target.isFile() || !target.isWritable() || !(target.permissions() & writeBits))
            return false;
    }
    return replaceFileDurably(path, bytes);
}

} // namespace oskelo
