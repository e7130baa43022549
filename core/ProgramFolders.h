#pragma once
// Where the program's own files live. A program run from its build tree or
// from a copy in a folder of the user's keeps everything beside itself, so
// that the folder carries the book and the settings wherever it is copied.
// An installed program cannot write into its install folder, so the files
// it writes (the settings, the scratch book, the notes, the topics) move to
// the per-user data folder, while the files it only reads (codes.txt,
// zipcodes.txt, the wave files) stay where the install put them.

#include <QString>

namespace oskelo {

struct ProgramFolders
{
    // The program directory: what start-up makes current, where the default
    // settings file, the scratch book, notes.txt and Information live.
    QString programDirectory;
    // The folder of the program file, holding the shipped read-only files.
    QString shippedDirectory;
    // True when the program directory is the per-user data folder, which
    // must be made and seeded before start-up reads from it.
    bool perUser = false;
};

// The rule itself. `ownFolder` is the folder of the program file; when
// `ownFolderWritable`, it is both folders. Otherwise the program directory
// is `perUserFolder` (the per-user data folder).
ProgramFolders chooseProgramFolders(const QString &ownFolder, bool ownFolderWritable, const QString &perUserFolder);

// The folder of this program's file, links resolved: where its modules and
// shipped files are. Found on the first call and kept for the rest of the
// process, because the kernel names the program file as the mount namespace
// of the moment sees it: in a chroot, a process that has since entered a
// mount namespace of its own is told the path from outside the chroot,
// where nothing can be opened. A program that changes its namespace calls
// this first. Empty only when the file cannot be found at all.
const QString &programFileFolder();

// The function `entry` of the module `name` (without ".so") beside the
// program file, which belongs to this build of the program whatever the
// current directory; nullptr when the module cannot be loaded or has no
// such function. The module stays loaded to the end of the process, so
// what it makes may live as long. With `bindAll`, every symbol of the
// module is bound at the load, so that one that does not fit the program is
// refused there rather than failing later.
void *moduleEntry(const char *name, const char *entry, bool bindAll = false);

// The folders of this process, chosen once from the program file's folder
// (links resolved), whether this user may write there, and the per-user data
// folder for the application name set at the time of the first call.
const ProgramFolders &thisProgramFolders();

// Makes `programDir` and gives it what the program expects to find there on
// its first start: a copy of the shipped notes.txt when it has none, and a
// copy of the shipped Information folder and its topics when it has none.
// Existing files are never touched, so the user's notes and topics survive
// every start. Returns false with a reason in `error` when something could
// not be made or copied; what could be copied stays.
bool seedProgramDirectory(const QString &shippedDir, const QString &programDir, QString *error = nullptr);

// For the main program, once before start-up: when this process's program
// directory is the per-user folder, makes and seeds it. Failures are left
// for the start-up steps to meet (the load step reports a missing notes file).
void prepareProgramDirectory();

} // namespace oskelo
