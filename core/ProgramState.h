#pragma once
// The program-wide state that every window of the address book reads and
// changes directly. There is one instance; everything runs on the user
// interface thread, so nothing here is locked. Routines that let events run
// (the status wait, loading a file) may see it change underneath them.

#include "core/ContactRecord.h"

#include <QString>

#include <algorithm>

#include <cstdint>
#include <span>
#include <vector>

namespace oskelo {

// The user's own settings, all text as stored in section "User".
struct UserSettings
{
    QString Name;
    QString EmailAddress;
    QString Password;
    QString StartupFile;
    QString LoadFile;
    QString AreaCode;
    QString Phone;
    QString PhonePrefix;
    QString ComPort;
    QString SmtpServer;
    QString AlternateServer;
    QString ReturnAddress;
    QString Country;
    QString Sound;
};

struct ProgramState
{
    // 1-based: Records[0] exists but never holds a contact. Its size is
    // RecordCount + 1 after every load, New, add and delete; after a start
    // without a start-up file it keeps one spare empty slot (size 2, count 0).
    std::vector<ContactRecord> Records;
    std::int16_t RecordCount = 0;
    std::int16_t CurrentRecord = 0; // 0 or outside 1..RecordCount: no contact
    QString CurrentFilePath;
    QString SettingsPath;
    UserSettings Settings;
    // The address file that the table's unwritten changes belong to: contacts
    // appended by the editor's "Add another", and any change whose write
    // failed. Empty when the table has been written whole since. See
    // UnwrittenEntries.h.
    QString UnwrittenEntriesFile;
    // The address file (absolute path) whose last load ended in an error
    // part-way (cut short, too many contacts), so the table holds less than
    // the file: its old bytes are kept beside it before the first write over
    // it (keepIncompleteBook, AddressFile.h). Empty otherwise.
    QString IncompleteLoadFile;

    // True when CurrentRecord names a contact of the table.
    bool hasCurrentRecord() const { return CurrentRecord >= 1 && CurrentRecord <= RecordCount; }
    // Records(CurrentRecord); only valid when hasCurrentRecord().
    ContactRecord &currentRecord() { return Records[std::size_t(CurrentRecord)]; }
    // Records(1) to Records(RecordCount), the contacts a file of this book
    // holds, in table order.
    std::span<const ContactRecord> contacts() const
    {
        const std::size_t slots = Records.empty() ? 0 : Records.size() - 1;
        const std::size_t count = std::min<std::size_t>(std::size_t(std::max<int>(0, RecordCount)), slots);
        return count ? std::span<const ContactRecord>(Records.data() + 1, count) : std::span<const ContactRecord>();
    }
};

ProgramState &state();

} // namespace oskelo
