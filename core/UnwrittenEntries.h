#pragma once
// Changes in the table that its address file does not hold: contacts
// appended by the editor's "Add another" (written only by the next write of
// the whole table; when the editor is left by Cancel they stay in memory,
// unlisted), and every change whose write failed ("Disk full", a read-only
// disk). The list shows them, so they would be lost without a word if the
// program ended or New or Open replaced the table first. These routines
// remember that such changes exist and settle them before that can happen.

#include <QString>

#include <functional>

namespace oskelo {

// "Add another" appended a contact to the book of CurrentFilePath.
void noteUnwrittenEntries();

// Writing the table to `path`, its file, failed: the file lacks its changes.
void noteTableNotWritten(const QString &path);

// The whole table has just been written to a file: nothing is left unwritten.
void noteTableWritten();

// The table was replaced (New, a read): what was unwritten is gone with it.
void forgetUnwrittenEntries();

// Before the table goes (the main window closes, New, Open). Nothing happens
// when the file holds the table. Otherwise the table is written to its file
// once more, and when that fails too, a question gives the reason and offers
// to save the table under another name (`saveAs`: the Save as command, true
// when it wrote the table), to try the same file again, or to go on without
// the changes; it is asked again until one of them is done. Only the caller
// drops the changes, by replacing the table.
void settleUnwrittenEntries(const std::function<bool()> &saveAs);

// The question, with %1 the reason the file could not be written, and its
// answers in the order the buttons stand.
inline const QString UnwrittenEntriesQuestion = QStringLiteral(
    "%1\n\nThe address book on show holds changes that its file does not. Save it under another name, try the "
    "same file again, or go on without the changes?");
inline const QString SaveAsAnswer = QStringLiteral("Save as...");
inline const QString TryAgainAnswer = QStringLiteral("Try again");
inline const QString DiscardAnswer = QStringLiteral("Discard changes");

} // namespace oskelo
