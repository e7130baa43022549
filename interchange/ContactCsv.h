#pragma once
// Contacts as CSV (RFC 4180): UTF-8 without a byte-order mark, CR LF line
// ends, a header row with the fifteen field names in record order (Name,
// Phone, Email, Address, City, State, Zip, Country, BirthPlace, BirthDate,
// Occupation, Remarks, PicturePath, SoundPath, LastModified), then one row
// a contact, every field its text unchanged. A field holding a comma, a
// quote or a line break is quoted, its quotes doubled; line breaks inside a
// field are kept as they are, so writing then reading gives every field back
// character for character.

#include "interchange/ImportResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <span>

namespace oskelo {

QByteArray writeContactCsv(std::span<const ContactRecord> contacts);

// The contacts of a CSV file. The header row may name the fields in any
// order and letter case, by their names above or by the labels the program
// shows ("Birth place"); a column it names no field for is left out and its
// values counted in `notKept`; a field without a column stays empty. A
// byte-order mark, CR LF, LF or CR line ends are all read; empty lines are
// skipped. Fails, naming the line, on a row with more or fewer fields than
// the header, a quote that is never closed, text after a closing quote, a
// header that names none of the fields, bytes that are not UTF-8, and more
// than `maxContacts` rows. `progress` hears the bytes read so far at each row.
ImportResult readContactCsv(QByteArrayView bytes, qsizetype maxContacts = MaxRecordCount,
                            const ProgressReport &progress = {});

// The header name of each field in the file ("BirthPlace").
QString csvColumnName(Field f);

} // namespace oskelo
