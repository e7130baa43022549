#include "sync/CardText.h"

#include "core/Cp1252.h"
#include "interchange/VCard.h"

#include <QList>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace oskelo {

namespace {

// One property of a card: its physical lines as they stand (folds kept, no
// line ends), and its name in upper case without a group.
struct Property
{
    QByteArray lines;
    QByteArray name;
    QByteArray params; // upper case
    QByteArray value;  // unfolded, from the first ':' on
};

QList<Property> propertiesOf(QByteArrayView card)
{
    QList<Property> out;
    qsizetype i = 0;
    while (i < card.size()) {
        qsizetype end = card.indexOf('\n', i);
        if (end < 0)
            end = card.size();
        QByteArrayView line = card.sliced(i, end - i);
        if (line.endsWith('\r'))
            line.chop(1);
        i = end + 1;
        if ((line.startsWith(' ') || line.startsWith('\t')) && !out.isEmpty()) {
            out.last().lines += "\r\n" + line.toByteArray();
            continue;
        }
        if (line.isEmpty())
            continue;
        out.append({line.toByteArray(), {}, {}, {}});
    }
    for (Property &p : out) {
        QByteArray unfolded = p.lines;
        unfolded.replace("\r\n ", "").replace("\r\n\t", "");
        qsizetype colon = -1;
        bool quoted = false;
        for (qsizetype k = 0; k < unfolded.size(); ++k) {
            if (unfolded[k] == '"')
                quoted = !quoted;
            else if (unfolded[k] == ':' && !quoted) {
                colon = k;
                break;
            }
        }
        const QByteArray head = colon < 0 ? unfolded : unfolded.left(colon);
        p.value = colon < 0 ? QByteArray() : unfolded.mid(colon + 1);
        const qsizetype semi = head.indexOf(';');
        QByteArray name = (semi < 0 ? head : head.left(semi)).toUpper();
        if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
            name = name.mid(dot + 1);
        p.name = name;
        p.params = semi < 0 ? QByteArray() : head.mid(semi + 1).toUpper();
    }
    return out;
}

// The properties that hold each field, as the reader takes them.
QList<QByteArray> propertiesOfField(Field f)
{
    switch (f) {
    case Field::Name: return {"FN", "N"};
    case Field::Phone: return {"TEL"};
    case Field::Email: return {"EMAIL"};
    case Field::Address:
    case Field::City:
    case Field::State:
    case Field::Zip:
    case Field::Country: return {"ADR"};
    case Field::BirthPlace: return {"BIRTHPLACE"};
    case Field::BirthDate: return {"BDAY"};
    case Field::Occupation: return {"ROLE", "TITLE"};
    case Field::Remarks: return {"NOTE"};
    case Field::PicturePath: return {"PHOTO"};
    case Field::SoundPath: return {"SOUND"};
    case Field::LastModified: return {"REV", "X-OSKELO-LAST-MODIFIED"};
    }
    return {};
}

// The index of the instance of `name` that the reader takes, or -1.
qsizetype chosenInstance(const QList<Property> &props, const QByteArray &name)
{
    qsizetype first = -1;
    for (qsizetype k = 0; k < props.size(); ++k) {
        const Property &p = props[k];
        if (p.name != name)
            continue;
        if (name == "PHOTO" || name == "SOUND") {
            if (p.value.left(5).toLower() == "file:")
                return k;
            continue;
        }
        if (p.params.contains("PREF"))
            return k;
        if (first < 0)
            first = k;
    }
    return first;
}

// Lines of at most 75 octets, never split inside a UTF-8 character.
QByteArray folded(QByteArrayView line)
{
    QByteArray out;
    qsizetype width = 0;
    for (qsizetype k = 0; k < line.size(); ++k) {
        const auto b = static_cast<unsigned char>(line[k]);
        qsizetype n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        n = std::min(n, line.size() - k);
        if (width + n > 75) {
            out += "\r\n ";
            width = 1;
        }
        out += line.sliced(k, n);
        width += n;
        k += n - 1;
    }
    return out;
}

// `ours` with the TYPE parameters of the server's `replaced` (a phone's
// CELL or WORK, its HOME address) but for pref: the number stays what the
// phone called it.
Property withTypesOf(const Property &ours, const Property &replaced)
{
    QByteArrayList types;
    for (const QByteArray &param : replaced.params.split(';')) {
        if (!param.startsWith("TYPE="))
            continue;
        for (const QByteArray &t : param.mid(5).split(','))
            if (!t.isEmpty() && t != "PREF" && t != "\"PREF\"")
                types << t;
    }
    if (types.isEmpty())
        return ours;
    QByteArray unfolded = ours.lines;
    unfolded.replace("\r\n ", "").replace("\r\n\t", "");
    Property p = ours;
    p.lines = folded(unfolded.insert(ours.name.size(), ";TYPE=" + types.join(',')));
    return p;
}

QByteArray cardBytes(const QList<Property> &props)
{
    QByteArray out;
    for (const Property &p : props)
        out += p.lines + "\r\n";
    return out;
}

// The version a card says it is. Of the others (2.1, from old phones) the
// nearest one written is 3.0, whose properties 2.1 readers mostly take.
VCardVersion versionOf(const QList<Property> &props)
{
    for (const Property &p : props)
        if (p.name == "VERSION")
            return p.value.trimmed() == "4.0" ? VCardVersion::V4 : VCardVersion::V3;
    return VCardVersion::V3;
}

QByteArray cardWithUid(const ContactRecord &contact, const QString &uid, VCardVersion version)
{
    QByteArray card = writeVCards(std::span<const ContactRecord>(&contact, 1), version);
    // The card's own UID, made from its fields, gives way to the one the
    // server knows it by.
    const qsizetype from = card.indexOf("\r\nUID:") + 2;
    const qsizetype to = card.indexOf("\r\n", from);
    QByteArray escaped = uid.toUtf8();
    escaped.replace('\\', "\\\\").replace(',', "\\,").replace(';', "\\;");
    card.replace(from, to - from, "UID:" + escaped);
    return card;
}

} // namespace

QByteArray cardOfContact(const ContactRecord &contact, const QString &uid)
{
    return cardWithUid(contact, uid, VCardVersion::V3);
}

std::optional<ContactRecord> contactOfCard(QByteArrayView card, QString *error)
{
    ImportResult read = readVCards(card, 1);
    if (!read.ok() || read.contacts.size() != 1) {
        if (error)
            *error = read.ok() ? QStringLiteral("no vCard in it") : read.error;
        return std::nullopt;
    }
    // The reader packs its records' texts into blocks that some hundred
    // contacts share; read alone, a card's contact would hold a block of its
    // own (64 KB, for some hundred bytes), and a sync reads every card of
    // the address book so. It gets a text of its own size instead.
    const ContactRecord &read1 = read.contacts.front();
    const QString &packed = read1.packed();
    if (packed.isEmpty())
        return std::move(read.contacts.front());
    std::array<std::uint32_t, FieldCount> separators{};
    for (const Field f : AllFields) {
        const QStringView v = read1.view(f);
        separators[std::size_t(f)] = std::uint32_t(v.data() - packed.constData() + v.size());
    }
    return ContactRecord::fromPacked(QString(packed.constData(), packed.size()), separators);
}

QString uidOfCard(QByteArrayView card)
{
    for (const Property &p : propertiesOf(card))
        if (p.name == "UID")
            return QString::fromUtf8(p.value).trimmed();
    return {};
}

QByteArray mergeIntoServerCard(QByteArrayView serverCard, const ContactRecord &ours)
{
    const std::optional<ContactRecord> theirs = contactOfCard(serverCard);
    QList<Property> props = propertiesOf(serverCard);
    if (!theirs || props.isEmpty())
        return cardOfContact(ours, uidOfCard(serverCard));
    // Ours in the server card's own version: one card never mixes the
    // forms of two (a 4.0 card's PHOTO is a URI without VALUE=uri).
    const QList<Property> mine = propertiesOf(cardWithUid(ours, QString(), versionOf(props)));

    QList<QByteArray> replaced;
    for (const Field f : AllFields)
        if (ours.view(f) != theirs->view(f))
            for (const QByteArray &name : propertiesOfField(f))
                if (!replaced.contains(name))
                    replaced.append(name);
    // TITLE stands for the occupation only on a card without ROLE.
    if (replaced.contains("TITLE") && chosenInstance(props, "ROLE") >= 0)
        replaced.removeAll("TITLE");

    for (const QByteArray &name : std::as_const(replaced)) {
        qsizetype at = chosenInstance(props, name);
        std::optional<Property> replacedOne;
        if (at >= 0)
            replacedOne = props.takeAt(at);
        else
            at = props.size() - 1; // before END:VCARD
        // Ours goes before the other instances, so that the reader, which
        // takes the PREF one (that was the one replaced) or else the first,
        // takes ours. A file: PHOTO or SOUND is found among the others as it
        // is.
        if (name != "PHOTO" && name != "SOUND")
            for (qsizetype k = 0; k < at; ++k)
                if (props[k].name == name) {
                    at = k;
                    break;
                }
        for (const Property &p : mine)
            if (p.name == name)
                props.insert(at++, replacedOne && (name == "TEL" || name == "EMAIL" || name == "ADR")
                                       ? withTypesOf(p, *replacedOne)
                                       : p);
    }
    return cardBytes(props);
}

bool sameKeptFields(const ContactRecord &a, const ContactRecord &b)
{
    for (const Field f : AllFields)
        if (f != Field::LastModified && a.view(f) != b.view(f))
            return false;
    return true;
}

bool fitsAddressFile(const ContactRecord &contact)
{
    for (const Field f : AllFields) {
        const QStringView v = contact.view(f);
        if (firstNonCp1252(v) >= 0 || v.contains(QChar(ContactRecord::Separator)))
            return false;
    }
    return true;
}

} // namespace oskelo
