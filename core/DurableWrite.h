#pragma once
// Writing a file so that a crash, a kill or a power cut leaves either its old
// content or its new one, never a mix, and a full disk or a failing device
// is reported in the numbering of file_error. Every file the program writes
// goes through here: the address book, the settings, the notes, the topics,
// the profile files and the exports.

#include "core/FileFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace oskelo {

// What replaceFileDurably does when the folder refuses the temporary file
// (a shared or managed folder where the file itself may still be written).
enum class WhenFolderRefusesNewFiles {
    Fail,         // the old file stays as it is; for the address book
    WriteInPlace, // overwrite the file itself; for files that always were
};

// Writes all of `bytes` to the open file `fd` from its current position, then
// flushes the file to disk. A write or a sync that stops short fails as
// "Disk full" (61), whether or not the system said why: a full disk may end a
// write early without an error, and a quota or a thin volume reports itself at
// the sync. Any other error is "Device I/O error (why)" (57).
bool writeAllAndSync(int fd, QByteArrayView bytes, FileFailure &failure);

// Replaces the file at `path` with `bytes` through a temporary file in the
// same folder that is flushed to disk and renamed over it, then syncs the
// folder so the rename survives a power cut. On failure the old file is
// untouched and `error` (when given) says why. With WriteInPlace, when the
// folder refuses the temporary file but the file itself may be written, the
// bytes are written over the file's own content (and flushed to disk); a
// write that fails part-way puts the old content back.
bool replaceFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                        WhenFolderRefusesNewFiles refused = WhenFolderRefusesNewFiles::Fail);
// The same, with the failure's number beside its text ("Could not save
// PATH: Disk full", 61) for the messages that show both.
bool replaceFileDurably(const QString &path, const QByteArray &bytes, FileFailure &failure,
                        WhenFolderRefusesNewFiles refused = WhenFolderRefusesNewFiles::Fail);

// The same for a file too large to be held whole beside what it is made
// of: `produce` hands its bytes to the sink piece by piece as it makes
// them, each piece written at once (a false from the sink means the write
// failed; `produce` then returns false without making the rest). The file
// is flushed to disk and renamed over the old one only when `produce`
// returned true, so the old content stays until the whole new one is safe.
using ByteSink = std::function<bool(QByteArrayView)>;
bool replaceFileDurably(const QString &path, const std::function<bool(const ByteSink &)> &produce,
                        QString *error = nullptr);

// Flushes the folder holding `path` to disk, so that a file just made or
// renamed there is still there after a power cut. False when the folder
// cannot be opened or synced, which only weakens that guarantee.
bool syncFolderOf(const QString &path);

} // namespace oskelo
