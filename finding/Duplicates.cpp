/*
 * Finds contacts that share a key and merges such contacts into one. findDuplicateGroups() gives a
 * contact up to three normalised keys, sorts them so that equal ones lie side by side, and joins
 * the contacts of a run in a union-find forest. Groups are written out only after all runs are
 * joined, because a later run can still unite two earlier groups. mergeContacts() depends on the
 * order of its input, as the first contact wins.
 */
#include "finding/Duplicates.h"

#include "finding/SearchText.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace oskelo {
namespace {

// The reason belongs to the comparison, so a name never matches an equal e-mail text.
struct Key
{
    QString text;
    unsigned reason;
    std::uint32_t record; // 0-based
};

// A forest in which parent_[i] == i marks a root; at the start each contact is its own group.
class Groups
{
public:
    explicit Groups(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), std::uint32_t(0)); }
    std::uint32_t root(std::uint32_t i)
    {
        while (parent_[i] != i) {
            // Points i at its grandparent, which shortens the path for later calls. With 3 -> 2 ->
            // 1 -> 0, root(3) leaves 3 -> 1 and 1 -> 0.
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    // The smaller index stays the root, so a group's root is its first contact.
    void join(std::uint32_t a, std::uint32_t b)
    {
        a = root(a);
        b = root(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::uint32_t> parent_;
};

} // namespace

std::vector<DuplicateGroup> findDuplicateGroups(std::span<const ContactRecord> contacts)
{
    std::vector<Key> keys;
    keys.reserve(contacts.size() * 3);
    for (std::uint32_t i = 0; i < contacts.size(); ++i) {
        const ContactRecord &r = contacts[i];
        const QString email = r.view(Field::Email).trimmed().toString().toCaseFolded();
        // An empty value gives no key; otherwise all contacts without an e-mail would form one
        // group. The same holds for phone and name.
        if (!email.isEmpty())
            keys.push_back({email, SameEmail, i});
        QString phone = nationalPhoneKey(r.view(Field::Phone));
        if (!phone.isEmpty())
            keys.push_back({std::move(phone), SamePhone, i});
        QString name = nameKey(r.view(Field::Name));
        if (!name.isEmpty())
            keys.push_back({std::move(name), SameName, i});
    }
    // Contacts within a run come in no fixed order, which does no harm because join() picks the
    // smaller root by itself.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.reason != b.reason)
            return a.reason < b.reason;
        return a.text < b.text;
    });

    Groups groups(contacts.size());
    // Each run of equal keys joins its contacts, for its reason.
    std::vector<std::pair<std::uint32_t, unsigned>> joined; // a contact of the run, the reason
    for (std::size_t a = 0; a < keys.size();) {
        std::size_t b = a + 1;
        while (b < keys.size() && keys[b].reason == keys[a].reason && keys[b].text == keys[a].text)
            ++b;
        bool several = false;
        for (std::size_t k = a + 1; k < b; ++k) {
            if (keys[k].record != keys[a].record) {
                groups.join(keys[a].record, keys[k].record);
                several = true;
            }
        }
        // Stores a contact, not its root, since the root may change. If 1 and 2 share an e-mail,
        // their root is 1; if 0 and 2 then share a phone, it becomes 0 and the group has both
        // reasons.
        if (several)
            joined.emplace_back(keys[a].record, keys[a].reason);
        a = b;
    }

    // Roots are first contacts, so walking the contacts in order meets each
    // group at its root first.
    std::vector<std::int32_t> groupOf(contacts.size(), -1);
    std::vector<DuplicateGroup> out;
    std::vector<std::uint32_t> sizes(contacts.size(), 0);
    for (std::uint32_t i = 0; i < contacts.size(); ++i)
        ++sizes[groups.root(i)];
    for (std::uint32_t i = 0; i < contacts.size(); ++i) {
        const std::uint32_t r = groups.root(i);
        if (sizes[r] < 2)
            continue;
        // groupOf is filled only at root positions; -1 means that the group has no place in `out`
        // yet.
        if (groupOf[r] < 0) {
            groupOf[r] = std::int32_t(out.size());
            out.emplace_back();
        }
        out[std::size_t(groupOf[r])].records.push_back(int(i) + 1);
    }
    // These contacts were joined with at least one other, so their group has been written and the
    // index is not -1.
    for (const auto &[record, reason] : joined)
        out[std::size_t(groupOf[groups.root(record)])].reasons |= reason;
    return out;
}

QString reasonText(unsigned reasons)
{
    QStringList parts;
    if (reasons & SameEmail)
        parts << QStringLiteral("same e-mail");
    if (reasons & SamePhone)
        parts << QStringLiteral("same phone");
    if (reasons & SameName)
        parts << QStringLiteral("same name");
    return parts.join(QStringLiteral(", "));
}

ContactRecord mergeContacts(std::span<const ContactRecord> group, const QString &stamp)
{
    if (group.empty())
        return {};
    ContactRecord merged = group[0];
    QStringList noted; // the labelled lines for Remarks, in order
    for (const Field f : AllFields) {
        // Differing change times are not worth a remark, and the stamp replaces the field at the
        // end.
        if (f == Field::LastModified)
            continue;
        QString kept = merged.get(f);
        for (const ContactRecord &other : group.subspan(1)) {
            const QStringView value = other.view(f);
            // The comparison is exact: "anna" beside a kept "Anna" is noted.
            if (value.isEmpty() || value == kept)
                continue;
            if (kept.isEmpty()) {
                kept = value.toString();
                continue;
            }
            const QString line = fieldLabel(f) + QStringLiteral(": ") + value.toString();
            if (!noted.contains(line))
                noted << line;
        }
        merged.set(f, kept);
    }
    // Read after the loop, so it includes Remarks taken over from a later contact when the first
    // had none.
    QString remarks = merged.get(Field::Remarks);
    // A line Remarks already holds (from an earlier merge) is not added again.
    const QStringList present = remarks.split(QStringLiteral("\r\n"));
    for (const QString &line : std::as_const(noted)) {
        // A value with line breaks can never equal one element of the split list, so it is sought
        // in the whole text. A single line must match a whole line, or "Phone: 555-01" would count
        // as present because of "Phone: 555-0199".
        if (line.contains(u'\n') ? remarks.contains(line) : present.contains(line))
            continue;
        if (!remarks.isEmpty())
            remarks += QStringLiteral("\r\n");
        remarks += line;
    }
    merged.set(Field::Remarks, remarks);
    merged.set(Field::LastModified, stamp);
    return merged;
}

} // namespace oskelo
