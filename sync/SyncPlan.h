#pragma once
// The rules of a two-way sync, as one plain function: given the book's
// contacts, what the last sync left (SyncState) and the address book as it
// is now, what changes here and what goes to the server. Nothing is lost on
// either side:
//
// - A contact is matched to its card by the state: the digest of the
//   contact as last synced finds the unchanged ones; a contact whose fields
//   equal a card new or changed on the server is that card (a first sync
//   against a filled address book, or a sync killed after it wrote the
//   book but before its state, makes no duplicates); a changed contact is
//   then paired with the card it was by its name, else by most fields.
// - Changed here only: the server's last card with our fields put in
//   (mergeIntoServerCard), sent with If-Match. Changed there only: the
//   server's version replaces ours. Changed on both sides, differently: the
//   server's version takes the record, ours is kept as a new contact marked
//   in Remarks as a conflict copy, and is named.
// - Deleted on one side and changed on the other: the changed version
//   comes back. Deleted on one side and unchanged on the other: deleted.
// - A card the address file cannot hold (a character outside Windows-1252,
//   or the book full at 32767 contacts) stays on the server untouched, is
//   never deleted for being missing here, and is named.

#include "sync/SyncState.h"

#include "core/ContactRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace oskelo {

// A member of the address book as it is now.
struct ServerCard
{
    QString href; // key form
    QByteArray etag;
    // The vCard when it was fetched (it is new or its ETag differs from the
    // state's); empty when the state's copy is current.
    PackedCard card;
};

struct CardUpload
{
    QString href;
    QString uid;
    QByteArray card;
    QByteArray ifMatch; // empty: a new card, If-None-Match: *
    QByteArray digest;  // of the contact it carries
    QString name;       // the contact's, for the report
};

struct CardRemoval
{
    QString href;
    QByteArray etag;
    QString name;
};

// What a sync did, added up over its rounds.
struct SyncCounts
{
    int cameIn = 0;      // new here from the server
    int wentUp = 0;      // new on the server from here
    int changedHere = 0; // changed here by the server's version
    int changedThere = 0;
    int deletedHere = 0;
    int deletedThere = 0;
    QStringList conflicts; // names of the contacts kept as conflict copies
    QStringList notHeld;   // names of the server's cards the file cannot hold
};

struct SyncPlan
{
    // The book after the sync, in this order: the book's own contacts (each
    // kept, replaced by the server's version or dropped), the contacts of
    // the server's cards `fromServer` names (indexes into the server's
    // list), then the conflict copies. The cards that come in are read again
    // as the book is written rather than held as contacts beside them: for a
    // full book that would be tens of megabytes more at the sync's peak.
    // All empty when the book stays as it is (contactsChanged false).
    std::vector<ContactRecord> contacts;
    std::vector<qsizetype> fromServer;
    std::vector<ContactRecord> conflictCopies;
    bool contactsChanged = false;
    SyncState state; // once the book is written; uploads and removals update it as they succeed
    std::vector<CardUpload> uploads;
    std::vector<CardRemoval> removals;
    SyncCounts counts; // uploads and removals counted as planned

    qsizetype bookSize() const { return qsizetype(contacts.size() + fromServer.size() + conflictCopies.size()); }
};

// Every contact of the book after the sync, in order, with `server` the
// list the plan was made of; false (and nothing more) when one of the
// cards no longer reads, which cannot happen to the list the plan read.
bool forEachContactAfterSync(const SyncPlan &plan, const std::vector<ServerCard> &server,
                             const std::function<bool(const ContactRecord &)> &take);

// The text that marks a conflict copy, appended to its Remarks.
QString conflictCopyMark();

// `contacts` is the book's (a caller done with them moves them in: the
// book after the sync is made of them); `server` lists every member of the
// address book now; `collectionPath`
// (ending in "/") is where new cards go; `newUid` makes the UID of each new
// card (its href is the collection path, the UID and ".vcf").
SyncPlan planSync(std::vector<ContactRecord> contacts, const SyncState &state,
                  const std::vector<ServerCard> &server, const QString &collectionPath,
                  const std::function<QString()> &newUid, qsizetype maxContacts);

} // namespace oskelo
