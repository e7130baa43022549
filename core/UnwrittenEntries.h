#pragma once
// Contacts appended by the editor's "Add another" are written only by the
// next write of the whole table. When the editor is left by Cancel instead,
// they stay in memory, unlisted, and would be lost if the program ended or
// New or Open replaced the table first. These routines remember that such
// contacts exist and write them out before that can happen.

#include <QString>

namespace oskelo {

// "Add another" appended a contact to the book of CurrentFilePath.
void noteUnwrittenEntries();

// The whole table has just been written to a file: nothing is left unwritten.
void noteTableWritten();

// The table was replaced (New, a read): what was unwritten is gone with it.
void forgetUnwrittenEntries();

// True while appended contacts are in no file.
bool hasUnwrittenEntries();

// Writes the whole table to the file the unwritten contacts were added to,
// through WriteAddressFile, which shows its own failure message. Does
// nothing (and writes no file) when there are none. Returns false only when
// there were some and the write failed; they then stay marked unwritten.
bool WriteUnwrittenEntries();

} // namespace oskelo
