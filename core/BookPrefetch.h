#pragma once
// Reading the start-up address file is the one slow step between start and
// a filled list: a full book is about 7 MB, and parsing it into the table
// takes longer than building the whole main window. So the program starts
// reading and parsing it on a background thread as soon as it knows the
// file, while the window is built, and ReadAddressFile adopts the result when
// it is then asked for that same, unchanged file. Nothing a person or a file
// can see changes: ReadAddressFile still runs at its step, with its status
// text, and a file that fails to read or parse in full is read again the
// ordinary way, with its ordinary messages.
//
// The thread touches no program state and shows nothing; what it made is
// handed over on the user-interface thread. All functions are called on that
// thread.

#include "ContactRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace oskelo {

// Starts reading and parsing the address file at `path` (absolute, or
// relative to the current directory) in the background, replacing any
// earlier prefetch. Never fails: a file that cannot be read is simply not
// prefetched.
void prefetchAddressFile(const QString &path);

// The table (slot 0 empty, then the contacts) of the prefetched file, if one
// was prefetched, read and parsed completely, and the open file `fd` is that
// same file, unchanged since (same device, inode, size and modification
// time). Waits for the background read to end. Whatever the answer, the
// prefetch is used up: a later call gives nothing.
std::optional<std::vector<ContactRecord>> takePrefetchedAddressFile(int fd);

// Waits for any prefetch to end and frees what it read.
void dropPrefetchedAddressFile();

} // namespace oskelo
