#include "interchange/ImportPlan.h"

#include "core/AddressFormat.h"

#include <QSet>

#include <algorithm>

namespace oskelo {
namespace {

QString contacts(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 contact") : QStringLiteral("%1 contacts").arg(n);
}

// The key two equal contacts share: their fields with their separators,
// which tell the fields apart because a contact that goes in holds no
// separator character of its own.
QString keyOf(const ContactRecord &record)
{
    if (record.packed().isEmpty())
        return QString(FieldCount, QChar(ContactRecord::Separator));
    return record.packed();
}

// The address file's own encoder decides, the answer the write will give,
// in its one vector pass over the record for the common case of nothing
// amiss. The record's bytes are appended to `bytes` when it can be held.
std::optional<UnholdableContact> firstUnholdable(const ContactRecord &record, QByteArray &bytes)
{
    const auto bad = appendRecordBytes(record, bytes);
    if (!bad)
        return std::nullopt;
    UnholdableContact out;
    out.name = record.Name();
    out.field = bad->field;
    out.character = bad->character;
    return out;
}

} // namespace

ContactFormat contactFormatOfFile(QStringView path, QByteArrayView bytes)
{
    if (path.endsWith(u".vcard", Qt::CaseInsensitive))
        return ContactFormat::VCard;
    if (const auto byName = contactFormatOfPath(path); byName && *byName != ContactFormat::Xlsx)
        return *byName;
    // Its first characters as text, whatever the encoding: UTF-16 puts a
    // zero byte beside each of them.
    QByteArray start;
    for (char c : bytes.first(std::min<qsizetype>(bytes.size(), 64))) {
        if (c != 0 && uchar(c) < 0x80)
            start.append(c);
    }
    if (start.trimmed().toUpper().startsWith("BEGIN:VCARD"))
        return ContactFormat::VCard;
    // The program's own writers begin a book with a record, its data end or
    // New's header; a lead-in of other bytes is not UTF-8 text either.
    if (bytes.startsWith(RecordStart) || bytes.startsWith(DataEnd) || bytes.startsWith(NewFileHeader)
        || (bytes.contains(DataEnd) && !bytes.isValidUtf8()))
        return ContactFormat::AddressFile;
    return ContactFormat::Csv;
}

std::optional<UnholdableContact> firstUnholdable(const ContactRecord &record)
{
    QByteArray bytes;
    return firstUnholdable(record, bytes);
}

ImportPlan planImport(const ImportResult &read, std::span<const ContactRecord> table, qsizetype maxCount,
                      const ProgressReport &progress)
{
    ImportPlan plan;
    plan.read = qsizetype(read.contacts.size());
    plan.notKept = read.notKept;
    plan.unnamed = read.unnamed;
    plan.bookCount = qsizetype(table.size());
    plan.room = std::max<qsizetype>(0, maxCount - plan.bookCount);

    plan.toAdd.reserve(read.contacts.size());
    qsizetype bytes = 0;
    for (const ContactRecord &r : read.contacts)
        bytes += 1 + (r.packed().isEmpty() ? FieldCount : r.packed().size());
    plan.addressBytes.reserve(bytes);
    QSet<QString> held;
    held.reserve(qsizetype(table.size() + read.contacts.size()));
    for (const ContactRecord &r : table)
        held.insert(keyOf(r));
    for (std::size_t i = 0; i < read.contacts.size(); ++i) {
        // Checking a contact takes well under a microsecond: told now and then.
        if (i % 1024 == 0 && !goOn(progress, qint64(i), qint64(read.contacts.size()))) {
            plan.toAdd.clear();
            plan.addressBytes.clear();
            return plan;
        }
        const ContactRecord &r = read.contacts[i];
        const qsizetype mark = plan.addressBytes.size();
        if (auto bad = firstUnholdable(r, plan.addressBytes)) {
            bad->index = qsizetype(i);
            plan.unholdable.push_back(std::move(*bad));
            continue;
        }
        // One hash of the contact a look-up: a key already there leaves the
        // set as it was.
        const qsizetype heldBefore = held.size();
        held.insert(keyOf(r));
        if (held.size() == heldBefore) {
            plan.addressBytes.truncate(mark);
            ++plan.alreadyHeld;
            continue;
        }
        plan.toAdd.push_back(r);
    }
    return plan;
}

QString notKeptList(const QMap<QString, int> &notKept)
{
    std::vector<std::pair<QString, int>> counts(notKept.keyValueBegin(), notKept.keyValueEnd());
    std::stable_sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    for (const auto &[name, count] : counts)
        parts << QStringLiteral("%1 %2").arg(name).arg(count);
    return parts.join(QStringLiteral(", "));
}

QString unholdableList(const std::vector<UnholdableContact> &unholdable)
{
    QStringList parts;
    const qsizetype named = std::min<qsizetype>(qsizetype(unholdable.size()), UnholdableNamed);
    for (qsizetype i = 0; i < named; ++i) {
        const UnholdableContact &u = unholdable[std::size_t(i)];
        const QString code = QString::number(u.character.unicode(), 16).toUpper().rightJustified(4, u'0');
        const QString name = u.name.isEmpty() ? QStringLiteral("contact %1 of the file").arg(u.index + 1)
                                              : QStringLiteral("\"%1\"").arg(shownInMessage(u.name));
        parts << QStringLiteral("%1 (%2: \"%3\", U+%4)")
                     .arg(name, fieldLabel(u.field), QString(u.character), code);
    }
    QString out = parts.join(QStringLiteral(", "));
    if (qsizetype(unholdable.size()) > named)
        out += QStringLiteral(" and %1 more").arg(qsizetype(unholdable.size()) - named);
    return out;
}

QString importSummary(const ImportPlan &plan, const QString &source, const QString &book)
{
    QStringList lines;
    lines << QStringLiteral("Import of \"%1\" into %2:").arg(source, book) << QString();
    if (plan.tooMany()) {
        lines << QStringLiteral("The book holds %1 and takes at most %2, so only %3 of the %4 contacts to import fit. "
                                "Nothing is imported.")
                     .arg(contacts(plan.bookCount))
                     .arg(plan.bookCount + plan.room)
                     .arg(plan.room)
                     .arg(plan.toAdd.size());
        return lines.join(u'\n');
    }
    if (plan.toAdd.empty())
        lines << QStringLiteral("Nothing is added: of the %1 in the file, none is new to the book.")
                     .arg(contacts(plan.read));
    else
        lines << QStringLiteral("%1 will be added to the book.").arg(contacts(qsizetype(plan.toAdd.size())));
    if (plan.alreadyHeld > 0)
        lines << QStringLiteral("%1 left out: the book already holds the same (every field equal).")
                     .arg(contacts(plan.alreadyHeld));
    if (!plan.unholdable.empty())
        lines << QStringLiteral("%1 left out, not altered: they hold characters an address file cannot keep: %2.")
                     .arg(contacts(qsizetype(plan.unholdable.size())), unholdableList(plan.unholdable));
    if (plan.unnamed > 0)
        lines << QStringLiteral("%1 without any name.").arg(contacts(plan.unnamed));
    if (!plan.notKept.isEmpty())
        lines << QStringLiteral("Not kept, no field holds them: %1.").arg(notKeptList(plan.notKept));
    return lines.join(u'\n');
}

} // namespace oskelo
