/*
 * Makes address books from a seeded random number generator, so that a run can be repeated on the
 * same data. generateContacts is the source for the rest: generateTable puts a default record in
 * front of its contacts, and generateAddressFile encodes them into bytes.
 * addWindowsBlockCharacters is a separate pass with a generator of its own, which changes records
 * in place once they are made.
 */
#include "bench/support/AddressBookGenerator.h"

#include "core/AddressFormat.h"

#include <QString>
#include <QStringList>

#include <random>

namespace oskelo::bench {
namespace {

// pick chooses by position and list length, so adding, removing or moving an entry in any of these
// lists changes the books that existing seeds give. None may be empty, as pick takes a remainder
// by the size.
const QStringList firstNames = {
    QStringLiteral("Ann"),     QStringLiteral("Émile"),  QStringLiteral("José"),   QStringLiteral("Zoë"),
    QStringLiteral("Björn"),   QStringLiteral("Margit"), QStringLiteral("Renée"),  QStringLiteral("Søren"),
    QStringLiteral("François"), QStringLiteral("Inés"),  QStringLiteral("Jürgen"), QStringLiteral("Ava"),
    QStringLiteral("Noah"),    QStringLiteral("Chloé"),  QStringLiteral("Ludvík"), QStringLiteral("Mia"),
};
const QStringList lastNames = {
    QStringLiteral("Smith"),   QStringLiteral("Müller"),   QStringLiteral("García"), QStringLiteral("Núñez"),
    QStringLiteral("O'Brien"), QStringLiteral("Dvorák"),  QStringLiteral("Lefèvre"), QStringLiteral("Åberg"),
    QStringLiteral("Rossi"),   QStringLiteral("Kowalski"), QStringLiteral("Brontë"), QStringLiteral("Nguyen"),
    QStringLiteral("Johnson"), QStringLiteral("Ørsted"),  QStringLiteral("Castaño"), QStringLiteral("Lee"),
};
const QStringList cities = {
    QStringLiteral("Springfield"), QStringLiteral("Montréal"), QStringLiteral("São Paulo"), QStringLiteral("Zürich"),
    QStringLiteral("Ottawa"),      QStringLiteral("Köln"),     QStringLiteral("Austin"),    QStringLiteral("Reykjavík"),
};
const QStringList countries = {
    QStringLiteral("United States"), QStringLiteral("Canada"), QStringLiteral("Brazil"),
    QStringLiteral("Switzerland"),   QStringLiteral("Germany"), QStringLiteral("Iceland"),
};
const QStringList remarks = {
    QStringLiteral("Met at the conference.\r\nLikes jazz » blues.\r\nCall after 6."),
    QStringLiteral("Old school friend; birthday cards every year."),
    QStringLiteral("Prefers e-mail.\r\n¶ See notes of 3/4/96."),
    QStringLiteral(""),
    QStringLiteral("Owes me a book: « Les Misérables ».\r\nReturn by spring."),
};

} // namespace

std::vector<ContactRecord> generateContacts(int count, std::uint32_t seed)
{
    // pick, digits and the fields below draw from this one generator, so adding, removing or
    // moving a draw shifts the values of later fields and contacts. The count plays no part in the
    // draws: the first 10 of 20 contacts equal a book of 10 from the same seed.
    std::mt19937 rng(seed);
    auto pick = [&rng](const QStringList &list) { return list[int(rng() % std::uint32_t(list.size()))]; };
    auto digits = [&rng](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s.append(QChar(u'0' + int(rng() % 10)));
        return s;
    };
    std::vector<ContactRecord> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ContactRecord r;
        const QString first = pick(firstNames);
        const QString last = pick(lastNames);
        r.setName(first + u' ' + last + (rng() % 4 == 0 ? QStringLiteral(" Jr.") : QString()));
        r.setPhone(QStringLiteral("(%1) %2-%3").arg(digits(3), digits(3), digits(4)));
        // Form D splits an accented letter into base and mark, toLatin1 turns the mark, which
        // Latin-1 lacks, into a question mark, and replace drops it: Zoë becomes zoe. A letter
        // without a decomposition, such as ø, stays.
        const QString plainFirst =
            QString::fromLatin1(first.toLower().normalized(QString::NormalizationForm_D).toLatin1().replace("?", ""));
        r.setEmail(plainFirst + u'.' + QString::number(i) + QStringLiteral("@example.org"));
        r.setAddress(digits(3) + QStringLiteral(" Oak Street, Apt ") + digits(2));
        r.setCity(pick(cities));
        r.setState(QStringLiteral("ON"));
        r.setZip(digits(5));
        r.setCountry(pick(countries));
        r.setBirthPlace(pick(cities));
        // The remainders give months 1 to 12, days 1 to 28, which exist in every month, and
        // two-digit years 30 to 89.
        r.setBirthDate(QStringLiteral("%1/%2/%3").arg(rng() % 12 + 1).arg(rng() % 28 + 1).arg(rng() % 60 + 30));
        r.setOccupation(rng() % 3 ? QStringLiteral("Engineer") : QString());
        r.setRemarks(pick(remarks));
        r.setPicturePath(rng() % 5 == 0 ? QStringLiteral("/home/ann/Pictures/%1.bmp").arg(i) : QString());
        r.setSoundPath(rng() % 7 == 0 ? QStringLiteral("/home/ann/Sounds/%1.wav").arg(i) : QString());
        r.setLastModified(QStringLiteral("%1/%2/9%3 %4:%5 %6")
                              .arg(rng() % 12 + 1)
                              .arg(rng() % 28 + 1)
                              .arg(rng() % 10)
                              .arg(rng() % 12 + 1, 2, 10, QLatin1Char('0'))
                              .arg(rng() % 60, 2, 10, QLatin1Char('0'))
                              .arg(rng() % 2 ? QStringLiteral("AM") : QStringLiteral("PM")));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<ContactRecord> generateTable(int count, std::uint32_t seed)
{
    // One default record fills slot 0, so a count of 3 gives a table of 4 with the contacts at 1
    // to 3.
    std::vector<ContactRecord> table(1);
    auto contacts = generateContacts(count, seed);
    table.insert(table.end(), std::make_move_iterator(contacts.begin()), std::make_move_iterator(contacts.end()));
    return table;
}

QByteArray generateAddressFile(int count, std::uint32_t seed)
{
    const auto contacts = generateContacts(count, seed);
    QByteArray bytes;
    // A true result is the failure case; qFatal then ends the program.
    if (encodeAddressBytes(contacts, bytes))
        qFatal("the generated book holds a character an address file cannot carry");
    return bytes;
}

void addWindowsBlockCharacters(std::span<ContactRecord> contacts, int percent, std::uint32_t seed)
{
    struct Change
    {
        Field field;
        QString text; // appended to the field
    };
    const Change changes[] = {
        {Field::Remarks, QStringLiteral(" Paid 20 \u20AC for the tickets.")},
        {Field::Name, QStringLiteral(" \u0160imek")},
        {Field::Occupation, QStringLiteral(" \u201CChef\u201D")},
        {Field::Address, QStringLiteral(" \u2013 rear entrance")},
        {Field::City, QStringLiteral(" \u0152uilly")},
        {Field::Remarks, QStringLiteral(" It\u2019s fine\u2026")},
    };
    std::mt19937 rng(seed);
    for (ContactRecord &r : contacts) {
        // The draw is 0 to 99, so 0 percent changes none and 100 changes all; in between the share
        // is approximate, as each contact is drawn for separately.
        if (int(rng() % 100) >= percent)
            continue;
        // Only a changed contact takes this second draw, so another percent also alters which text
        // later contacts get.
        const Change &c = changes[rng() % std::size(changes)];
        r.set(c.field, r.view(c.field).toString() + c.text);
    }
}

} // namespace oskelo::bench
