#pragma once
// Where CreateProfileShortcut puts a contact's profile file, and how it writes
// one there. Plain functions, so that the rules on names and folders can be
// tested without the program state.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace oskelo {

// The desktop folders: the user's desktop folder, and $HOME/Desktop when that
// is a different folder. Folders are listed whether or not they exist.
QStringList profileDesktopFolders();

// The profile file's name for a contact called `name`: the name followed by
// ".pro", unchanged. Nothing when the name cannot be a file name inside a
// folder: it holds "/" or "\" or a NUL character, or it is "." or "..".
std::optional<QString> profileFileName(const QString &name);

// Writes `bytes` as the file `fileName` in `folder`, replacing an earlier
// file of that name whole (through a temporary file, so a failed write leaves
// the earlier file as it was). Writes nothing and returns false when the
// folder does not exist, when the path would leave the folder, when the name
// is taken by something other than a regular file (a link, a folder) or by a
// file the user has made read-only, or when the write fails.
bool writeProfileInto(const QString &folder, const QString &fileName, const QByteArray &bytes);

} // namespace oskelo
