#pragma once
// Changes in the table that its address file does not hold: contacts
// appended by the editor's "Add another" (written only by the next write of
// the whole table; when the editor is left by Cancel they stay in memory,
// unlisted), and every change whose write failed ("Disk full", a read-only
// disk). The list shows them, so they would be lost without a word if the
// program ended or New or Open replaced the table first. These routines
// remember that such changes exist, so that settleUnwrittenEntries
// (AddressFile.h) can settle them before that happens.

#include <QString>

namespace oskelo {

// "Add another" appended a contact to the book of CurrentFilePath.
void noteUnwrittenEntries();

// Writing the table to `path`, its file, failed: the file lacks its changes.
void noteTableNotWritten(const QString &path);

// The whole table has just been written to a file: nothing is left unwritten.
void noteTableWritten();

// The table was replaced (New, a read): what was unwritten is gone with it.
void forgetUnwrittenEntries();

} // namespace oskelo
