#include "sync/SyncRun.h"

#include "sync/CardText.h"

#include "core/AddressFile.h"
#include "core/AddressFormat.h"
#include "core/DurableWrite.h"
#include "interchange/Interchange.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <memory>

namespace oskelo {

namespace {

class Run
{
public:
    Run(HttpTransport &transport, const QString &bookPath, SyncState &state, const SyncOptions &options)
        : transport_(transport), bookPath_(bookPath), state_(state), options_(options),
          collection_(options.addressBook.path(QUrl::FullyDecoded))
    {
    }

    SyncOutcome run();

private:
    bool cancelled()
    {
        if (options_.cancelled && options_.cancelled()) {
            error_ = QStringLiteral("the sync was cancelled; the next one completes it");
            return true;
        }
        return false;
    }
    bool send(const HttpRequest &request, HttpResponse &response,
              const std::function<void(QByteArrayView)> &onBody = {})
    {
        if (cancelled())
            return false;
        QString why;
        response = transport_.send(request, onBody, why);
        if (response.status == 0) {
            error_ = why;
            return false;
        }
        if (response.status == 401) {
            error_ = QStringLiteral("the server refused the user name or password");
            return false;
        }
        return true;
    }
    bool failedWith(const HttpRequest &request, const HttpResponse &response)
    {
        error_ = QStringLiteral("the server answered %1 to %2 %3")
                     .arg(response.status)
                     .arg(QString::fromLatin1(request.method), request.url.path());
        return false;
    }
    // A REPORT or PROPFIND whose only good answer is a whole multistatus,
    // read as it arrives.
    bool readMultistatus(const HttpRequest &request, MultistatusReader &reader)
    {
        HttpResponse response;
        if (!send(request, response, [&](QByteArrayView b) { reader.addData(b); }))
            return false;
        if (response.status != 207)
            return failedWith(request, response);
        if (!reader.finish()) {
            error_ = reader.error();
            return false;
        }
        return true;
    }
    QUrl urlOf(const QString &href) const
    {
        QUrl u = options_.addressBook;
        u.setPath(href);
        return u;
    }
    std::unique_ptr<QFile> openBook();
    bool digestOfBook(QByteArray &digest);
    bool readBook(std::vector<ContactRecord> &contacts, QByteArray &digest);
    bool unchangedSince(const QHash<QString, QByteArray> &view) const;
    bool writeBook(const SyncPlan &plan, const std::vector<ServerCard> &server, QByteArray &digest);
    bool writeState();
    bool listChanges(QHash<QString, QByteArray> &view, QString &token);
    bool fetchCards(const QHash<QString, QByteArray> &view, std::vector<ServerCard> &server);
    bool round(bool &again, SyncOutcome &outcome);

    HttpTransport &transport_;
    QString bookPath_;
    SyncState &state_;
    const SyncOptions &options_;
    QString collection_;
    QString error_;
};

// The book, open to be read; none for a book not there yet (the sync makes
// it), and none with error_ said for one that cannot be read.
std::unique_ptr<QFile> Run::openBook()
{
    auto file = std::make_unique<QFile>(bookPath_);
    if (!file->exists())
        return nullptr;
    if (!file->open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read %1: %2").arg(bookPath_, file->errorString());
        return nullptr;
    }
    return file;
}

// The digest of the book's file as it is, read in pieces (empty for a book
// not there yet).
bool Run::digestOfBook(QByteArray &digest)
{
    digest.clear();
    const auto file = openBook();
    if (!file)
        return error_.isEmpty();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(file.get())) {
        error_ = QStringLiteral("cannot read %1: %2").arg(bookPath_, file->errorString());
        return false;
    }
    digest = hash.result().toHex();
    return true;
}

bool Run::readBook(std::vector<ContactRecord> &contacts, QByteArray &digest)
{
    digest.clear();
    const auto file = openBook();
    if (!file)
        return error_.isEmpty();
    if (file->size() > AddressFileLimit) {
        error_ = QStringLiteral("%1 is larger than an address file can be").arg(bookPath_);
        return false;
    }
    const QByteArray bytes = file->readAll();
    // The digest the state may remember is that of these very bytes, not of
    // the read before the listing.
    digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    ImportResult read = readAddressContacts(bytes);
    if (!read.ok()) {
        // A book read only in part would look like contacts deleted here.
        error_ = QStringLiteral("%1: %2; nothing was synced").arg(bookPath_, read.error);
        return false;
    }
    contacts = std::move(read.contacts);
    return true;
}

// Written piece by piece as the contacts are encoded, the cards that came
// in read again one at a time: a full book is never held whole, neither as
// contacts nor as its bytes.
bool Run::writeBook(const SyncPlan &plan, const std::vector<ServerCard> &server, QByteArray &digest)
{
    QString why;        // the file's failure, as the durable write says it
    QString unwritable; // or the content's, which that would not say
    bool fileFailed = false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool written = replaceFileDurably(
        bookPath_,
        [&](const ByteSink &file) {
            const ByteSink sink = [&](QByteArrayView bytes) {
                hash.addData(bytes);
                fileFailed = !file(bytes);
                return !fileFailed;
            };
            constexpr qsizetype Piece = 256 * 1024;
            QByteArray piece;
            piece.reserve(Piece + 4096);
            qsizetype n = 0;
            const bool all = forEachContactAfterSync(plan, server, [&](const ContactRecord &c) {
                ++n;
                if (const auto bad = appendRecordBytes(c, piece)) {
                    unwritable = QStringLiteral("contact %1 (\"%2\") holds a character an address file cannot hold")
                              .arg(n)
                              .arg(c.Name());
                    return false;
                }
                if (piece.size() < Piece)
                    return true;
                const bool ok = sink(QByteArrayView(piece));
                piece.resize(0);
                return ok;
            });
            if (!all) {
                if (!fileFailed && unwritable.isEmpty())
                    unwritable = QStringLiteral("a card of the server no longer reads");
                return false;
            }
            piece.append(DataEnd);
            return sink(QByteArrayView(piece));
        },
        &why);
    if (!written) {
        error_ = QStringLiteral("cannot write %1: %2").arg(bookPath_, unwritable.isEmpty() ? why : unwritable);
        return false;
    }
    digest = hash.result().toHex();
    return true;
}

// Whether the server's address book is as the state describes it: the same
// cards, none changed, every one held here.
bool Run::unchangedSince(const QHash<QString, QByteArray> &view) const
{
    if (view.size() != qsizetype(state_.cards.size()))
        return false;
    for (const SyncedCard &c : state_.cards) {
        const auto now = view.constFind(c.href);
        if (!c.held || now == view.cend() || *now != c.etag)
            return false;
    }
    return true;
}

bool Run::writeState()
{
    if (options_.dryRun)
        return true;
    QString why;
    if (!writeSyncState(syncStatePath(bookPath_), state_, why)) {
        error_ = QStringLiteral("cannot write %1: %2").arg(syncStatePath(bookPath_), why);
        return false;
    }
    return true;
}

// Every member of the address book and its ETag: from the state and the
// changes since its sync token, else a whole listing.
bool Run::listChanges(QHash<QString, QByteArray> &view, QString &token)
{
    const QUrl &book = options_.addressBook;
    for (bool fromScratch = state_.syncToken.isEmpty();; fromScratch = true) {
        view.clear();
        if (!fromScratch)
            for (const SyncedCard &c : state_.cards)
                view.insert(c.href, c.etag);
        QHash<QString, QByteArray> changed;
        QStringList removed;
        MultistatusReader reader([&](DavResponse &&r) {
            const QString key = carddav::hrefKey(r.href, book);
            if (key == collection_)
                return;
            if (r.status == 404)
                removed << key;
            else if (!r.etag.isEmpty())
                changed.insert(key, r.etag);
        });
        const HttpRequest request = carddav::syncCollection(book, fromScratch ? QString() : state_.syncToken);
        HttpResponse response;
        if (!send(request, response, [&](QByteArrayView b) { reader.addData(b); }))
            return false;
        if (response.status == 207) {
            if (!reader.finish()) {
                error_ = reader.error();
                return false;
            }
            for (const QString &k : std::as_const(removed))
                view.remove(k);
            for (auto it = changed.cbegin(); it != changed.cend(); ++it)
                view.insert(it.key(), it.value());
            token = reader.syncToken();
            return true;
        }
        if (carddav::syncTokenInvalid(response) && !fromScratch)
            continue;
        if (!carddav::syncCollectionRefused(response))
            return failedWith(request, response);
        break;
    }
    // No sync tokens here: every member and its ETag.
    view.clear();
    token.clear();
    MultistatusReader reader([&](DavResponse &&r) {
        const QString key = carddav::hrefKey(r.href, book);
        if (key != collection_ && !r.isCollection && !r.etag.isEmpty() && r.propStatus == 200)
            view.insert(key, r.etag);
    });
    return readMultistatus(carddav::listETags(book), reader);
}

bool Run::fetchCards(const QHash<QString, QByteArray> &view, std::vector<ServerCard> &server)
{
    QHash<QString, QByteArray> known;
    for (const SyncedCard &c : state_.cards)
        known.insert(c.href, c.etag);
    QStringList wanted;
    CardPacker packer;
    server.reserve(std::size_t(view.size()));
    for (auto it = view.cbegin(); it != view.cend(); ++it) {
        const auto k = known.constFind(it.key());
        if (k == known.cend() || *k != it.value())
            wanted << it.key();
        else
            server.push_back({it.key(), it.value(), {}});
    }
    wanted.sort(); // the same order every time, for the server's logs and ours
    for (qsizetype i = 0; i < wanted.size(); i += options_.fetchBatch) {
        const QStringList keys = wanted.mid(i, options_.fetchBatch);
        QStringList hrefs;
        for (const QString &k : keys)
            hrefs << urlOf(k).path(QUrl::FullyEncoded);
        QSet<QString> answered;
        MultistatusReader reader([&](DavResponse &&r) {
            QString key = carddav::hrefKey(r.href, options_.addressBook);
            answered.insert(key);
            if (r.status == 404 || r.propStatus == 404)
                return; // gone since the listing
            // The listing's own href and ETag when they are the same, shared
            // rather than held twice for every card of a download.
            QByteArray etag = std::move(r.etag);
            if (const auto listed = view.constFind(key); listed != view.cend()) {
                key = listed.key();
                if (etag.isEmpty() || etag == listed.value())
                    etag = listed.value();
            }
            server.push_back({std::move(key), std::move(etag), packer.add(r.addressData)});
        });
        if (!readMultistatus(carddav::multiget(options_.addressBook, hrefs), reader))
            return false;
        // A card left out of the answer is neither gone nor unchanged: taken
        // for either, a card changed there would be deleted here.
        for (const QString &k : keys)
            if (!answered.contains(k)) {
                error_ = QStringLiteral("the server's answer to addressbook-multiget left out %1; the next sync asks again").arg(k);
                return false;
            }
        if (options_.progress)
            options_.progress(int(std::min(i + options_.fetchBatch, wanted.size())), int(wanted.size()));
    }
    return true;
}

void addCounts(SyncCounts &to, const SyncCounts &from)
{
    to.cameIn += from.cameIn;
    to.wentUp += from.wentUp;
    to.changedHere += from.changedHere;
    to.changedThere += from.changedThere;
    to.deletedHere += from.deletedHere;
    to.deletedThere += from.deletedThere;
    to.conflicts << from.conflicts;
    for (const QString &n : from.notHeld)
        if (!to.notHeld.contains(n))
            to.notHeld << n;
}

bool Run::round(bool &again, SyncOutcome &outcome)
{
    again = false;
    QByteArray bookDigest;
    if (!digestOfBook(bookDigest))
        return false;
    QHash<QString, QByteArray> view;
    QString token;
    if (!listChanges(view, token))
        return false;
    // The account as this sync leaves it in the state: a user name given
    // anew is remembered even when nothing else changes.
    const QString url = options_.addressBook.toString();
    const QString user = options_.user.isEmpty() ? state_.user : options_.user;
    // Nothing changed on either side since a sync that left nothing to do:
    // this one has nothing to do either, and a full book is not even read.
    if (!bookDigest.isEmpty() && bookDigest == state_.bookDigest && unchangedSince(view)) {
        if (token == state_.syncToken && url == state_.url && user == state_.user)
            return true;
        state_.syncToken = token;
        state_.url = url;
        state_.user = user;
        return writeState();
    }
    std::vector<ContactRecord> contacts;
    if (!readBook(contacts, bookDigest))
        return false;
    std::vector<ServerCard> server;
    if (!fetchCards(view, server))
        return false;
    view = {}; // a full book's hrefs and ETags, held again by `server`

    SyncPlan plan = planSync(
        std::move(contacts), state_, server, collection_,
        [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }, MaxRecordCount);
    // The server's list stays until the book is written, which reads the
    // cards that came in.
    plan.state.syncToken = token;
    plan.state.url = url;
    plan.state.user = user;
    plan.state.trustedCertificates = state_.trustedCertificates;

    if (options_.dryRun) {
        outcome.counts = plan.counts;
        for (const CardUpload &u : plan.uploads)
            outcome.planned << QStringLiteral("would send %1: %2").arg(u.ifMatch.isEmpty() ? QStringLiteral("new") : QStringLiteral("changed"), u.name);
        for (const CardRemoval &r : plan.removals)
            outcome.planned << QStringLiteral("would delete on the server: %1").arg(r.name);
        if (plan.contactsChanged)
            outcome.planned << QStringLiteral("would write %1 (%2 contacts)").arg(bookPath_).arg(plan.bookSize());
        return true;
    }

    // The book first, then the state that describes it: killed between the
    // two, the next sync finds the book's new contacts equal to the
    // server's cards and makes no duplicates.
    if (plan.contactsChanged && !writeBook(plan, server, bookDigest))
        return false;
    server = {};
    plan.contacts = {};
    plan.conflictCopies = {};
    // With nothing to send, the book as it now is is the book this sync
    // leaves; otherwise only once everything went up (below).
    const int total = int(plan.uploads.size() + plan.removals.size());
    if (total == 0)
        plan.state.bookDigest = bookDigest;
    // A state as it was is not written again: with nothing changed the
    // sync is its one request, without a rewrite of a file of every card.
    const bool stateChanged = !(plan.state == state_);
    state_ = std::move(plan.state);
    if (stateChanged && !writeState())
        return false;
    SyncCounts counts = plan.counts;

    QHash<QString, qsizetype> at;
    for (qsizetype k = 0; k < qsizetype(state_.cards.size()); ++k)
        at.insert(state_.cards[k].href, k);
    int done = 0;
    auto step = [&]() {
        ++done;
        if (options_.progress)
            options_.progress(done, total);
        return done % options_.writeBatch != 0 || writeState();
    };
    bool ok = true;
    for (const CardUpload &u : plan.uploads) {
        const HttpRequest request = carddav::put(urlOf(u.href), u.card, u.ifMatch);
        HttpResponse response;
        if (!send(request, response)) {
            ok = false;
            break;
        }
        if (response.status == 412) {
            again = true; // changed there meanwhile: the next round sees it
            --(u.ifMatch.isEmpty() ? counts.wentUp : counts.changedThere);
        } else if (response.status / 100 == 2) {
            SyncedCard card{u.href, response.etag, u.uid, u.card, u.digest, true};
            if (const auto k = at.constFind(u.href); k != at.cend()) {
                state_.cards[std::size_t(*k)] = std::move(card);
            } else {
                at.insert(u.href, qsizetype(state_.cards.size()));
                state_.cards.push_back(std::move(card));
            }
        } else {
            ok = failedWith(request, response);
            break;
        }
        if (!step()) {
            ok = false;
            break;
        }
    }
    QSet<QString> gone;
    for (std::size_t r = 0; ok && r < plan.removals.size(); ++r) {
        const CardRemoval &c = plan.removals[r];
        const HttpRequest request = carddav::remove(urlOf(c.href), c.etag);
        HttpResponse response;
        if (!send(request, response)) {
            ok = false;
            break;
        }
        if (response.status == 412) {
            again = true;
            --counts.deletedThere;
        } else if (response.status / 100 == 2 || response.status == 404) {
            gone.insert(c.href);
            std::erase_if(state_.cards, [&](const SyncedCard &s) { return s.href == c.href; });
            at.clear();
            for (qsizetype k = 0; k < qsizetype(state_.cards.size()); ++k)
                at.insert(state_.cards[k].href, k);
        } else {
            ok = failedWith(request, response);
            break;
        }
        if (!step()) {
            ok = false;
            break;
        }
    }
    addCounts(outcome.counts, counts);
    if (ok && !again && done > 0)
        state_.bookDigest = bookDigest;
    if (done > 0 && !writeState())
        return false;
    return ok;
}

SyncOutcome Run::run()
{
    SyncOutcome outcome;
    for (int n = 0; n < 2; ++n) {
        bool again = false;
        if (!round(again, outcome)) {
            outcome.error = error_;
            return outcome;
        }
        if (!again || options_.dryRun)
            break;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace

SyncOutcome runSync(HttpTransport &transport, const QString &bookPath, SyncState &state, const SyncOptions &options)
{
    return Run(transport, bookPath, state, options).run();
}

QStringList describeOutcome(const SyncOutcome &outcome)
{
    const SyncCounts &c = outcome.counts;
    QStringList lines;
    lines << QStringLiteral("%1 came in, %2 went up, %3 changed here, %4 changed on the server, "
                            "%5 deleted here, %6 deleted on the server")
                 .arg(c.cameIn)
                 .arg(c.wentUp)
                 .arg(c.changedHere)
                 .arg(c.changedThere)
                 .arg(c.deletedHere)
                 .arg(c.deletedThere);
    for (const QString &name : c.conflicts)
        lines << QStringLiteral("conflict: %1: changed on both sides; the server's version is kept, and yours "
                                "is a new contact marked in Remarks as a conflict copy")
                     .arg(name);
    for (const QString &name : c.notHeld)
        lines << QStringLiteral("not held: %1: the address file cannot hold this card (a character outside "
                                "Windows-1252, or the book is full); it stays on the server untouched")
                     .arg(name);
    return lines;
}

} // namespace oskelo
