#include "sync/SyncPlan.h"

#include "sync/CardText.h"

#include <QHash>

#include <algorithm>

#include <optional>
#include <unordered_map>

namespace oskelo {

QString conflictCopyMark()
{
    return QStringLiteral("Conflict copy: changed here and on the server since the last sync; the server's version is the other contact.");
}

namespace {

ContactRecord asConflictCopy(const ContactRecord &contact)
{
    ContactRecord copy = contact;
    const QString remarks = contact.Remarks();
    copy.setRemarks(remarks.isEmpty() ? conflictCopyMark() : remarks + QStringLiteral("\r\n") + conflictCopyMark());
    return copy;
}

// How much a contact changed here still is the card it was: 0 when it is
// not that card, else higher the more it kept. The same name is enough;
// otherwise at least half of the fields that hold text on either side
// must be equal, one at least (two contacts that hold little share many
// empty fields, which say nothing).
int likeness(const ContactRecord &was, const ContactRecord &now)
{
    int filled = 0, equal = 0;
    for (const Field f : AllFields) {
        if (f == Field::LastModified || (was.view(f).isEmpty() && now.view(f).isEmpty()))
            continue;
        ++filled;
        if (was.view(f) == now.view(f))
            ++equal;
    }
    const bool sameName = !now.view(Field::Name).isEmpty() && was.view(Field::Name) == now.view(Field::Name);
    if (sameName)
        return 100 + equal;
    return equal >= 1 && 2 * equal >= filled ? equal : 0;
}

// The kept fields (all but LastModified) as one key, to find equal contacts.
QString keptFieldsKey(const ContactRecord &c)
{
    QString key;
    for (const Field f : AllFields)
        if (f != Field::LastModified) {
            key += c.view(f);
            key += QChar(0);
        }
    return key;
}

} // namespace

SyncPlan planSync(std::vector<ContactRecord> contacts, const SyncState &state,
                  const std::vector<ServerCard> &server, const QString &collectionPath,
                  const std::function<QString()> &newUid, qsizetype maxContacts)
{
    SyncPlan plan;
    plan.state.url = state.url;
    plan.state.user = state.user;
    plan.state.syncToken = state.syncToken;

    const qsizetype nState = qsizetype(state.cards.size());
    QHash<QString, qsizetype> serverAt;
    for (qsizetype k = 0; k < qsizetype(server.size()); ++k)
        serverAt.insert(server[k].href, k);
    QHash<QString, qsizetype> stateAt;
    for (qsizetype k = 0; k < nState; ++k)
        stateAt.insert(state.cards[k].href, k);

    // The contact of a fetched card, read when it is needed and not kept:
    // a full book's worth of contacts held beside their cards would be most
    // of a download's peak. Each card is read about once while planning.
    auto fetched = [&](qsizetype k) -> std::optional<ContactRecord> {
        if (server[std::size_t(k)].card.isEmpty())
            return std::nullopt;
        return contactOfCard(server[std::size_t(k)].card.text());
    };

    std::vector<qsizetype> localToState(contacts.size(), -1);
    std::vector<qsizetype> stateToLocal(std::size_t(nState), -1);
    std::vector<qsizetype> localToNew(contacts.size(), -1); // a card not in the state
    std::vector<bool> serverClaimed(server.size(), false);

    // 1. Unchanged contacts, by the digest of what was last synced.
    QMultiHash<QByteArray, qsizetype> byDigest;
    for (qsizetype k = nState - 1; k >= 0; --k)
        if (state.cards[k].held && !state.cards[k].digest.isEmpty())
            byDigest.insert(state.cards[k].digest, k);
    std::vector<QByteArray> digests(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        digests[i] = contactDigest(contacts[i]);
        for (auto it = byDigest.find(digests[i]); it != byDigest.end() && it.key() == digests[i]; ++it)
            if (stateToLocal[std::size_t(it.value())] < 0) {
                stateToLocal[std::size_t(it.value())] = qsizetype(i);
                localToState[i] = it.value();
                break;
            }
    }
    // 2. Contacts that already equal a new or changed card of the server,
    // found by a hash of their kept fields (the texts themselves would hold
    // every card's once more), the card read again to be sure. Only when
    // some contact is left to pair.
    QMultiHash<std::size_t, qsizetype> fetchedByFields;
    if (std::find(localToState.begin(), localToState.end(), qsizetype(-1)) != localToState.end())
        for (qsizetype k = qsizetype(server.size()) - 1; k >= 0; --k)
            if (const auto theirs = fetched(k))
                fetchedByFields.insert(qHash(keptFieldsKey(*theirs)), k);
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (localToState[i] >= 0)
            continue;
        const QString key = keptFieldsKey(contacts[i]);
        const std::size_t hash = qHash(key);
        for (auto it = fetchedByFields.constFind(hash); it != fetchedByFields.cend() && it.key() == hash; ++it) {
            const qsizetype k = it.value();
            if (serverClaimed[std::size_t(k)])
                continue;
            if (const auto theirs = fetched(k); !theirs || keptFieldsKey(*theirs) != key)
                continue;
            const auto s = stateAt.constFind(server[k].href);
            if (s == stateAt.cend()) {
                serverClaimed[std::size_t(k)] = true;
                localToNew[i] = k;
                break;
            }
            if (stateToLocal[std::size_t(*s)] < 0) {
                stateToLocal[std::size_t(*s)] = qsizetype(i);
                localToState[i] = *s;
                break;
            }
        }
    }
    // 3. Changed contacts, paired with the card they were.
    // Read only for the cards a rule asks about (a slot for every card of a
    // full book would be megabytes, for a sync that changed nothing).
    std::unordered_map<qsizetype, std::optional<ContactRecord>> lastSynced;
    auto lastSyncedContact = [&](qsizetype k) -> const std::optional<ContactRecord> & {
        auto at = lastSynced.find(k);
        if (at == lastSynced.end())
            at = lastSynced.emplace(k, contactOfCard(state.cards[k].card.text())).first;
        return at->second;
    };
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (localToState[i] >= 0 || localToNew[i] >= 0)
            continue;
        qsizetype best = -1;
        int bestScore = 0;
        for (qsizetype k = 0; k < nState; ++k) {
            if (stateToLocal[std::size_t(k)] >= 0 || !state.cards[k].held)
                continue;
            const auto &was = lastSyncedContact(k);
            if (!was)
                continue;
            const int score = likeness(*was, contacts[i]);
            if (score > bestScore) {
                best = k;
                bestScore = score;
            }
        }
        if (best >= 0) {
            stateToLocal[std::size_t(best)] = qsizetype(i);
            localToState[i] = best;
        }
    }

    // The book after the sync: each contact kept, replaced or dropped in
    // place, new ones after them. Only the changes are held until the end.
    std::vector<bool> dropped(contacts.size(), false);
    std::unordered_map<std::size_t, ContactRecord> replaced;
    qsizetype keptCount = qsizetype(contacts.size());
    std::vector<qsizetype> &appended = plan.fromServer;
    std::vector<ContactRecord> toUpload; // new here: conflict copies and contacts never synced
    std::vector<ContactRecord> &conflictCopies = plan.conflictCopies;
    SyncCounts &counts = plan.counts;
    auto room = [&] { return keptCount + qsizetype(appended.size() + conflictCopies.size()) < maxContacts; };
    plan.state.cards.reserve(std::max(state.cards.size(), server.size()));
    auto nameOf = [](const ContactRecord &c) { return c.Name(); };

    for (qsizetype k = 0; k < nState; ++k) {
        const SyncedCard &was = state.cards[k];
        const auto at = serverAt.constFind(was.href);
        const ServerCard *now = at == serverAt.cend() ? nullptr : &server[std::size_t(*at)];
        if (now)
            serverClaimed[std::size_t(*at)] = true;
        const bool serverChanged = now && now->etag != was.etag;
        const std::optional<ContactRecord> theirsRead = now && serverChanged ? fetched(*at) : std::nullopt;
        const std::optional<ContactRecord> *theirs = now && serverChanged ? &theirsRead : nullptr;

        if (!was.held) {
            if (!now)
                continue; // gone from the server: nothing left to keep
            if (serverChanged && theirs && *theirs && fitsAddressFile(**theirs) && room()) {
                appended.push_back(*at);
                plan.state.cards.push_back({was.href, now->etag, uidOfCard(now->card.text()), now->card,
                                            contactDigest(**theirs), true});
                ++counts.cameIn;
                continue;
            }
            SyncedCard still = was;
            if (serverChanged && !now->card.isEmpty()) {
                still.etag = now->etag;
                still.card = now->card;
            }
            plan.state.cards.push_back(std::move(still));
            const auto c = contactOfCard(plan.state.cards.back().card.text());
            counts.notHeld << (c ? c->Name() : was.href);
            continue;
        }

        const qsizetype li = stateToLocal[std::size_t(k)];
        const ContactRecord *local = li >= 0 ? &contacts[std::size_t(li)] : nullptr;
        const bool localChanged = local && digests[std::size_t(li)] != was.digest;

        if (serverChanged && !(theirs && *theirs)) {
            // Changed on the server but not readable as a contact: leave both.
            plan.state.cards.push_back(was);
            counts.notHeld << (local ? local->Name() : was.href);
            continue;
        }
        const ContactRecord *server_ = serverChanged ? &**theirs : nullptr;
        const bool serverFits = server_ && fitsAddressFile(*server_);

        if (local && now) {
            if (!localChanged && !serverChanged) {
                plan.state.cards.push_back(was);
            } else if (!serverChanged) {
                plan.uploads.push_back({was.href, was.uid, mergeIntoServerCard(was.card.text(), *local), was.etag,
                                        digests[std::size_t(li)], local->Name()});
                plan.state.cards.push_back(was);
                ++counts.changedThere;
            } else if (!serverFits) {
                // The server's new version cannot be held here: ours stays
                // as it was synced, theirs on the server.
                plan.state.cards.push_back(was);
                counts.notHeld << server_->Name();
            } else if (!localChanged || sameKeptFields(*local, *server_)) {
                if (localChanged || !(*local == *server_)) {
                    if (!(*local == *server_))
                        ++counts.changedHere;
                    replaced.insert_or_assign(std::size_t(li), *server_);
                }
                plan.state.cards.push_back({was.href, now->etag, was.uid.isEmpty() ? uidOfCard(now->card.text()) : was.uid,
                                            now->card, contactDigest(*server_), true});
            } else if (!room()) {
                // No room for the copy: both stay as they are, to be settled
                // once the book has room.
                plan.state.cards.push_back(was);
                counts.notHeld << server_->Name();
            } else {
                replaced.insert_or_assign(std::size_t(li), *server_);
                conflictCopies.push_back(asConflictCopy(*local));
                toUpload.push_back(conflictCopies.back());
                counts.conflicts << local->Name();
                ++counts.changedHere;
                plan.state.cards.push_back({was.href, now->etag, uidOfCard(now->card.text()), now->card,
                                            contactDigest(*server_), true});
            }
        } else if (local) { // gone from the server
            if (localChanged) {
                plan.uploads.push_back({was.href, was.uid, mergeIntoServerCard(was.card.text(), *local), QByteArray(),
                                        digests[std::size_t(li)], local->Name()});
                ++counts.wentUp;
            } else {
                dropped[std::size_t(li)] = true;
                --keptCount;
                ++counts.deletedHere;
            }
        } else if (now) { // gone from here
            if (serverChanged) {
                if (serverFits && room()) {
                    appended.push_back(*at);
                    plan.state.cards.push_back({was.href, now->etag, uidOfCard(now->card.text()), now->card,
                                                contactDigest(*server_), true});
                    ++counts.cameIn;
                } else {
                    SyncedCard still{was.href, now->etag, uidOfCard(now->card.text()), now->card, {}, false};
                    plan.state.cards.push_back(std::move(still));
                    counts.notHeld << server_->Name();
                }
            } else {
                const auto c = lastSyncedContact(k);
                plan.removals.push_back({was.href, was.etag, c ? c->Name() : was.href});
                plan.state.cards.push_back(was);
                ++counts.deletedThere;
            }
        }
    }

    // Cards new on the server.
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const qsizetype k = localToNew[i];
        if (k < 0)
            continue;
        const ServerCard &now = server[std::size_t(k)];
        const ContactRecord theirs = *fetched(k);
        if (!(theirs == contacts[i]))
            replaced.insert_or_assign(i, theirs);
        plan.state.cards.push_back({now.href, now.etag, uidOfCard(now.card.text()), now.card, contactDigest(theirs), true});
    }
    for (qsizetype k = 0; k < qsizetype(server.size()); ++k) {
        if (serverClaimed[std::size_t(k)])
            continue;
        const ServerCard &now = server[std::size_t(k)];
        const auto theirs = fetched(k);
        if (theirs && fitsAddressFile(*theirs) && room()) {
            appended.push_back(k);
            plan.state.cards.push_back({now.href, now.etag, uidOfCard(now.card.text()), now.card, contactDigest(*theirs), true});
            ++counts.cameIn;
        } else {
            plan.state.cards.push_back({now.href, now.etag, uidOfCard(now.card.text()), now.card, {}, false});
            counts.notHeld << (theirs ? theirs->Name() : now.href);
        }
    }

    // Contacts new here.
    for (std::size_t i = 0; i < contacts.size(); ++i)
        if (localToState[i] < 0 && localToNew[i] < 0)
            toUpload.push_back(contacts[i]);
    for (const ContactRecord &c : toUpload) {
        const QString uid = newUid();
        plan.uploads.push_back({collectionPath + uid + QStringLiteral(".vcf"), uid, cardOfContact(c, uid), QByteArray(),
                                contactDigest(c), nameOf(c)});
        ++counts.wentUp;
    }
    // The conflict copies join the book too, after the cards that came in
    // (contacts new here are in it already).
    plan.contactsChanged = !appended.empty() || !conflictCopies.empty()
                        || std::find(dropped.begin(), dropped.end(), true) != dropped.end()
                        || std::any_of(replaced.begin(), replaced.end(),
                                       [&](const auto &r) { return !(r.second == contacts[r.first]); });
    // A book unchanged is not written. A changed one is made of the
    // contacts given, in place: a full book's list is not held twice.
    if (plan.contactsChanged) {
        std::size_t to = 0;
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            if (dropped[i])
                continue;
            if (const auto r = replaced.find(i); r != replaced.end())
                contacts[i] = std::move(r->second);
            if (to != i)
                contacts[to] = std::move(contacts[i]);
            ++to;
        }
        contacts.erase(contacts.begin() + std::ptrdiff_t(to), contacts.end());
        plan.contacts = std::move(contacts);
    }
    return plan;
}

bool forEachContactAfterSync(const SyncPlan &plan, const std::vector<ServerCard> &server,
                             const std::function<bool(const ContactRecord &)> &take)
{
    for (const ContactRecord &c : plan.contacts)
        if (!take(c))
            return false;
    for (const qsizetype k : plan.fromServer) {
        const auto theirs = contactOfCard(server[std::size_t(k)].card.text());
        if (!theirs || !take(*theirs))
            return false;
    }
    for (const ContactRecord &c : plan.conflictCopies)
        if (!take(c))
            return false;
    return true;
}

} // namespace oskelo
