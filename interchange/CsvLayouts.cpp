/*
 * Recognises the CSV exports of three other address books by their header names and turns their
 * rows into contacts. contactOfExporterRow wraps a row so that values are found by column name,
 * and the fill function of the layout takes the ones it understands. Taking a value marks its
 * column; what is still unmarked afterwards is added to Remarks as "Column: value" lines, together
 * with second phones, emails and addresses that found their field already filled. The order of the
 * calls therefore matters: the first value offered gets the field, and the leftovers can be
 * collected only after the fill function has run.
 */
#include "interchange/CsvLayouts.h"

#include "interchange/ImportResult.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace oskelo {
namespace {

// One row, its values found by column name (in any letter case); each value
// taken for a field is marked, so that the rest can become Remarks lines.
class Row
{
public:
    // Keeps references, so both lists must outlive the Row, and they must be equally long, since
    // an index found in one is used in the other. When a column name occurs twice, the last one is
    // found by name and the earlier one ends up among the leftover lines.
    Row(const QStringList &columns, std::vector<QString> &values) : columns_(columns), values_(values)
    {
        used_.assign(values.size(), false);
        for (qsizetype c = 0; c < columns.size(); ++c)
            index_.insert(columns[c].trimmed().toLower(), int(c));
    }

    bool has(const QString &column) const { return index_.contains(column.toLower()); }

    // The trimmed value of `column` (empty when there is no such column),
    // marked as taken.
    QString take(const QString &column)
    {
        const auto it = index_.constFind(column.toLower());
        if (it == index_.cend())
            return {};
        // Marked even when the value is empty or the caller throws it away; that is how a fill
        // function keeps a column out of Remarks. The value itself stays, so a second take gives
        // it again.
        used_[std::size_t(*it)] = true;
        return values_[std::size_t(*it)].trimmed();
    }
    // The value without taking it.
    QString peek(const QString &column) const
    {
        const auto it = index_.constFind(column.toLower());
        return it == index_.cend() ? QString() : values_[std::size_t(*it)].trimmed();
    }

    // Every filled column not taken, "Column: value", in column order.
    void restAsLines(QStringList &lines)
    {
        // Goes by position, not by name, so columns that share a name are each looked at. A filled
        // "Nickname" column that nobody took gives "Nickname: Bo".
        for (std::size_t c = 0; c < values_.size(); ++c) {
            if (used_[c])
                continue;
            const QString v = values_[c].trimmed();
            if (!v.isEmpty())
                lines << QStringLiteral("%1: %2").arg(columns_[qsizetype(c)].trimmed(), v);
        }
    }

private:
    const QStringList &columns_;
    std::vector<QString> &values_;
    std::vector<bool> used_;
    QHash<QString, int> index_;
};

// Empty and blank parts are dropped before joining, so no separator is left hanging: "12 Elm St",
// "" and "Flat 2" joined by ", " give "12 Elm St, Flat 2".
QString joined(const QStringList &parts, const QString &by)
{
    QStringList filled;
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty())
            filled << p.trimmed();
    }
    return filled.join(by);
}

QString spaced(const QStringList &parts) { return joined(parts, QStringLiteral(" ")); }

// Lines of a value that may hold line breaks, with the address file's CR LF.
QString withCrLf(QString text)
{
    // Everything is brought to LF first and only then to CR LF. Turning LF into CR LF straight
    // away would make CR CR LF of a line end that already was CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// One address of a row, held here until offerAddress decides between the record's fields and a
// Remarks line.
struct Address
{
    QString label; // "Home", "Business", Google's own type
    QString street, city, state, zip, country;
    QString formatted; // Google's one-text form
    // Looks at the separate parts only; a label or the one-text form does not count.
    bool filled() const { return !(street + city + state + zip + country).isEmpty(); }
    QString oneLine() const
    {
        // The one-text form serves only when there are no parts. CR LF is replaced before LF, so
        // that no CR is left behind: "12 Elm St", CR LF, "Oslo" gives "12 Elm St, Oslo".
        if (!filled())
            return QString(formatted).replace(QStringLiteral("\r\n"), QStringLiteral(", ")).replace(u'\n', QStringLiteral(", "));
        return joined({street, city, state, zip, country}, QStringLiteral(", "));
    }
};

// The fields a layout fills, and the labelled lines of what it has no field for.
struct Filled
{
    std::array<QString, FieldCount> fields;
    QStringList lines;

    QString &operator[](Field f) { return fields[std::size_t(f)]; }

    // The first of `values` fills `f` when it is empty; the others become
    // lines labelled `label` with their own kind.
    void offer(Field f, const QString &label, const QString &kind, const QString &value)
    {
        // Exporters leave most cells empty; an empty value must neither use up the field nor make
        // a line.
        if (value.isEmpty())
            return;
        // The first filled value wins, so callers offer values in order of preference. With the
        // field taken, label "Phone" and kind "Work" give the line "Phone (Work): 555 0102", or
        // "Phone: 555 0102" without a kind.
        if ((*this)[f].isEmpty()) {
            (*this)[f] = value;
            return;
        }
        lines << (kind.isEmpty() ? QStringLiteral("%1: %2").arg(label, value)
                                 : QStringLiteral("%1 (%2): %3").arg(label, kind, value));
    }
    void offerAddress(const Address &a)
    {
        if (a.formatted.isEmpty() && !a.filled())
            return;
        // All five fields are set together from one address, so the street of one never stands
        // beside the city of another. With no separate parts, the whole one-text form goes into
        // Address and the rest stay empty.
        if ((*this)[Field::Address].isEmpty() && (*this)[Field::City].isEmpty() && (*this)[Field::Zip].isEmpty()
            && (*this)[Field::Country].isEmpty()) {
            (*this)[Field::Address] = a.filled() ? a.street : a.oneLine();
            (*this)[Field::City] = a.city;
            (*this)[Field::State] = a.state;
            (*this)[Field::Zip] = a.zip;
            (*this)[Field::Country] = a.country;
            return;
        }
        // A further address is kept as one line, such as "Address (Business): 5 Dock Rd, Bergen".
        lines << (a.label.isEmpty() ? QStringLiteral("Address: %1").arg(a.oneLine())
                                    : QStringLiteral("Address (%1): %2").arg(a.label, a.oneLine()));
    }
};

// Google's type ("* Mobile": the star marks the primary one).
QString googleKind(QString type)
{
    // Trimmed before the star is looked for and again after it is cut: " * Mobile" gives "Mobile",
    // a lone "*" gives an empty kind.
    type = type.trimmed();
    if (type.startsWith(u'*'))
        type = type.sliced(1).trimmed();
    return type;
}

// Google keeps several values of one kind in one cell, split by " ::: ".
QStringList googleValues(const QString &cell)
{
    // Splits at the colons alone and trims each part, so the blanks around them may be missing. An
    // empty cell gives an empty list, and the callers' loops then do nothing.
    QStringList out;
    for (const QString &v : cell.split(QStringLiteral(":::"))) {
        if (!v.trimmed().isEmpty())
            out << v.trimmed();
    }
    return out;
}

// The numbered columns "Phone 1 - Value" ... of Google, for n from 1 while any exist.
template <class F>
void eachNumbered(Row &row, const QString &what, F f)
{
    // Address columns have a Street but no Value, hence the two tests. Counting stops at the first
    // missing number: with 1 and 3 but no 2, the columns of 3 are not visited and become Remarks
    // lines. The callback gets the prefix with its trailing blank, "Phone 2 - ", ready for the
    // rest of the column name.
    for (int n = 1; row.has(QStringLiteral("%1 %2 - Value").arg(what).arg(n))
                    || row.has(QStringLiteral("%1 %2 - Street").arg(what).arg(n));
         ++n)
        f(n, QStringLiteral("%1 %2 - ").arg(what).arg(n));
}

// Takes the column, so the type shows up only inside a label and not as a line of its own. Without
// either column the kind is empty.
QString typeOf(Row &row, const QString &prefix)
{
    // The older header says "Type", the newer one "Label".
    return googleKind(row.has(prefix + QStringLiteral("Type")) ? row.take(prefix + QStringLiteral("Type")) : row.take(prefix + QStringLiteral("Label")));
}

// Handles both generations of Google's header, which differ in the names of the name, title and
// type columns.
void fillGoogle(Row &row, Filled &out)
{
    const bool newer = row.has(QStringLiteral("First Name"));
    const QString given = row.take(newer ? QStringLiteral("First Name") : QStringLiteral("Given Name"));
    const QString middle = row.take(newer ? QStringLiteral("Middle Name") : QStringLiteral("Additional Name"));
    const QString family = row.take(newer ? QStringLiteral("Last Name") : QStringLiteral("Family Name"));
    const QString prefix = row.take(QStringLiteral("Name Prefix"));
    const QString suffix = row.take(QStringLiteral("Name Suffix"));
    const QString whole = row.take(QStringLiteral("Name"));
    // The single parts were taken above even if the full name is used, so they are not repeated in
    // Remarks.
    out[Field::Name] = whole.isEmpty() ? spaced({prefix, given, middle, family, suffix}) : whole;

    eachNumbered(row, QStringLiteral("E-mail"), [&](int, const QString &p) {
        const QString kind = typeOf(row, p);
        for (const QString &v : googleValues(row.take(p + QStringLiteral("Value"))))
            out.offer(Field::Email, QStringLiteral("Email"), kind, v);
    });
    eachNumbered(row, QStringLiteral("Phone"), [&](int, const QString &p) {
        const QString kind = typeOf(row, p);
        // A cell "555 0101 ::: 555 0102" of kind "Work" puts the first number into Phone, if it is
        // still empty, and adds "Phone (Work): 555 0102".
        for (const QString &v : googleValues(row.take(p + QStringLiteral("Value"))))
            out.offer(Field::Phone, QStringLiteral("Phone"), kind, v);
    });
    eachNumbered(row, QStringLiteral("Address"), [&](int, const QString &p) {
        Address a;
        a.label = typeOf(row, p);
        a.street = joined({row.take(p + QStringLiteral("PO Box")), row.take(p + QStringLiteral("Extended Address")), row.take(p + QStringLiteral("Street"))},
                          QStringLiteral(", "));
        a.city = row.take(p + QStringLiteral("City"));
        a.state = row.take(p + QStringLiteral("Region"));
        a.zip = row.take(p + QStringLiteral("Postal Code"));
        a.country = row.take(p + QStringLiteral("Country"));
        a.formatted = row.take(p + QStringLiteral("Formatted"));
        out.offerAddress(a);
    });
    // The record has no field for web addresses, so each one becomes a line.
    eachNumbered(row, QStringLiteral("Website"), [&](int, const QString &p) {
        const QString kind = typeOf(row, p);
        for (const QString &v : googleValues(row.take(p + QStringLiteral("Value"))))
            out.lines << (kind.isEmpty() ? QStringLiteral("Web: %1").arg(v) : QStringLiteral("Web (%1): %2").arg(kind, v));
    });
    out[Field::Occupation] = row.take(QStringLiteral("Occupation"));
    const QString title = row.take(newer ? QStringLiteral("Organization Title") : QStringLiteral("Organization 1 - Title"));
    // Offered after Occupation is set, so the title fills the field only when there was no
    // occupation; otherwise it becomes a "Title:" line.
    out.offer(Field::Occupation, QStringLiteral("Title"), {}, title);
    out[Field::BirthDate] = birthDateOfExport(row.take(QStringLiteral("Birthday")));
    out[Field::Remarks] = row.take(QStringLiteral("Notes"));
    // Every contact of a Google account is in its system groups; a label
    // the person made is kept.
    for (const QString &group : {QStringLiteral("Group Membership"), QStringLiteral("Labels")}) {
        // Taking the whole cell drops the starred system groups: "* myContacts ::: Friends" leaves
        // only "Friends" in the line.
        QStringList own;
        for (const QString &g : googleValues(row.take(group))) {
            if (!g.startsWith(u'*'))
                own << g;
        }
        if (!own.isEmpty())
            out.lines << QStringLiteral("%1: %2").arg(group, own.join(QStringLiteral(", ")));
    }
}

void fillOutlook(Row &row, Filled &out)
{
    out[Field::Name] = spaced({row.take(QStringLiteral("Title")), row.take(QStringLiteral("First Name")),
                               row.take(QStringLiteral("Middle Name")), row.take(QStringLiteral("Last Name")),
                               row.take(QStringLiteral("Suffix"))});
    // The order is the preference for the Phone field. The column name serves as the label, as in
    // "Home Phone: 555 0102", so no kind is passed.
    for (const QString &c : {QStringLiteral("Primary Phone"), QStringLiteral("Mobile Phone"),
                             QStringLiteral("Home Phone"), QStringLiteral("Business Phone")})
        out.offer(Field::Phone, c, {}, row.take(c));
    for (const QString &c : {QStringLiteral("E-mail Address"), QStringLiteral("E-mail 2 Address"),
                             QStringLiteral("E-mail 3 Address")}) {
        out.offer(Field::Email, c, {}, row.take(c));
        // The kind ("SMTP") and the display name are the exporter's own.
        const QString n = c.sliced(0, c.size() - int(sizeof("Address") - 1));
        // Cutting "Address" off "E-mail 2 Address" leaves "E-mail 2 " with its blank, so this
        // takes "E-mail 2 Type". The results are ignored; the calls only mark the columns.
        row.take(n + QStringLiteral("Type"));
        row.take(n + QStringLiteral("Display Name"));
    }
    // Home comes first, so it gets the address fields whenever it is filled; the others then
    // become labelled lines.
    for (const QString &where : {QStringLiteral("Home"), QStringLiteral("Business"), QStringLiteral("Other")}) {
        Address a;
        a.label = where;
        a.street = joined({row.take(where + QStringLiteral(" Address PO Box")), row.take(where + QStringLiteral(" Street")),
                           row.take(where + QStringLiteral(" Street 2")), row.take(where + QStringLiteral(" Street 3"))},
                          QStringLiteral(", "));
        a.city = row.take(where + QStringLiteral(" City"));
        a.state = row.take(where + QStringLiteral(" State"));
        a.zip = row.take(where + QStringLiteral(" Postal Code"));
        a.country = row.take(where + QStringLiteral(" Country/Region"));
        out.offerAddress(a);
    }
    out[Field::Occupation] = row.take(QStringLiteral("Job Title"));
    out.offer(Field::Occupation, QStringLiteral("Profession"), {}, row.take(QStringLiteral("Profession")));
    out[Field::BirthDate] = birthDateOfExport(row.take(QStringLiteral("Birthday")));
    out[Field::Remarks] = row.take(QStringLiteral("Notes"));
    // What Outlook writes for every contact when nothing was set.
    const std::pair<const char16_t *, const char16_t *> defaults[] = {
        {u"Birthday", u"0/0/00"}, {u"Anniversary", u"0/0/00"}, {u"Gender", u"Unspecified"},
        {u"Priority", u"Normal"}, {u"Sensitivity", u"Normal"}, {u"Private", u"False"},
    };
    // Only the exact default is taken away. Any other value, such as a real anniversary, stays
    // unmarked and reaches Remarks.
    for (const auto &[column, value] : defaults) {
        const QString c = QString::fromUtf16(column);
        if (row.peek(c) == QStringView(value))
            row.take(c);
    }
    // The loop above only marks columns and does not touch the field set earlier. "0/0/00" comes
    // through birthDateOfExport unchanged, because its year has two digits, so it is cleared here.
    if (out[Field::BirthDate] == u"0/0/00")
        out[Field::BirthDate].clear();
}

void fillThunderbird(Row &row, Filled &out)
{
    const QString first = row.take(QStringLiteral("First Name"));
    const QString last = row.take(QStringLiteral("Last Name"));
    const QString display = row.take(QStringLiteral("Display Name"));
    // First and last name are taken in either case and serve only when there is no display name.
    out[Field::Name] = display.isEmpty() ? spaced({first, last}) : display;
    out.offer(Field::Email, QStringLiteral("Primary Email"), {}, row.take(QStringLiteral("Primary Email")));
    out.offer(Field::Email, QStringLiteral("Secondary Email"), {}, row.take(QStringLiteral("Secondary Email")));
    for (const QString &c : {QStringLiteral("Mobile Number"), QStringLiteral("Home Phone"), QStringLiteral("Work Phone")})
        out.offer(Field::Phone, c, {}, row.take(c));
    for (const QString &where : {QStringLiteral("Home"), QStringLiteral("Work")}) {
        Address a;
        a.label = where;
        a.street = joined({row.take(where + QStringLiteral(" Address")), row.take(where + QStringLiteral(" Address 2"))}, QStringLiteral(", "));
        a.city = row.take(where + QStringLiteral(" City"));
        a.state = row.take(where + QStringLiteral(" State"));
        a.zip = row.take(where + QStringLiteral(" ZipCode"));
        a.country = row.take(where + QStringLiteral(" Country"));
        out.offerAddress(a);
    }
    out[Field::Occupation] = row.take(QStringLiteral("Job Title"));
    // Only peeked at, because the three columns are taken together once they make a date.
    // Otherwise they stay unmarked, and a year without a day is kept as a "Birth Year" line.
    const QString year = row.peek(QStringLiteral("Birth Year"));
    const QString month = row.peek(QStringLiteral("Birth Month"));
    const QString day = row.peek(QStringLiteral("Birth Day"));
    bool monthOk = false, dayOk = false;
    const int m = month.toInt(&monthOk), d = day.toInt(&dayOk);
    // Month 07 and day 04 become "7/4", or "7/4/1997" with a year; going through int drops the
    // leading zeros. The year is passed on as text, unchecked.
    if (monthOk && dayOk && m >= 1 && m <= 12 && d >= 1 && d <= 31) {
        out[Field::BirthDate] = year.isEmpty() ? QStringLiteral("%1/%2").arg(m).arg(d)
                                               : QStringLiteral("%1/%2/%3").arg(m).arg(d).arg(year);
        row.take(QStringLiteral("Birth Year"));
        row.take(QStringLiteral("Birth Month"));
        row.take(QStringLiteral("Birth Day"));
    }
    out[Field::Remarks] = row.take(QStringLiteral("Notes"));
}

// Compares trimmed names in any letter case, the way Row finds them, so a header accepted here has
// those columns for the fill function too.
bool hasAll(const QStringList &columns, std::initializer_list<const char16_t *> names)
{
    for (const char16_t *n : names) {
        bool found = false;
        for (const QString &c : columns)
            found = found || c.trimmed().compare(QStringView(n), Qt::CaseInsensitive) == 0;
        if (!found)
            return false;
    }
    return true;
}

} // namespace

// The first test that fits wins. A few telling columns are enough, so a header with added or
// missing other columns is still recognised. Google needs three alternatives because its newer
// header has no "Given Name" and a file may lack email or phone columns.
std::optional<CsvLayout> csvLayoutOf(const QStringList &columns)
{
    if (hasAll(columns, {u"Display Name", u"Primary Email"}))
        return CsvLayout::Thunderbird;
    if (hasAll(columns, {u"Given Name", u"Family Name"}) || hasAll(columns, {u"E-mail 1 - Value"})
        || hasAll(columns, {u"Phone 1 - Value"}))
        return CsvLayout::Google;
    if (hasAll(columns, {u"First Name", u"Last Name", u"E-mail Address"}))
        return CsvLayout::Outlook;
    return std::nullopt;
}

QString csvLayoutName(CsvLayout layout)
{
    switch (layout) {
    case CsvLayout::Google: return QStringLiteral("Google CSV");
    case CsvLayout::Outlook: return QStringLiteral("Outlook CSV (English)");
    case CsvLayout::Thunderbird: return QStringLiteral("Thunderbird CSV");
    }
    return {};
}

// Brings a date to month/day/year without leading zeros, the year being optional: "1997-07-04"
// gives "7/4/1997" and "--07-04", which has no year, gives "7/4". Text in any other form comes
// back unchanged, so nothing the person wrote is lost.
QString birthDateOfExport(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4}|-)-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression us(QStringLiteral("^(\\d{1,2})/(\\d{1,2})(?:/(\\d{4}))?$"));
    QRegularExpressionMatch m = iso.match(text);
    if (m.hasMatch()) {
        const int month = m.captured(2).toInt(), day = m.captured(3).toInt();
        // Digits in the right places are not yet a date: "1997-13-01" matches the pattern but is
        // returned as it is.
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return text;
        return m.captured(1) == u"-" ? QStringLiteral("%1/%2").arg(month).arg(day)
                                     : QStringLiteral("%1/%2/%3").arg(month).arg(day).arg(m.captured(1).toInt());
    }
    // Slashed dates are read month first, so "07/04/1997" gives "7/4/1997". A year must have four
    // digits; with two the text does not match.
    m = us.match(text);
    if (m.hasMatch()) {
        const int month = m.captured(1).toInt(), day = m.captured(2).toInt();
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return text;
        return m.captured(3).isEmpty() ? QStringLiteral("%1/%2").arg(month).arg(day)
                                       : QStringLiteral("%1/%2/%3").arg(month).arg(day).arg(m.captured(3));
    }
    return text;
}

// Needs as many values as columns; readContactCsv checks this for each row before the call.
ContactRecord contactOfExporterRow(CsvLayout layout, const QStringList &columns, std::vector<QString> &values)
{
    Row row(columns, values);
    QString organisation;
    for (const QString &c : {QStringLiteral("Organization 1 - Name"), QStringLiteral("Organization Name"),
                             QStringLiteral("Company"), QStringLiteral("Organization")}) {
        // The first filled one is used. It is peeked at, not taken, so the organisation also stays
        // in Remarks, even when it becomes the contact's name below.
        if (organisation.isEmpty())
            organisation = row.peek(c);
    }
    Filled out;
    switch (layout) {
    case CsvLayout::Google: fillGoogle(row, out); break;
    case CsvLayout::Outlook: fillOutlook(row, out); break;
    case CsvLayout::Thunderbird: fillThunderbird(row, out); break;
    }
    // Has to follow the fill function, as before it every filled column would still count as left
    // over.
    row.restAsLines(out.lines);
    QString &remarks = out[Field::Remarks];
    // The exporter's notes come first and the lines go below them. Each line is converted too,
    // since a cell may hold line breaks of its own.
    remarks = withCrLf(remarks);
    for (const QString &line : out.lines) {
        if (!remarks.isEmpty())
            remarks += QStringLiteral("\r\n");
        remarks += withCrLf(line);
    }
    // Named as a person would look for it when the exporter had no name.
    if (out[Field::Name].isEmpty())
        out[Field::Name] = organisation.isEmpty() ? out[Field::Email] : organisation;
    return recordFromFields(out.fields);
}

} // namespace oskelo
