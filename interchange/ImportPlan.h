#pragma once
// What importing a file into the open book would do, worked out before
// anything is written: which contacts go in, which stay out and why, and
// the summary a person reads before saying Import or Cancel. Plain
// functions over the contacts read and the table; the window and the
// converter do the files and the asking.

#include "interchange/Interchange.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace oskelo {

// A contact left out because the address file cannot keep one of its
// characters (outside Windows-1252, or ¤, which ends a field there): it
// would not be the same contact once written, so it is not written at all.
struct UnholdableContact
{
    qsizetype index = 0; // among the contacts read, from 0
    QString name;
    Field field = Field::Name;
    QChar character;
};

struct ImportPlan
{
    std::vector<ContactRecord> toAdd; // in file order
    // The address file's bytes of toAdd, record after record, made by the
    // check that the file can hold them: the write after the import takes
    // them as they are (WriteAddressFileAfterAppending).
    QByteArray addressBytes;
    qsizetype read = 0;               // contacts the file held
    qsizetype alreadyHeld = 0;        // left out: the book (or the file before them) holds the same contact
    std::vector<UnholdableContact> unholdable;
    QMap<QString, int> notKept; // what the reader could not keep, as it counted it
    int unnamed = 0;            // contacts without any name, as the reader counted them
    qsizetype bookCount = 0;    // contacts the book holds now
    qsizetype room = 0;         // how many more the book takes

    // More to add than the book has room for: nothing is imported.
    bool tooMany() const { return qsizetype(toAdd.size()) > room; }
};

// The format of a file to import: by its extension (".vcf" and ".vcard",
// ".csv", ".adr"), and for any other name by its first bytes: a vCard
// begins with BEGIN:VCARD (after a byte-order mark), an address file with
// a record, its data end or New's header (or holds its data end among bytes
// that are not UTF-8), and the rest is taken for CSV, whose reader says
// what it does not understand.
ContactFormat contactFormatOfFile(QStringView path, QByteArrayView bytes);

// Plans the import of `read` (a successful read) into a book holding
// `table`, which holds at most `maxCount` contacts. A contact equal in every
// field to one of the book's, or to one earlier in the file, is left out.
// `progress` hears the contacts checked; stopped by it, the plan adds none.
ImportPlan planImport(const ImportResult &read, std::span<const ContactRecord> table,
                      qsizetype maxCount = MaxRecordCount, const ProgressReport &progress = {});

// The first character of `record` the address file cannot keep, if any.
std::optional<UnholdableContact> firstUnholdable(const ContactRecord &record);

// How many named unholdable contacts the summary lists before "and N more".
inline constexpr qsizetype UnholdableNamed = 5;

// The summary of the plan, for the box that asks Import or Cancel (or, when
// nothing can be imported, tells why). `source` is the file's name as it is
// shown, `book` the book's path.
QString importSummary(const ImportPlan &plan, const QString &source, const QString &book);

// What the reader left out, "PHOTO 12, X-SOCIALPROFILE 3": most first,
// then by name.
QString notKeptList(const QMap<QString, int> &notKept);

// The unholdable contacts, named: the first UnholdableNamed, then "and N
// more".
QString unholdableList(const std::vector<UnholdableContact> &unholdable);

} // namespace oskelo
