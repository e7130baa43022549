#pragma once
// One sync of an address file with its address book, over a transport:
// the changes from the server (sync-collection, else a listing of ETags),
// the cards that changed (addressbook-multiget in batches), the rules of
// SyncPlan.h, the book written durably, then the uploads and removals in
// batches with the state written after each. A 412 (the card changed on the
// server meanwhile) is settled by a second round, which sees the change.
//
// A failure or a cancel part-way loses nothing: what is done is in the
// book and the state, and the next sync completes the rest.

#include "sync/HttpTransport.h"
#include "sync/SyncPlan.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace oskelo {

struct SyncOptions
{
    QUrl addressBook; // the collection, ending in "/"
    // The user name the sync is made as, remembered in the state with the
    // address book's URL; empty: the state's own.
    QString user;
    bool dryRun = false; // find out, plan, write and send nothing
    std::function<bool()> cancelled;                    // asked between requests
    std::function<void(int done, int total)> progress; // requests of the upload phase
    int fetchBatch = 100;  // hrefs per addressbook-multiget
    int writeBatch = 50;   // uploads and removals between writes of the state
};

struct SyncOutcome
{
    bool ok = false;
    QString error; // when not ok
    SyncCounts counts;
    // For a dry run: what would be sent.
    QStringList planned;
};

// Syncs the book at `bookPath` (created when missing) with its state at
// syncStatePath(bookPath), `state` holding it as read; `state` is left as
// written.
SyncOutcome runSync(HttpTransport &transport, const QString &bookPath, SyncState &state, const SyncOptions &options);

// The lines that tell a person what a sync did ("3 came in, ...").
QStringList describeOutcome(const SyncOutcome &outcome);

} // namespace oskelo
