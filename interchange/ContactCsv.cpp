/*
 * Writes contacts as CSV text and reads them back, working on UTF-8 bytes and turning them into
 * QString only field by field. Reading checks the whole input as UTF-8 first, then pulls rows from
 * one scanner that keeps its place and line number between calls. The first row decides the path:
 * a header known from another address book sends each later row to contactOfExporterRow, any other
 * header is matched column by column to the record's fields. Both paths make the same checks on a
 * row before storing it, and a failure at any row discards the contacts already read.
 */
#include "interchange/ContactCsv.h"

#include "interchange/CsvLayouts.h"
#include "interchange/Utf8.h"

#include <cstring>

namespace oskelo {
namespace {

// The header name of each field, in record order.
constexpr const char16_t *ColumnNames[FieldCount] = {
    u"Name",       u"Phone",      u"Email",       u"Address",   u"City",
    u"State",      u"Zip",        u"Country",     u"BirthPlace", u"BirthDate",
    u"Occupation", u"Remarks",    u"PicturePath", u"SoundPath", u"LastModified",
};

// A header name as it is compared: without blanks, in lower case.
QString normalisedColumn(QStringView name)
{
    // "Birth place", "BIRTHPLACE" and "BirthPlace" all become "birthplace", so one comparison
    // serves file names and shown labels alike.
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (!c.isSpace())
            out.append(c.toLower());
    }
    return out;
}

// Tries the file name and the shown label of each field in record order; the first field that
// matches wins. No match is not an error here: the caller leaves such a column out.
std::optional<Field> fieldOfColumn(QStringView name)
{
    const QString key = normalisedColumn(name);
    for (Field f : AllFields) {
        if (key == normalisedColumn(ColumnNames[int(f)]) || key == normalisedColumn(fieldLabel(f)))
            return f;
    }
    return std::nullopt;
}

// Only these four characters would break a row apart or be misread. Blanks at either end need no
// quotes, because the scanner does not trim.
bool needsQuotes(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
            return true;
    }
    return false;
}

void appendField(QStringView text, QByteArray &out)
{
    if (!needsQuotes(text)) {
        appendUtf8(text, out);
        return;
    }
    out.append('"');
    qsizetype from = 0;
    // Each piece is copied up to and including its quote, then a second quote is added: a"b gives
    // the pieces a" and b, written as "a""b". A quote at the very end leaves an empty last piece.
    for (qsizetype q = text.indexOf(u'"'); q >= 0; q = text.indexOf(u'"', from)) {
        appendUtf8(text.sliced(from, q + 1 - from), out);
        out.append('"');
        from = q + 1;
    }
    appendUtf8(text.sliced(from), out);
    out.append('"');
}

// How many line ends `bytes` holds (LF, CR LF, lone CR).
qsizetype countLineEnds(const char *p, const char *end)
{
    // A CR directly before an LF is not counted, its LF is, so CR LF counts once. A CR as the last
    // byte of the range counts by itself.
    qsizetype lines = 0;
    for (; p < end; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n')))
            ++lines;
    }
    return lines;
}

// Splits valid UTF-8 into rows without copying the input, so the bytes must outlive the scanner.
// Looking at single bytes is enough: in UTF-8 a comma, quote, CR or LF byte is never part of a
// longer character.
class CsvScanner
{
public:
    explicit CsvScanner(QByteArrayView bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // The bytes not yet read.
    qsizetype left() const { return end_ - p_; }

    enum class Row { Read, End, Failed };

    // Reads the next non-empty row into `fields`; `line` is where it starts.
    Row next(std::vector<QString> &fields, qsizetype &line, QString &error)
    {
        fields.clear();
        while (p_ < end_ && (*p_ == '\r' || *p_ == '\n'))
            skipLineEnd();
        if (p_ == end_)
            return Row::End;
        // Kept before any field is read, since a quoted field with line breaks moves line_ on and
        // messages should name the line where the row starts.
        line = line_;
        for (;;) {
            // A quote opens a quoted field only as its first byte; later in an unquoted field it
            // is plain text. After a comma at the end of the input this loop runs once more and
            // adds the empty last field, so "a," has two fields.
            if (p_ < end_ && *p_ == '"') {
                if (!quotedField(fields, error))
                    return Row::Failed;
            } else {
                const char *start = p_;
                while (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n')
                    ++p_;
                fields.push_back(utf8Text(QByteArrayView(start, p_ - start)));
            }
            if (p_ == end_)
                return Row::Read;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '\r' || *p_ == '\n') {
                skipLineEnd();
                return Row::Read;
            }
            error = QStringLiteral("line %1: text after the closing quote of a field").arg(line_);
            return Row::Failed;
        }
    }

private:
    void skipLineEnd()
    {
        // CR LF is stepped over as one line end, or line_ would count it twice.
        if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n')
            ++p_;
        ++p_;
        ++line_;
    }

    // Expects p_ on the opening quote and leaves it just after the closing one; next() then checks
    // that a comma, a line end or the end of the input follows.
    bool quotedField(std::vector<QString> &fields, QString &error)
    {
        const qsizetype openedOn = line_;
        ++p_;
        QByteArray doubled; // only used when the field holds doubled quotes
        const char *start = p_;
        for (;;) {
            const auto *q = static_cast<const char *>(std::memchr(p_, '"', std::size_t(end_ - p_)));
            if (!q) {
                error = QStringLiteral("line %1: a quoted field opened here is never closed").arg(openedOn);
                return false;
            }
            line_ += countLineEnds(p_, q);
            if (q + 1 < end_ && q[1] == '"') {
                // Takes the text so far with one quote of the pair and goes on after the second.
                // For "a""b" doubled becomes a" here, and b is added at the closing quote.
                doubled.append(start, q + 1 - start);
                p_ = q + 2;
                start = p_;
                continue;
            }
            // Without doubled quotes the field is one unbroken stretch of the input and is decoded
            // straight from there.
            if (doubled.isEmpty()) {
                fields.push_back(utf8Text(QByteArrayView(start, q - start)));
            } else {
                doubled.append(start, q - start);
                fields.push_back(utf8Text(doubled));
            }
            p_ = q + 1;
            return true;
        }
    }

    const char *p_;
    const char *end_;
    qsizetype line_ = 1;
};

} // namespace

QString csvColumnName(Field f)
{
    return QString::fromUtf16(ColumnNames[int(f)]);
}

QByteArray writeContactCsv(std::span<const ContactRecord> contacts)
{
    QByteArray out;
    // Only a reservation: the header takes 124 bytes, and a guess that is too low just makes the
    // array grow.
    qsizetype estimate = 200;
    for (const ContactRecord &r : contacts)
        estimate += r.packed().size() * 11 / 10 + FieldCount + 4;
    out.reserve(estimate);
    for (Field f : AllFields) {
        // Name is the first field in record order, so it alone has no comma before it.
        if (f != Field::Name)
            out.append(',');
        appendUtf8(ColumnNames[int(f)], out);
    }
    out.append("\r\n");
    for (const ContactRecord &r : contacts) {
        for (Field f : AllFields) {
            if (f != Field::Name)
                out.append(',');
            appendField(r.view(f), out);
        }
        out.append("\r\n");
    }
    return out;
}

ImportResult readContactCsv(QByteArrayView bytes, qsizetype maxContacts, const ProgressReport &progress)
{
    ImportResult result;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Must come before the scan, which relies on valid UTF-8. The offset is counted after the
    // byte-order mark is cut off, in the same view lineOfOffset gets.
    if (!bytes.isValidUtf8()) {
        const qsizetype at = firstInvalidUtf8(bytes);
        result.error = QStringLiteral("line %1: the text is not UTF-8").arg(lineOfOffset(bytes, at));
        return result;
    }

    CsvScanner scanner(bytes);
    std::vector<QString> row;
    qsizetype line = 1;
    QString error;
    // Every failure goes through here, a stop asked for by the user included, so a result with an
    // error never carries part of the contacts.
    auto fail = [&](const QString &why) {
        result.contacts.clear();
        result.notKept.clear();
        result.error = why;
        return result;
    };

    switch (scanner.next(row, line, error)) {
    case CsvScanner::Row::End: return fail(QStringLiteral("line 1: no header row naming the fields"));
    case CsvScanner::Row::Failed: return fail(error);
    case CsvScanner::Row::Read: break;
    }
    // A copy, because row is filled anew for each contact while the header names are still needed.
    // The layout test comes before the matching by field names: an export with a "Name" column
    // would otherwise pass as our own format and lose most of its columns.
    const QStringList columns(row.begin(), row.end());
    // Another address book's export: its columns by their names.
    if (const std::optional<CsvLayout> layout = csvLayoutOf(columns)) {
        const std::size_t width = row.size();
        for (;;) {
            switch (scanner.next(row, line, error)) {
            case CsvScanner::Row::End: return result;
            case CsvScanner::Row::Failed: return fail(error);
            case CsvScanner::Row::Read: break;
            }
            if (row.size() != width)
                return fail(QStringLiteral("line %1: %2 fields where the header row has %3")
                                .arg(line)
                                .arg(row.size())
                                .arg(width));
            // Tested before the contact is added, so exactly maxContacts rows pass and the next
            // one fails.
            if (qsizetype(result.contacts.size()) >= maxContacts)
                return fail(QStringLiteral("line %1: more than %2 contacts; an address book holds at most %2")
                                .arg(line)
                                .arg(maxContacts));
            if (!goOn(progress, bytes.size() - scanner.left(), bytes.size()))
                return fail(stoppedOnRequest());
            result.contacts.push_back(contactOfExporterRow(*layout, columns, row));
        }
    }
    // Which field each column fills; -1 for a column no field keeps.
    std::vector<int> target(row.size(), -1);
    std::array<bool, FieldCount> seen{};
    bool any = false;
    for (std::size_t c = 0; c < row.size(); ++c) {
        const auto f = fieldOfColumn(row[c]);
        if (!f)
            continue;
        // Two columns for one field, such as "Phone" and "phone", are refused, as one would
        // overwrite the other.
        if (seen[std::size_t(*f)])
            return fail(QStringLiteral("line %1: the column \"%2\" appears twice").arg(line).arg(shownInMessage(row[c])));
        seen[std::size_t(*f)] = true;
        target[c] = int(*f);
        any = true;
    }
    if (!any) {
        QStringList names;
        for (Field f : AllFields)
            names << csvColumnName(f);
        // A file without a header, the sheet's own column order, is not
        // guessed at: a wrong guess would fill the fields with each other.
        return fail(QStringLiteral("line %1: the header row names none of the fields (%2), and is not one of "
                                   "the exports read by their columns (%3, %4, %5)")
                        .arg(line)
                        .arg(names.join(QStringLiteral(", ")), csvLayoutName(CsvLayout::Google),
                             csvLayoutName(CsvLayout::Outlook), csvLayoutName(CsvLayout::Thunderbird)));
    }

    std::array<QString, FieldCount> fields;
    for (;;) {
        switch (scanner.next(row, line, error)) {
        case CsvScanner::Row::End: return result;
        case CsvScanner::Row::Failed: return fail(error);
        case CsvScanner::Row::Read: break;
        }
        if (row.size() != target.size())
            return fail(QStringLiteral("line %1: %2 fields where the header row has %3")
                            .arg(line)
                            .arg(row.size())
                            .arg(target.size()));
        if (qsizetype(result.contacts.size()) >= maxContacts)
            return fail(QStringLiteral("line %1: more than %2 contacts; an address book holds at most %2")
                            .arg(line)
                            .arg(maxContacts));
        if (!goOn(progress, bytes.size() - scanner.left(), bytes.size()))
            return fail(stoppedOnRequest());
        for (QString &f : fields)
            f.clear();
        // The row has as many values as target has entries, checked above. Values without a field
        // are counted under the header text as the file spells it, and empty ones are not counted.
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (target[c] >= 0)
                fields[std::size_t(target[c])] = std::move(row[c]);
            else if (!row[c].isEmpty())
                ++result.notKept[columns[qsizetype(c)]];
        }
        result.contacts.push_back(recordFromFields(fields));
    }
}

} // namespace oskelo
