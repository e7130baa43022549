#pragma once
// What a book remembers of its address book between syncs, in a file
// beside it: for "Book.adr", "Book.adr.sync" (next to the "Book.adr.bak" of
// a partial load, so that the book's own files sort together). It holds
// the account (the address book's URL, the user name, never a password, and
// the certificates the person trusts for its servers beyond the system's),
// the collection's sync token, and for every card the href, the ETag, the
// UID, the last vCard text the server gave and a digest of the contact as
// last synced: the digest tells a contact changed here from one unchanged,
// the ETag one changed on the server.
//
// The file is JSON, written durably (core's replaceFileDurably) after every
// batch of a sync, so a kill leaves the last batch's state or the next.

#include "core/ContactRecord.h"
#include "sync/PackedCard.h"
#include "tls/CertificateTrust.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

namespace oskelo {

struct SyncedCard
{
    QString href;     // the key form, carddav::hrefKey
    QByteArray etag;  // quotes kept
    QString uid;
    PackedCard card;  // the vCard as the server last gave it (or as we sent it)
    QByteArray digest; // contactDigest of the contact as last synced; empty for a card the file does not hold
    // A card the address file cannot hold (a character outside Windows-1252,
    // or no room left in the book): it stays on the server, untouched, and
    // is not deleted there for being missing here.
    bool held = true;

    bool operator==(const SyncedCard &) const = default;
};

struct SyncState
{
    QString url;  // the address book's URL
    QString user;
    // A certificate the system does not accept that the person trusts for
    // its server and port (one a server and port).
    std::vector<TrustedCertificate> trustedCertificates;
    QString syncToken; // empty: none yet, or the address book offers none
    std::vector<SyncedCard> cards;
    // The book's file (SHA-256 of its bytes, hex) as the last sync left it,
    // when that sync left nothing to do; empty otherwise. With the book so
    // and nothing changed on the server, the next sync has nothing to do
    // either, and need not read the book.
    QByteArray bookDigest;

    bool operator==(const SyncState &) const = default;
};

// Trusts `certificate` for its server and port in place of any trusted
// there before; false when it was trusted already.
bool trustCertificate(SyncState &state, const TrustedCertificate &certificate);

// "Book.adr" -> "Book.adr.sync".
QString syncStatePath(const QString &bookPath);

// The digest of a contact's fields (SHA-256 of their text).
QByteArray contactDigest(const ContactRecord &contact);

// Reads the state; a missing file is an empty state. False, with `error`,
// for a file that is there but not a sync state.
bool readSyncState(const QString &path, SyncState &state, QString &error);
// The same from a device open for reading, taken a piece at a time.
bool readSyncState(QIODevice &device, SyncState &state, QString &error);
QByteArray syncStateBytes(const SyncState &state);
bool parseSyncState(const QByteArray &bytes, SyncState &state, QString &error);
// Durable: the old state or the new one, whatever happens.
bool writeSyncState(const QString &path, const SyncState &state, QString &error);

} // namespace oskelo
