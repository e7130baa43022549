#include "interchange/Interchange.h"

#include "core/AddressFormat.h"
#include "core/TextLines.h"
#include "interchange/ContactCsv.h"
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
    result.contacts.clear();
    return result;
}

ImportResult readContacts(ContactFormat format, QByteArrayView bytes, qsizetype maxContacts)
{
    switch (format) {
    case ContactFormat::AddressFile: return readAddressContacts(bytes, maxContacts);
    case ContactFormat::VCard: return readVCards(bytes, maxContacts);
    case ContactFormat::Csv: return readContactCsv(bytes, maxContacts);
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
            const QString code = QString::number(bad->character.unicode(), 16).toUpper().rightJustified(4, u'0');
            const QString what = bad->character.unicode() == ContactRecord::Separator
                                     ? QStringLiteral("the character \u00A4, which ends a field in an address file")
                                     : QStringLiteral("the character \"%1\" (U+%2), which an address file cannot hold")
                                           .arg(bad->character)
                                           .arg(code);
            error = QStringLiteral("contact %1 (\"%2\"): the field \"%3\" holds %4")
                        .arg(bad->record + 1)
                        .arg(record.Name(), fieldLabel(bad->field), what);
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

ContactRecord recordFromFields(std::span<const QString, FieldCount> fields)
{
    qsizetype total = FieldCount;
    for (const QString &f : fields)
        total += f.size();
    if (total == FieldCount)
        return ContactRecord();
    QString packed;
    packed.reserve(total);
    std::array<std::uint32_t, FieldCount> separators{};
    for (std::size_t i = 0; i < std::size_t(FieldCount); ++i) {
        packed.append(fields[i]);
        separators[i] = std::uint32_t(packed.size());
        packed.append(QChar(ContactRecord::Separator));
    }
    return ContactRecord::fromPacked(std::move(packed), separators);
}

qsizetype writeUtf8(QStringView text, char *dst)
{
    const qsizetype n = text.size();
    const char16_t *src = text.utf16();
    qsizetype at = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80) {
            dst[at++] = char(c);
        } else {
            bool pair = false;
            at += putUtf8Character(c, i + 1 < n ? src[i + 1] : char16_t(0), dst + at, pair);
            i += pair;
        }
    }
    return at;
}

void appendUtf8(QStringView text, QByteArray &out)
{
    const qsizetype at = out.size();
    out.resize(at + 3 * text.size()); // the most a UTF-16 unit can take
    out.truncate(at + writeUtf8(text, out.data() + at));
}

qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            c = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            c = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            c = b & 0x07;
            least = 0x10000;
        } else {
            return i;
        }
        if (n - i < length)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

QString utf8Text(QByteArrayView bytes)
{
    constexpr QByteArrayView Mark = "\xEF\xBB\xBF";
    if (!bytes.startsWith(Mark))
        return QString::fromUtf8(bytes);
    qsizetype marks = 0;
    while (bytes.sliced(3 * marks).startsWith(Mark))
        ++marks;
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(bytes.sliced(3 * marks));
}

QString shownInMessage(QStringView text)
{
    constexpr qsizetype Longest = 60;
    QString out = text.first(std::min(text.size(), Longest)).toString();
    for (QChar &c : out) {
        if (isLineBreakOrControl(c))
            c = QChar::ReplacementCharacter;
    }
    // A pair cut in half is not left as a lone surrogate.
    if (text.size() > Longest && out.back().isHighSurrogate())
        out.chop(1);
    if (text.size() > Longest)
        out += QStringLiteral("...");
    return out;
}

qsizetype lineOfOffset(QByteArrayView bytes, qsizetype offset)
{
    qsizetype line = 1;
    const qsizetype end = std::min(offset, bytes.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (bytes[i] == '\n')
            ++line;
        else if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            ++line;
    }
    return line;
}

} // namespace oskelo
