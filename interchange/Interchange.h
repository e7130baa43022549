#pragma once
// Contacts in and out of the address book in the formats other address books
// use: vCard (VCard.h) and CSV (ContactCsv.h), beside the address file
// itself. Readers take the whole input as bytes and either give every
// contact or fail with one line that says where; nothing is half-read. No
// file, message or window here: the callers do the I/O.

#include "interchange/ImportResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>

namespace oskelo {

enum class ContactFormat {
    AddressFile, // .adr, Windows-1252, the program's own
    VCard,       // .vcf, written as 4.0, read as 2.1, 3.0 and 4.0
    Csv,         // .csv, UTF-8, a header row naming the fields
    Xlsx,        // .xlsx, a spreadsheet; written by the spreadsheet code, never read
};

// "adr", "vcf", "csv", "xlsx" in any letter case; nothing for anything else.
std::optional<ContactFormat> contactFormatNamed(QStringView name);
// The format a file name's extension names ("book.VCF" is a vCard file).
std::optional<ContactFormat> contactFormatOfPath(QStringView path);

// The contacts of an address file's bytes. A file that ends before its
// data-end byte, or holds more than `maxContacts` contacts, is an error
// naming the byte offset where the reading stopped.
ImportResult readAddressContacts(QByteArrayView bytes, qsizetype maxContacts = MaxRecordCount);

// Reads `bytes` in `format` (not Xlsx, which is never read: an error).
// `progress` hears how much of the text is read (the address file, read in
// a few milliseconds whatever its size, reports only its end).
ImportResult readContacts(ContactFormat format, QByteArrayView bytes, qsizetype maxContacts = MaxRecordCount,
                          const ProgressReport &progress = {});

// Writes `contacts` in `format` into `out` (replacing what it held). Only the
// address file can refuse: a character it cannot hold (outside Windows-1252,
// or ¤, which ends a field there) gives false and `error` naming the contact
// (by its number from 1 and its name) and the field. Xlsx is not written
// here (false, with an error).
bool writeContacts(ContactFormat format, std::span<const ContactRecord> contacts, QByteArray &out, QString &error);

} // namespace oskelo
