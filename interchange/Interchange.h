#pragma once
// Contacts in and out of the address book in the formats other address books
// use: vCard (VCard.h) and CSV (ContactCsv.h), beside the address file
// itself. Readers take the whole input as bytes and either give every
// contact or fail with one line that says where; nothing is half-read. No
// file, message or window here: the callers do the I/O.

#include "core/ContactRecord.h"
#include "core/ProgramState.h" // MaxRecordCount, the most contacts any reader gives

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <optional>
#include <span>
#include <vector>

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

// What a reader gives back.
struct ImportResult
{
    std::vector<ContactRecord> contacts; // every contact, in file order; empty on failure
    // Empty when the whole input was read. Otherwise one line that says what
    // is wrong and where: "line 12: ..." for the text formats (lines counted
    // from 1), "byte 4096: ..." for the address file (bytes from 0).
    QString error;
    // Values the input held that no field keeps, by property or column name
    // ("ORG" -> 3): left out, and counted so that the user can be told.
    QMap<QString, int> notKept;
    int namedFromN = 0; // vCards without FN whose name was made from N
    int unnamed = 0;    // vCards with neither FN nor N, left without a name

    bool ok() const { return error.isEmpty(); }
};

// The contacts of an address file's bytes. A file that ends before its
// data-end byte, or holds more than `maxContacts` contacts, is an error
// naming the byte offset where the reading stopped.
ImportResult readAddressContacts(QByteArrayView bytes, qsizetype maxContacts = MaxRecordCount);

// Reads `bytes` in `format` (not Xlsx, which is never read: an error).
ImportResult readContacts(ContactFormat format, QByteArrayView bytes, qsizetype maxContacts = MaxRecordCount);

// Writes `contacts` in `format` into `out` (replacing what it held). Only the
// address file can refuse: a character it cannot hold (outside Windows-1252,
// or ¤, which ends a field there) gives false and `error` naming the contact
// (by its number from 1 and its name) and the field. Xlsx is not written
// here (false, with an error).
bool writeContacts(ContactFormat format, std::span<const ContactRecord> contacts, QByteArray &out, QString &error);

// A contact from its fifteen field texts in record order, packed in one go.
ContactRecord recordFromFields(std::span<const QString, FieldCount> fields);

// Appends the UTF-8 bytes of `text` to `out`. A lone surrogate, which no
// reader of ours ever makes, becomes U+FFFD.
void appendUtf8(QStringView text, QByteArray &out);
// The same into `dst`, which has room for 3 * text.size() bytes (the most a
// UTF-16 unit takes); returns how many bytes it wrote.
qsizetype writeUtf8(QStringView text, char *dst);

// Puts the UTF-8 bytes of `c`, a character at or above U+0080, at `dst`
// and returns how many (at most four). `next` is the character after it (0
// at the end of the text); `pair` says whether the two were a surrogate pair
// and so both written. A lone surrogate becomes U+FFFD. Inline: it is the
// inner step of every UTF-8 writer's loop.
inline int putUtf8Character(char16_t c, char16_t next, char *dst, bool &pair)
{
    pair = false;
    if (c < 0x800) {
        dst[0] = char(0xC0 | (c >> 6));
        dst[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c >= 0xD800 && c < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
        pair = true;
        const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(next) - 0xDC00);
        dst[0] = char(0xF0 | (u >> 18));
        dst[1] = char(0x80 | ((u >> 12) & 0x3F));
        dst[2] = char(0x80 | ((u >> 6) & 0x3F));
        dst[3] = char(0x80 | (u & 0x3F));
        return 4;
    }
    const char16_t w = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
    dst[0] = char(0xE0 | (w >> 12));
    dst[1] = char(0x80 | ((w >> 6) & 0x3F));
    dst[2] = char(0x80 | (w & 0x3F));
    return 3;
}

// The text of the UTF-8 `bytes`. Unlike QString::fromUtf8, which drops a
// byte-order mark at the start, it keeps one as the character U+FEFF: in a
// value, that is a character of its text.
QString utf8Text(QByteArrayView bytes);

// The first byte offset at which `bytes` stops being UTF-8, or -1 when it is
// UTF-8 throughout (overlong forms and surrogates count as not UTF-8).
qsizetype firstInvalidUtf8(QByteArrayView bytes);

// A text from the input as an error message quotes it: on one line (a
// line break or other control character shows as U+FFFD) and at most 60
// characters, the rest cut off with "...".
QString shownInMessage(QStringView text);

// The 1-based line of byte `offset`, counting LF, CR LF and a lone CR as
// line ends, for the error messages of the text readers.
qsizetype lineOfOffset(QByteArrayView bytes, qsizetype offset);

} // namespace oskelo
