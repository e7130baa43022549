/*
 * Routes contacts between bytes and records by format. A caller gets a ContactFormat from a name
 * or a path and passes it to readContacts or writeContacts, which switch on it and hand the work
 * to the vCard, CSV or address file code. Failures come back as text, in ImportResult::error or
 * the error parameter, and a failed address file read or write leaves no partial contacts or bytes
 * behind. Xlsx has a name here but is refused in both directions.
 */
#include "interchange/Interchange.h"

#include "core/AddressFormat.h"
#include "interchange/ContactCsv.h"
#include "interchange/Utf16.h"
#include "interchange/VCard.h"

#include <algorithm>

namespace oskelo {

std::optional<ContactFormat> contactFormatNamed(QStringView name)
{
    if (name.compare(u"adr", Qt::CaseInsensitive) == 0)
        return ContactFormat::AddressFile;
    if (name.compare(u"vcf", Qt::CaseInsensitive) == 0)
        return ContactFormat::VCard;
    if (name.compare(u"csv", Qt::CaseInsensitive) == 0)
        return ContactFormat::Csv;
    if (name.compare(u"xlsx", Qt::CaseInsensitive) == 0)
        return ContactFormat::Xlsx;
    return std::nullopt;
}

std::optional<ContactFormat> contactFormatOfPath(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and takes the whole path.
    // Cutting the folders off first keeps a dot in a folder name from passing for an extension:
    // "a.csv/book" has none.
    const QStringView name = path.sliced(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) // no extension, or a hidden file's name such as ".vcf"
        return std::nullopt;
    return contactFormatNamed(name.sliced(dot + 1));
}

ImportResult readAddressContacts(QByteArrayView bytes, qsizetype maxContacts)
{
    ImportResult result;
    const ParseResult parsed = parseAddressBytes(bytes, result.contacts, maxContacts);
    switch (parsed.stop) {
    case ParseResult::Stop::Complete:
        return result;
    case ParseResult::Stop::EndOfInput:
        result.error = QStringLiteral("byte %1: the file ends before its data-end byte "
                                      "(not an address file, or a damaged one)")
                           .arg(parsed.offset);
        break;
    case ParseResult::Stop::TooManyRecords:
        // The second arg fills both places marked %2, so the limit is given once.
        result.error = QStringLiteral("byte %1: more than %2 contacts; an address book holds at most %2")
                           .arg(parsed.offset)
                           .arg(maxContacts);
        break;
    case ParseResult::Stop::RecordTooLarge:
        result.error = QStringLiteral("byte %1: a contact of more than %2 bytes; a contact holds at most %2")
                           .arg(parsed.offset)
                           .arg(MaxRecordBytes);
        break;
    }
    // The parser is handed result.contacts directly and may have filled part of it before
    // stopping; clearing it keeps the rule that a failed read holds no contacts.
    result.contacts.clear();
    return result;
}

ImportResult readContacts(ContactFormat format, QByteArrayView bytes, qsizetype maxContacts,
                          const ProgressReport &progress)
{
    // Text in UTF-16 is read as the same text in UTF-8, its lines where they were.
    std::optional<QByteArray> utf8;
    if (format == ContactFormat::VCard || format == ContactFormat::Csv) {
        // From here bytes may be a view into utf8, which is declared outside this block so that
        // the text outlives the readers called below.
        utf8 = utf8OfMarkedUtf16(bytes);
        if (utf8)
            bytes = *utf8;
    }
    switch (format) {
    case ContactFormat::AddressFile: {
        ImportResult read = readAddressContacts(bytes, maxContacts);
        // Progress is asked only after the parse, so a stop throws away a finished result. The
        // error set in its place makes ok() false; without it the empty result would pass for a
        // file with no contacts.
        if (!goOn(progress, bytes.size(), bytes.size())) {
            read = ImportResult();
            read.error = stoppedOnRequest();
        }
        return read;
    }
    case ContactFormat::VCard: return readVCards(bytes, maxContacts, progress);
    case ContactFormat::Csv: return readContactCsv(bytes, maxContacts, progress);
    case ContactFormat::Xlsx: break;
    }
    ImportResult result;
    result.error = QStringLiteral("xlsx files cannot be read; save the sheet as CSV first");
    return result;
}

bool writeContacts(ContactFormat format, std::span<const ContactRecord> contacts, QByteArray &out, QString &error)
{
    switch (format) {
    case ContactFormat::AddressFile:
        if (const auto bad = encodeAddressBytes(contacts, out)) {
            const ContactRecord &record = contacts[std::size_t(bad->record)];
            // At least four hex digits, as code points are usually written: 0x416 becomes "0416".
            const QString code = QString::number(bad->character.unicode(), 16).toUpper().rightJustified(4, u'0');
            const QString what = bad->character.unicode() == ContactRecord::Separator
                                     ? QStringLiteral("the character \u00A4, which ends a field in an address file")
                                     : QStringLiteral("the character \"%1\" (U+%2), which an address file cannot hold")
                                           .arg(bad->character)
                                           .arg(code);
            // The last arg call puts in its three texts in one pass, so a contact name that itself
            // contains "%3" is shown as it is and not filled in. The record index counts from 0,
            // the message from 1.
            error = QStringLiteral("contact %1 (\"%2\"): the field \"%3\" holds %4")
                        .arg(bad->record + 1)
                        .arg(record.Name(), fieldLabel(bad->field), what);
            // Whatever was encoded before the bad character is dropped, so a caller cannot take it
            // for a whole file.
            out.clear();
            return false;
        }
        return true;
    case ContactFormat::VCard:
        out = writeVCards(contacts);
        return true;
    case ContactFormat::Csv:
        out = writeContactCsv(contacts);
        return true;
    case ContactFormat::Xlsx:
        break;
    }
    error = QStringLiteral("xlsx is written by the spreadsheet export, not here");
    return false;
}

} // namespace oskelo
