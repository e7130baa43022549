// The rules of a sync (SyncPlan), the card sent for a changed contact
// (mergeIntoServerCard) and the state file, without a server.

#include "sync/CardText.h"
#include "sync/SyncPlan.h"
#include "sync/SyncState.h"

#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using namespace oskelo;

namespace {

// "Ann/555" is a contact named Ann with the phone 555.
ContactRecord contact(const QString &text)
{
    // value() gives an empty string for a part that is not there, so "Ann" alone is a contact
    // without a phone.
    ContactRecord c;
    const QStringList parts = text.split(u'/');
    c.setName(parts.value(0));
    c.setPhone(parts.value(1));
    return c;
}

// The way back from contact(), for comparing with the rows: a contact whose remarks hold the
// conflict mark gets " (copy)" after it, as in "Ann/9 (copy)".
QString shown(const ContactRecord &c)
{
    QString s = c.Name() + u'/' + c.Phone();
    if (c.Remarks().contains(conflictCopyMark()))
        s += QStringLiteral(" (copy)");
    return s;
}

// "h1=Ann/555@e1": the card h1 last synced as Ann/555 with ETag e1.
SyncedCard syncedCard(const QString &text)
{
    // The first = ends the name of the card and the last @ begins the ETag. In "h1=Ann/555@e1"
    // they stand at 2 and 10, so the contact is the 7 characters from 3 on. An ETag may therefore
    // hold a = but no @.
    const auto eq = text.indexOf(u'='), at = text.lastIndexOf(u'@');
    const ContactRecord c = contact(text.mid(eq + 1, at - eq - 1));
    const QString href = QStringLiteral("/book/") + text.left(eq);
    // The fields are href, ETag, UID, card, digest and held. The card text and the digest come
    // from the same contact, which makes this a card in step with the book: a contact with another
    // digest counts as changed here.
    return {href, text.mid(at + 1).toUtf8(), text.left(eq), cardOfContact(c, text.left(eq)), contactDigest(c), true};
}

// "h1@e1": the card as the state has it; "h1@e2=Ann/556": fetched, changed or new.
ServerCard serverCard(const QString &text)
{
    // Without a = the ETag runs to the end of the text: "h1@e1" gives mid(3, 2), "e1", and
    // "h1@e2=Ann/556" gives mid(3, 2) as well, "e2". The card then stays empty, which stands for a
    // card listed but not fetched because its ETag is the known one.
    const auto at = text.indexOf(u'@'), eq = text.indexOf(u'=');
    ServerCard s{QStringLiteral("/book/") + text.left(at), text.mid(at + 1, (eq < 0 ? text.size() : eq) - at - 1).toUtf8(), {}};
    if (eq >= 0)
        s.card = cardOfContact(contact(text.mid(eq + 1)), text.left(at));
    return s;
}

// The book as it would be written after the plan. It needs the same server cards the plan was made
// from, for the contacts that come in are read from them.
std::vector<ContactRecord> bookAfter(const SyncPlan &plan, const std::vector<ServerCard> &server,
                                     const std::vector<ContactRecord> &before)
{
    // A plan that changes no contact leaves the book as it was, and the contacts are not gone
    // through.
    if (!plan.contactsChanged)
        return before;
    std::vector<ContactRecord> book;
    // The contacts come one at a time through the callback, not as a list. Returning true asks for
    // the next one.
    const bool read = forEachContactAfterSync(plan, server, [&](const ContactRecord &c) {
        book.push_back(c);
        return true;
    });
    // qFatal and not QVERIFY, which leaves the function by a plain return and does not fit one
    // that returns a book.
    if (!read)
        qFatal("a card of the plan no longer reads");
    // The plan states the size of the book before its contacts are gone through, so the two are
    // held against each other in every row that changes the book.
    if (qsizetype(book.size()) != plan.bookSize())
        qFatal("the plan's book size is not its contacts");
    return book;
}

// An upload as the rows write it: the card at /book/a with ETag e1 and the name Ann becomes "a e1
// Ann". An empty ifMatch is shown as *, the card that must not exist yet.
QStringList uploadsOf(const SyncPlan &plan)
{
    QStringList out;
    for (const CardUpload &u : plan.uploads) {
        // New cards carry a made-up UID in their href, so each is shown as "new" and the rows do
        // not depend on the numbering. mid(6) takes off "/book/".
        const QString where = u.href.startsWith(u"/book/new-") ? QStringLiteral("new") : u.href.mid(6);
        out << QStringLiteral("%1 %2 %3").arg(where, u.ifMatch.isEmpty() ? QStringLiteral("*") : QString::fromUtf8(u.ifMatch), u.name);
    }
    return out;
}

// The state as it was read when it was a QJsonDocument tree: what the
// streamed reader must go on reading from every file there is.
bool stateOfJsonDocument(const QByteArray &bytes, SyncState &state)
{
    // An array or broken text gives an empty object here, whose format is then missing, so both
    // are refused by the one test below.
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    const QJsonObject root = doc.object();
    if (parse.error != QJsonParseError::NoError || root.value(u"format").toString() != u"oskelo-sync-state 1")
        return false;
    // Emptied only once the text is accepted: a refused one leaves the caller's state alone. A
    // value of the wrong kind reads as an empty string from here on, not as an error.
    state = SyncState{};
    state.url = root.value(u"url").toString();
    state.user = root.value(u"user").toString();
    state.syncToken = root.value(u"syncToken").toString();
    for (const QJsonValue v : root.value(u"trustedCertificates").toArray()) {
        const QJsonObject o = v.toObject();
        // toInt() gives 0 for whatever is not a whole number that fits an int: 8443.0 is 8443, but
        // "443", -1.5 and 99999999999 are 0. An entry with port 0 is kept; one without a server or
        // a fingerprint is dropped.
        const TrustedCertificate t{o.value(u"server").toString(), o.value(u"port").toInt(),
                                   normalizedFingerprint(o.value(u"fingerprint").toString())};
        if (!t.server.isEmpty() && !t.fingerprint.isEmpty())
            trustCertificate(state, t);
    }
    for (const QJsonValue v : root.value(u"cards").toArray()) {
        const QJsonObject o = v.toObject();
        // The ETag and the card go to UTF-8, but the digest to Latin-1, and the streamed reader
        // has to agree on characters that do not fit it. held is true unless the file says false
        // outright, so a card without the key counts as held.
        SyncedCard c{o.value(u"href").toString(), o.value(u"etag").toString().toUtf8(), o.value(u"uid").toString(),
                     o.value(u"card").toString().toUtf8(), o.value(u"digest").toString().toLatin1(),
                     o.value(u"held").toBool(true)};
        // The href is what ties a card to the server, so an entry without one is dropped and the
        // rest of the file still counts.
        if (!c.href.isEmpty())
            state.cards.push_back(std::move(c));
    }
    return true;
}

// A device that gives at most `piece` bytes a read, so that every token,
// escape and character of a text is split between two reads somewhere.
class TrickleDevice : public QIODevice
{
public:
    // Opened here, so the reader under test gets a device it can read from at once.
    TrickleDevice(const QByteArray &bytes, qint64 piece) : bytes_(bytes), piece_(piece) { open(ReadOnly); }

protected:
    // The least of what is asked, the piece and what is left: 5 bytes in pieces of 2 come as 2, 2
    // and 1, and then 0. The three values are made qint64 because std::min over a list needs them
    // of one type.
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min({max, piece_, qint64(bytes_.size()) - at_});
        std::memcpy(data, bytes_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    // QIODevice requires this one to exist; the device is opened for reading alone, so a write
    // fails.
    qint64 writeData(const char *, qint64) override { return -1; }
    // Sequential, like a pipe: the reader cannot seek back to a token that was split and has to
    // carry its beginning over to the next read.
    bool isSequential() const override { return true; }

private:
    QByteArray bytes_;
    qint64 piece_;
    qint64 at_ = 0;
};

// A state as lines of text, so that a failed comparison shows which field differs. Byte arrays are
// shown in hex because a card holds line ends and may hold bytes that are not UTF-8.
QString shownState(const SyncState &s)
{
    QStringList out{s.url, s.user, s.syncToken};
    for (const TrustedCertificate &t : s.trustedCertificates)
        out << QStringLiteral("cert %1:%2 %3").arg(t.server).arg(t.port).arg(t.fingerprint);
    // The six values go into one arg() call, which fills in all places at once; with a chain of
    // calls, a %1 within a UID would be filled in by the next one.
    for (const SyncedCard &c : s.cards)
        out << QStringLiteral("card %1 %2 %3 %4 %5 %6")
                   .arg(c.href, QString::fromLatin1(c.etag.toHex()), c.uid, QString::fromLatin1(c.card.text().toHex()),
                        QString::fromLatin1(c.digest.toHex()), c.held ? QStringLiteral("held") : QStringLiteral("not held"));
    return out.join(u'\n');
}

} // namespace

// The tests share no member. Those of the plan work on the shorthand strings above, those of the
// merge on vCard texts, and those of the state file on JSON bytes or on files in a folder that
// goes away with the test.
class TestSyncRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plan_data();
    void plan();
    void notHeldCardStaysOnTheServer();
    void mergeKeepsWhatTheFileHasNoFieldFor_data();
    void mergeKeepsWhatTheFileHasNoFieldFor();
    void mergeKeepsTheServerCardsVersion_data();
    void mergeKeepsTheServerCardsVersion();
    void stateFileRoundTrip();
    void stateReadsAsJsonDocumentDid_data();
    void stateReadsAsJsonDocumentDid();
    void stateReadAcrossBufferEdges();
};

// Each row gives the three sides planSync compares (the book, the state of the last sync, the
// server now) and what must come of them. A server card with = was fetched; one without is as the
// state has it.
void TestSyncRules::plan_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QStringList>("server");
    // The number of contacts the whole book may have, not the places left: with room 1 and Ann in
    // the book, Bob finds no place.
    QTest::addColumn<int>("room");
    QTest::addColumn<QStringList>("after");   // the book after the sync
    QTest::addColumn<QStringList>("uploads"); // "href ifMatch name", "new * name"
    QTest::addColumn<QStringList>("removals");
    QTest::addColumn<QStringList>("conflicts");
    QTest::addColumn<QStringList>("notHeld");
    const QStringList none;

    QTest::newRow("nothing changed") << QStringList{"Ann/1", "Bob/2"} << QStringList{"a=Ann/1@e1", "b=Bob/2@e1"}
                                     << QStringList{"a@e1", "b@e1"} << 100 << QStringList{"Ann/1", "Bob/2"} << none
                                     << none << none << none;
    // With no state to go by, cards and contacts are paired by what they say. The server lists Bob
    // first, yet the book keeps its own order.
    QTest::newRow("first sync, the same contacts on both sides")
        << QStringList{"Ann/1", "Bob/2"} << none << QStringList{"b@e1=Bob/2", "a@e1=Ann/1"} << 100
        << QStringList{"Ann/1", "Bob/2"} << none << none << none << none;
    // What only one side has goes to the other: Bob is added at the end of the book, and Ann goes
    // up as a new card.
    QTest::newRow("first sync, different contacts")
        << QStringList{"Ann/1"} << none << QStringList{"b@e1=Bob/2"} << 100 << QStringList{"Ann/1", "Bob/2"}
        << QStringList{"new * Ann"} << none << none << none;
    // A card pairs with one contact only. The second Ann/1 is no duplicate to drop: it goes up as
    // a card of its own.
    QTest::newRow("first sync, two equal contacts here, one there")
        << QStringList{"Ann/1", "Ann/1"} << none << QStringList{"a@e1=Ann/1"} << 100 << QStringList{"Ann/1", "Ann/1"}
        << QStringList{"new * Ann"} << none << none << none;
    // The upload names e1, the ETag of the last sync, so the server can refuse it if the card has
    // changed since.
    QTest::newRow("changed here") << QStringList{"Ann/9", "Bob/2"} << QStringList{"a=Ann/1@e1", "b=Bob/2@e1"}
                                  << QStringList{"a@e1", "b@e1"} << 100 << QStringList{"Ann/9", "Bob/2"}
                                  << QStringList{"a e1 Ann"} << none << none << none;
    // Anne/1 still has Ann's phone and is taken for the same contact, so card a is changed. A
    // deletion and a new card instead would lose whatever else the server's card holds.
    QTest::newRow("renamed here") << QStringList{"Anne/1"} << QStringList{"a=Ann/1@e1"} << QStringList{"a@e1"} << 100
                                  << QStringList{"Anne/1"} << QStringList{"a e1 Anne"} << none << none << none;
    // The counterpart of the row before: Cy/3 shares neither name nor phone with Ann/1, so it is a
    // new card, and a is removed.
    QTest::newRow("one deleted and another added here")
        << QStringList{"Cy/3"} << QStringList{"a=Ann/1@e1"} << QStringList{"a@e1"} << 100 << QStringList{"Cy/3"}
        << QStringList{"new * Cy"} << QStringList{"a@e1"} << none << none;
    // The new version takes the old one's place in the book, before Bob, and nothing is sent back.
    QTest::newRow("changed there") << QStringList{"Ann/1", "Bob/2"} << QStringList{"a=Ann/1@e1", "b=Bob/2@e1"}
                                   << QStringList{"a@e2=Ann/7", "b@e1"} << 100 << QStringList{"Ann/7", "Bob/2"} << none
                                   << none << none << none;
    // Neither edit is lost: the server's version takes the contact's place, and ours follows it as
    // a marked copy, which also goes up as a new card so that the other devices get it.
    QTest::newRow("changed on both sides") << QStringList{"Ann/9"} << QStringList{"a=Ann/1@e1"}
                                           << QStringList{"a@e2=Ann/7"} << 100 << QStringList{"Ann/7", "Ann/9 (copy)"}
                                           << QStringList{"new * Ann"} << none << QStringList{"Ann"} << none;
    // Two versions need two places and the book has one. Ours stays, but is not sent over the
    // server's Ann/7, and the name is reported as not held, not as a conflict.
    QTest::newRow("changed on both sides, the book full")
        << QStringList{"Ann/9"} << QStringList{"a=Ann/1@e1"} << QStringList{"a@e2=Ann/7"} << 1 << QStringList{"Ann/9"}
        << none << none << none << QStringList{"Ann"};
    // Both sides arrived at the same contact, so there is nothing to settle: no copy, no upload.
    QTest::newRow("changed on both sides alike") << QStringList{"Ann/7"} << QStringList{"a=Ann/1@e1"}
                                                 << QStringList{"a@e2=Ann/7"} << 100 << QStringList{"Ann/7"} << none
                                                 << none << none << none;
    // A card that is in the state and unchanged on the server but missing from the book was
    // deleted here. Its removal carries the ETag e1, so a version nobody here has seen is not
    // deleted.
    QTest::newRow("deleted here") << QStringList{"Bob/2"} << QStringList{"a=Ann/1@e1", "b=Bob/2@e1"}
                                  << QStringList{"a@e1", "b@e1"} << 100 << QStringList{"Bob/2"} << none
                                  << QStringList{"a@e1"} << none << none;
    // An edit outweighs a deletion: Ann comes back as Ann/7, at the end of the book, and nothing
    // is removed on the server.
    QTest::newRow("deleted here, changed there") << QStringList{"Bob/2"} << QStringList{"a=Ann/1@e1", "b=Bob/2@e1"}
                                                 << QStringList{"a@e2=Ann/7", "b@e1"} << 100
                                                 << QStringList{"Bob/2", "Ann/7"} << none << none << none << none;
    // The card is in the state but no longer in the server's list, and the contact here is as it
    // was last synced, so it goes from the book.
    QTest::newRow("deleted there") << QStringList{"Ann/1", "Bob/2"} << QStringList{"a=Ann/1@e1", "b=Bob/2@e1"}
                                   << QStringList{"b@e1"} << 100 << QStringList{"Bob/2"} << none << none << none
                                   << none;
    // Here too the edit outweighs the deletion. The upload goes to the old href a, with * in place
    // of e1, because the card is no longer there to match an ETag.
    QTest::newRow("deleted there, changed here") << QStringList{"Ann/9", "Bob/2"}
                                                 << QStringList{"a=Ann/1@e1", "b=Bob/2@e1"} << QStringList{"b@e1"}
                                                 << 100 << QStringList{"Ann/9", "Bob/2"} << QStringList{"a * Ann"}
                                                 << none << none << none;
    QTest::newRow("deleted on both sides") << QStringList{"Bob/2"} << QStringList{"a=Ann/1@e1", "b=Bob/2@e1"}
                                           << QStringList{"b@e1"} << 100 << QStringList{"Bob/2"} << none << none
                                           << none << none;
    // Killed after the book was written and before the state: the book
    // already holds what the server sent, and nothing is doubled.
    QTest::newRow("killed before the state was written")
        << QStringList{"Ann/7", "Cy/3"} << QStringList{"a=Ann/1@e1"} << QStringList{"a@e2=Ann/7", "c@e1=Cy/3"} << 100
        << QStringList{"Ann/7", "Cy/3"} << none << none << none << none;
    // The contact is left out whole and reported by its name; it is not brought in with the
    // character replaced.
    QTest::newRow("a character the file cannot hold")
        << QStringList{"Ann/1"} << QStringList{"a=Ann/1@e1"} << QStringList{"a@e1", QString::fromUtf8("z@e1=Zoë Ωmega/5")}
        << 100 << QStringList{"Ann/1"} << none << none << none << QStringList{QString::fromUtf8("Zoë Ωmega")};
    // The book is at its limit before the sync, so Bob stays on the server and is reported, and
    // Ann is untouched.
    QTest::newRow("the book is full") << QStringList{"Ann/1"} << QStringList{"a=Ann/1@e1"}
                                      << QStringList{"a@e1", "b@e1=Bob/2"} << 1 << QStringList{"Ann/1"} << none << none
                                      << none << QStringList{"Bob"};
}

// Turns the strings of the row into the arguments of planSync, then turns the plan back into
// strings. planSync sends and writes nothing itself: the uploads, the removals and the state to
// keep are all in the plan it returns.
void TestSyncRules::plan()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, state);
    QFETCH(QStringList, server);
    QFETCH(int, room);
    std::vector<ContactRecord> contacts;
    for (const QString &c : local)
        contacts.push_back(contact(c));
    SyncState was;
    for (const QString &s : state)
        was.cards.push_back(syncedCard(s));
    std::vector<ServerCard> now;
    for (const QString &s : server)
        now.push_back(serverCard(s));
    // UIDs new-1, new-2 and so on in place of random ones; uploadsOf() knows a new card by that
    // beginning of its href.
    int uids = 0;
    const SyncPlan plan = planSync(contacts, was, now, QStringLiteral("/book/"),
                                   [&] { return QStringLiteral("new-%1").arg(++uids); }, room);
    QStringList after;
    // The same server cards again, for the plan has the changed contacts read from them.
    for (const ContactRecord &c : bookAfter(plan, now, contacts))
        after << shown(c);
    QTEST(after, "after");
    QTEST(uploadsOf(plan), "uploads");
    QStringList removals;
    // "/book/" is taken off and the ETag put after @, so a removal reads as the cards of the rows
    // do: "a@e1".
    for (const CardRemoval &r : plan.removals)
        removals << r.href.mid(6) + u'@' + QString::fromUtf8(r.etag);
    QTEST(removals, "removals");
    QTEST(plan.counts.conflicts, "conflicts");
    QTEST(plan.counts.notHeld, "notHeld");
    // Every card of the server is in the state afterwards, so that the next
    // sync tells a deletion here from a card never seen.
    for (const ServerCard &s : now)
        QVERIFY2(std::any_of(plan.state.cards.begin(), plan.state.cards.end(),
                             [&](const SyncedCard &c) { return c.href == s.href; }),
                 qPrintable(s.href));
}

// A card the file cannot hold is never deleted on the server for being
// missing here, sync after sync.
void TestSyncRules::notHeldCardStaysOnTheServer()
{
    const QString name = QString::fromUtf8("Zoë Ωmega");
    // The file holds Ann alone, while the server has Ann's card and one with a name the file
    // cannot hold.
    std::vector<ContactRecord> contacts{contact(QStringLiteral("Ann/1"))};
    SyncState state;
    state.cards.push_back(syncedCard(QStringLiteral("a=Ann/1@e1")));
    std::vector<ServerCard> now{serverCard(QStringLiteral("a@e1")), serverCard(QStringLiteral("z@e1=") + name + QStringLiteral("/5"))};
    // The same UID every time will do, since neither of the two syncs uploads a card.
    auto uid = [] { return QStringLiteral("x"); };
    SyncPlan first = planSync(contacts, state, now, QStringLiteral("/book/"), uid, 100);
    QCOMPARE(first.counts.notHeld, QStringList{name});
    const std::vector<ContactRecord> book = bookAfter(first, now, contacts);
    // With its text gone, the card's name can come from nowhere but the state the first plan
    // returned, and the second sync must still report it.
    now[1].card.clear(); // unchanged since: the next sync has it from the state
    const SyncPlan second = planSync(book, first.state, now, QStringLiteral("/book/"), uid, 100);
    // In the state but not in the book is also how a contact deleted here looks. What keeps this
    // card from being removed is that the state has it as not held.
    QVERIFY(second.removals.empty());
    QVERIFY(second.uploads.empty());
    QCOMPARE(second.counts.notHeld, QStringList{name});
    // A card that stays out does not count as a change, or the book would be written at every
    // sync.
    QVERIFY(!second.contactsChanged);
}

void TestSyncRules::mergeKeepsWhatTheFileHasNoFieldFor_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("occupation");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // Lines of the server's card that a contact has no field for, among them the second phone
    // number. They must be in the merged card word for word, whichever field is edited.
    const QStringList kept{"UID:phone-1", "TEL;TYPE=WORK:+1 555 2", "CATEGORIES:Friends", "X-PHONE-RING:bell",
                           "PHOTO;ENCODING=b;TYPE=JPEG:AAAA", "item1.URL:http://example.org"};
    // The line of the number that was read is written anew, without its PREF; the work number
    // keeps its line.
    QTest::newRow("phone changed") << "+1 555 9" << "Pilot" << (kept + QStringList{"TEL;TYPE=CELL:+1 555 9", "TITLE:Pilot"})
                                   << QStringList{"+1 555 1"};
    // On one line this would be 93 octets: 14 of TEL;TYPE=CELL:, 70 sevens and three euro signs of
    // 3 bytes each. It has to be folded, so the row does not look for it as a line; reading the
    // card back shows that it is whole.
    QTest::newRow("a long number, folded") << QString(70, u'7') + QString::fromUtf8("€€€") << "Pilot" << kept
                                           << QStringList{"+1 555 1"};
    // The phone's line keeps even its PREF, and no ROLE appears: a field that still says what the
    // card says does not have its line rewritten.
    QTest::newRow("nothing changed") << "+1 555 1" << "Pilot" << (kept + QStringList{"TEL;TYPE=CELL,PREF:+1 555 1", "TITLE:Pilot"})
                                     << QStringList{"ROLE"};
    // The occupation was read from TITLE, so writing ROLE has to take the old TITLE away, or the
    // card would give two occupations that disagree.
    QTest::newRow("occupation changed, read from TITLE") << "+1 555 1" << "Captain"
                                                         << (kept + QStringList{"TEL;TYPE=CELL,PREF:+1 555 1", "ROLE:Captain"})
                                                         << QStringList{"TITLE"};
}

void TestSyncRules::mergeKeepsWhatTheFileHasNoFieldFor()
{
    // A phone's card: two numbers (the cell one preferred), a job title, an
    // embedded photo, groups and properties of its own.
    const QByteArray server = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nFN:Bob Phone\r\nN:Phone;Bob;;;\r\n"
                              "TEL;TYPE=WORK:+1 555 2\r\nTEL;TYPE=CELL,PREF:+1 555 1\r\nTITLE:Pilot\r\n"
                              "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nCATEGORIES:Friends\r\nX-PHONE-RING:bell\r\n"
                              "item1.URL:http://example.org\r\nEND:VCARD\r\n";
    // Our contact starts as what the card itself reads as, so a field the row leaves the same is
    // unchanged as far as the merge can tell.
    ContactRecord ours = *contactOfCard(server);
    // The preferred number counts, not the first one: the work number stands before it in the
    // card.
    QCOMPARE(ours.Phone(), QStringLiteral("+1 555 1"));
    QFETCH(QString, phone);
    QFETCH(QString, occupation);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    ours.setPhone(phone);
    ours.setOccupation(occupation);
    const QByteArray merged = mergeIntoServerCard(server, ours);
    // The line end is part of what is looked for, so a value with something added after it does
    // not pass.
    for (const QString &line : present)
        QVERIFY2(merged.contains(line.toUtf8() + "\r\n"), qPrintable(line + QStringLiteral("\n") + QString::fromUtf8(merged)));
    for (const QString &text : absent)
        QVERIFY2(!merged.contains(text.toUtf8()), qPrintable(text + QStringLiteral("\n") + QString::fromUtf8(merged)));
    // Split as bytes, so the length counts octets as folding does; as a QString, a euro sign would
    // count one and not three.
    for (const QByteArray &line : merged.split('\n'))
        QVERIFY2(line.size() <= 76, line.constData()); // 75 octets and the CR
    QVERIFY(merged.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    QVERIFY(merged.endsWith("END:VCARD\r\n"));
    // What we send reads back as our contact.
    QCOMPARE(*contactOfCard(merged), ours);
}

void TestSyncRules::mergeKeepsTheServerCardsVersion_data()
{
    // An empty phone in a row means that the number is left as the card has it.
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QString photo = QStringLiteral("/home/ann/bob.jpg");
    // In 4.0 the value of PHOTO is a URI as it is, so no VALUE parameter may appear.
    QTest::newRow("4.0, picture") << QByteArray("4.0") << photo << QString()
                                  << QStringList{"PHOTO:file:///home/ann/bob.jpg"} << QStringList{"PHOTO;VALUE"};
    // In 3.0 a PHOTO holds the picture's data unless it says VALUE=uri, so the same path needs the
    // parameter here.
    QTest::newRow("3.0, picture") << QByteArray("3.0") << photo << QString()
                                  << QStringList{"PHOTO;VALUE=uri:file:///home/ann/bob.jpg"} << QStringList{};
    // The new number is written as text, while the work number beside it stays the tel: URI it
    // was.
    QTest::newRow("4.0, phone") << QByteArray("4.0") << QString() << "+1 555 9"
                                << QStringList{"TEL;TYPE=CELL:+1 555 9", "TEL;VALUE=uri;TYPE=work:tel:+1-555-2"}
                                << QStringList{"+1 555 1"};
    // A phone that itself begins with tel: has to be marked as text, or it would be read back as a
    // URI and lose its first four characters.
    QTest::newRow("4.0, a tel: number as text") << QByteArray("4.0") << QString() << "tel:+1-555-9"
                                                << QStringList{"TEL;TYPE=CELL;VALUE=text:tel:+1-555-9"} << QStringList{};
    QTest::newRow("4.0, nothing changed") << QByteArray("4.0") << QString() << QString()
                                          << QStringList{"TEL;VALUE=uri;PREF=1;TYPE=cell:tel:+1-555-1"} << QStringList{};
}

void TestSyncRules::mergeKeepsTheServerCardsVersion()
{
    // A card as a web address book writes it in either version: a number
    // as a tel: URI where 4.0 allows it.
    QFETCH(QByteArray, version);
    const bool v4 = version == "4.0";
    // The parentheses around the choice are needed, because + binds more tightly than ?: does.
    const QByteArray server = "BEGIN:VCARD\r\nVERSION:" + version + "\r\nUID:web-1\r\nFN:Bob Web\r\nN:Web;Bob;;;\r\n"
                            + (v4 ? "TEL;VALUE=uri;TYPE=work:tel:+1-555-2\r\nTEL;VALUE=uri;PREF=1;TYPE=cell:tel:+1-555-1\r\n"
                                  : "TEL;TYPE=WORK:+1 555 2\r\nTEL;TYPE=CELL,PREF:+1 555 1\r\n")
                            + "END:VCARD\r\n";
    ContactRecord ours = *contactOfCard(server);
    // Reading a tel: URI takes off the scheme and keeps the hyphens: tel:+1-555-1 gives +1-555-1.
    QCOMPARE(ours.Phone(), v4 ? QStringLiteral("+1-555-1") : QStringLiteral("+1 555 1"));
    QFETCH(QString, picture);
    QFETCH(QString, phone);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // Set in every row, for the card has no picture and an empty path changes nothing. The phone
    // is guarded because setting an empty one would erase the number.
    ours.setPicturePath(picture);
    if (!phone.isEmpty())
        ours.setPhone(phone);
    const QByteArray merged = mergeIntoServerCard(server, ours);
    const QString shownCard = QString::fromUtf8(merged);
    QVERIFY2(merged.startsWith("BEGIN:VCARD\r\nVERSION:" + version + "\r\n"), qPrintable(shownCard));
    // The version is the server card's own and stands once; a second VERSION line would make the
    // card invalid.
    QCOMPARE(merged.count("VERSION:"), 1);
    QVERIFY2(merged.contains("UID:web-1\r\n"), qPrintable(shownCard));
    for (const QString &line : present)
        QVERIFY2(merged.contains(line.toUtf8() + "\r\n"), qPrintable(line + u'\n' + shownCard));
    for (const QString &text : absent)
        QVERIFY2(!merged.contains(text.toUtf8()), qPrintable(text + u'\n' + shownCard));
    QCOMPARE(*contactOfCard(merged), ours);
}

void TestSyncRules::stateFileRoundTrip()
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("Book.adr"));
    // The ending is added to the whole file name, Book.adr.sync, and does not replace .adr.
    QCOMPARE(syncStatePath(book), book + QStringLiteral(".sync"));
    SyncState state;
    state.url = QStringLiteral("http://127.0.0.1:5232/ann/book/");
    state.user = QStringLiteral("ann");
    state.syncToken = QStringLiteral("http://radicale.org/ns/sync/1");
    state.cards.push_back(syncedCard(QStringLiteral("a=Ann/1@\"e1\"")));
    // A card the book could not take has no contact here, hence no digest; the file has to keep
    // that apart from a card that is held.
    SyncedCard foreign = syncedCard(QStringLiteral("z=Zed/2@\"e2\""));
    foreign.held = false;
    foreign.digest.clear();
    state.cards.push_back(foreign);
    // What JSON must escape, text beyond ASCII, and bytes that are not UTF-8
    // (kept as QJsonDocument keeps them: decoded).
    SyncedCard odd = syncedCard(QStringLiteral("q\"\\=Ann \"Q\"/3@W/\"e3\""));
    odd.card = "BEGIN:VCARD\r\nNOTE:tab\there \\ \"quoted\" \x01\x1f\x7f \xe2\x82\xac \xf0\x9f\x98\x80\r\nEND:VCARD\r\n";
    odd.uid = QStringLiteral("ü/\u0001");
    state.cards.push_back(odd);
    SyncedCard broken = syncedCard(QStringLiteral("b=Bea/4@\"e4\""));
    // Neither 0xe9 nor 0xff is UTF-8 here, so this card cannot read back as it was. It is added
    // last so that it can be left out by position further on.
    broken.card = "NOTE:caf\xe9 \xff\r\n";
    state.cards.push_back(broken);
    QStringList pairs;
    // 32 pairs of two digits, from 00, 07 and 0E up to D9 (31 * 7 = 217), the length of a SHA-256.
    // They are in capitals with colons, so that the fingerprint reads back just as it is given.
    for (int k = 0; k < 32; ++k)
        pairs << QStringLiteral("%1").arg(k * 7, 2, 16, QLatin1Char('0')).toUpper();
    state.trustedCertificates.push_back({QStringLiteral("dav.example.org"), 8443, pairs.join(u':')});
    state.bookDigest = QCryptographicHash::hash("a book", QCryptographicHash::Sha256).toHex();
    QString error;
    // The bytes QJsonDocument writes, so the file reads as it always has.
    const QByteArray bytes = syncStateBytes(state);
    // Parsed and written again by Qt, the bytes must not change. The writer has therefore to keep
    // QJsonObject's order of keys, by name, and its escapes, put no space between tokens, and end
    // with one line feed.
    QCOMPARE(QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Compact) + '\n', bytes);
    QVERIFY(writeSyncState(syncStatePath(book), state, error));
    // An empty array stands for a file that does not open, which then fails the comparison, since
    // a state is never written as no bytes.
    auto fileBytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(fileBytes(syncStatePath(book)), bytes);
    // The file is written in pieces as it is made: a state of many cards,
    // over several pieces, is still those very bytes.
    SyncState many = state;
    many.cards.pop_back(); // the card not in UTF-8, which reads back changed
    for (int k = 0; k < 3000; ++k) {
        // arg() fills in every %1, so card 7 is "m7=Many 7/7@\"m7\"". The 300 x's alone come to
        // 900 000 bytes over the 3000 cards, and the rest of each card takes the file past 1 MiB.
        // The number at the end gives each card a text of its own.
        SyncedCard c = syncedCard(QStringLiteral("m%1=Many %1/%1@\"m%1\"").arg(k));
        c.card = c.card.text() + QByteArray(300, 'x') + QByteArray::number(k);
        many.cards.push_back(c);
    }
    const QString manyPath = dir.filePath(QStringLiteral("Many.adr.sync"));
    QVERIFY(writeSyncState(manyPath, many, error));
    // Makes sure the state really is a large one; without this, a shorter card could quietly turn
    // the test into another of small files.
    QVERIFY(fileBytes(manyPath).size() > 1024 * 1024);
    QCOMPARE(fileBytes(manyPath), syncStateBytes(many));
    // Read back, their texts are packed many to a block: each reads as it
    // was, in order and out of it, and the state as a whole is equal.
    SyncState manyBack;
    QVERIFY(readSyncState(manyPath, manyBack, error));
    QCOMPARE(manyBack.cards.size(), many.cards.size());
    // The first three cards are those of the small state, so index 3 is the first made in the
    // loop. The jumps from 2999 to 0 and on to 1500 show that a text is found without reading
    // those before it.
    for (const std::size_t k : {std::size_t(2999), std::size_t(0), std::size_t(1500), std::size_t(1501), std::size_t(3)})
        QCOMPARE(manyBack.cards[k].card.text(), many.cards[k].card.text());
    QVERIFY(manyBack == many);
    // Equal texts are equal cards, in one block or in two.
    {
        // The packer takes the texts one after another and is sealed once, after the last of them;
        // the cards are compared only then. a and b are two copies of one text, and the last check
        // compares a card from the packer with one made by itself.
        CardPacker packer;
        const PackedCard a = packer.add("BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n");
        const PackedCard b = packer.add("BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n");
        const PackedCard c = packer.add("BEGIN:VCARD\r\nFN:Bob\r\nEND:VCARD\r\n");
        packer.seal();
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        QVERIFY(a == PackedCard(a.text()));
    }
    SyncState back;
    QVERIFY(readSyncState(syncStatePath(book), back, error));
    QCOMPARE(back.url, state.url);
    QCOMPARE(back.user, state.user);
    QCOMPARE(back.syncToken, state.syncToken);
    QCOMPARE(back.trustedCertificates, state.trustedCertificates);
    QCOMPARE(back.bookDigest, state.bookDigest);
    QCOMPARE(back.cards.size(), std::size_t(4));
    // The first three only: the fourth is the card that is not UTF-8, which is compared by its
    // text alone.
    for (std::size_t i = 0; i < 3; ++i)
        QVERIFY2(back.cards[i] == state.cards[i], qPrintable(state.cards[i].href));
    // Decoding puts the replacement character for the bytes that are not UTF-8, and the expected
    // text goes through the same step.
    QCOMPARE(back.cards[3].card.text(), QString::fromUtf8(broken.card.text()).toUtf8());
    // ... and from its bytes, each text at its own size (a full book's state
    // is tens of megabytes of them).
    manyBack = SyncState{};
    QVERIFY(parseSyncState(syncStateBytes(many), manyBack, error));
    QVERIFY(manyBack == many);
    for (const SyncedCard &c : manyBack.cards) {
        // A string that grew while it was read keeps room to spare; over the cards of a full book
        // that would add up, so each must have exactly its size.
        QCOMPARE(c.etag.capacity(), c.etag.size());
        QCOMPARE(c.href.capacity(), c.href.size());
    }
    // A missing file is a book never synced; a file of something else is
    // refused, not taken for an empty state (which would sync everything anew).
    QVERIFY(readSyncState(dir.filePath(QStringLiteral("none.sync")), back, error));
    // back held four cards until now: a missing file has to empty the state it is given, not leave
    // the old one in it.
    QVERIFY(back.cards.empty());
    // JSON with a list of cards is not enough; the format line is what makes it a state.
    QVERIFY(!parseSyncState("{\"cards\":[]}", back, error));
    QVERIFY(!parseSyncState("not json", back, error));
}

namespace {

// The outer object counts as the first level, so depth - 1 arrays go inside it: nested(3) ends in
// "deep":[[]]}.
QByteArray nested(int depth)
{
    return "{\"format\":\"oskelo-sync-state 1\",\"deep\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
}

} // namespace

void TestSyncRules::stateReadsAsJsonDocumentDid_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    // Keys in order of name and no spaces, as the writer leaves them; the two truncated rows cut
    // this same text.
    const QByteArray written = R"({"cards":[{"card":"BEGIN:VCARD\r\nEND:VCARD\r\n","digest":"ab12","etag":"\"e1\"","href":"/book/a","uid":"a"}],"format":"oskelo-sync-state 1","syncToken":"t1","url":"http://127.0.0.1:5232/ann/book/","user":"ann"})";
    const QByteArray fp = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    QTest::newRow("as written") << written << true;
    QTest::newRow("keys in another order, whitespace")
        << QByteArray(" \r\n\t{ \"user\" : \"ann\" , \"url\":\"http://x/\", \"format\" :\"oskelo-sync-state 1\",\n \"cards\" : [ "
                      "{ \"uid\":\"a\", \"href\" : \"/book/a\" , \"held\" : false , \"card\":\"x\" } , {\"href\":\"/book/b\"} ] , "
                      "\"syncToken\":\"t\" } \n\n")
        << true;
    // The string under "c" holds a quote and a brace, so a reader that skips unknown values by
    // counting braces alone would lose its place.
    QTest::newRow("unknown keys with nested values")
        << QByteArray(R"({"format":"oskelo-sync-state 1","extra":{"a":[1,2,{"b":null}],"c":"\"}"},"cards":[{"href":"/book/a","more":[[],{},[{"x":true}]],"card":"c"}],"list":[1,"two",false,null,-3.5e2],"url":"u"})")
        << true;
    QTest::newRow("every escape")
        << QByteArray(R"({"format":"oskelo-sync-state 1","cards":[{"href":"/book/\u00e9\ud83d\ude00","card":"\" \\ \/ \b \f \n \r \t \u0000 \u001f \u00e9 \u20AC \ud83d\ude00 \q","uid":"\u0000x","etag":"\"\u20ac\"","digest":"\u00e9\u20ac"}]})")
        << true;
    // Half of a surrogate pair cannot be put in UTF-8 as it is. Both readers must make the same of
    // it, also where a lone half stands right before a whole pair.
    QTest::newRow("lone surrogates")
        << QByteArray(R"({"format":"oskelo-sync-state 1","cards":[{"href":"/book/\ud800","uid":"\udc00x\ud83dy","card":"\ud800\ud800\udc00","etag":"\udfff","digest":"\ud83d"}]})")
        << true;
    // The ETag is U+FFFF, no character but valid UTF-8 all the same.
    QTest::newRow("text beyond ASCII as it is")
        << QByteArray("{\"format\":\"oskelo-sync-state 1\",\"cards\":[{\"href\":\"/book/\xc3\xbc\",\"card\":\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\","
                      "\"digest\":\"\xc3\xa9\",\"etag\":\"\xef\xbf\xbf\"}]}")
        << true;
    // JSON wants these escaped, yet QJsonDocument reads them, so a file mended by hand with a real
    // line break goes on being read.
    QTest::newRow("a control character unescaped")
        << QByteArray("{\"format\":\"oskelo-sync-state 1\",\"cards\":[{\"href\":\"/book/a\",\"card\":\"line\nnext\x01\"}]}") << true;
    // The mark stands at the start of the file, of values and of a key, and once as an escape,
    // which a reader decodes on another path than the raw bytes.
    QTest::newRow("byte order marks")
        << QByteArray("\xEF\xBB\xBF{\"format\":\"oskelo-sync-state 1\",\"url\":\"\xEF\xBB\xBFhttp://x/\",\"user\":\"\\ufeffann\","
                      "\"\xEF\xBB\xBFsyncToken\":\"t\",\"cards\":[{\"href\":\"/book/a\",\"card\":\"\xEF\xBB\xBF\\r\\n\",\"uid\":\"\xEF\xBB\xBF\xEF\xBB\xBF\"}]}")
        << true;
    // Of the six cards only /c is not held: a number, a string or null in place of the boolean
    // falls back to held.
    QTest::newRow("held missing, true, false, not a boolean")
        << QByteArray(R"({"format":"oskelo-sync-state 1","cards":[{"href":"/a"},{"href":"/b","held":true},{"href":"/c","held":false},{"href":"/d","held":0},{"href":"/e","held":"false"},{"href":"/f","held":null}]})")
        << true;
    // Only /book/kept remains. The others have no href, an empty one or one that is a number, or
    // are not objects at all.
    QTest::newRow("cards without href dropped")
        << QByteArray(R"({"format":"oskelo-sync-state 1","cards":[{"card":"no href"},{"href":"","card":"empty"},{"href":5},"a string",[{"href":"/x"}],null,{"href":"/book/kept"}]})")
        << true;
    QTest::newRow("a key twice: the last counts")
        << QByteArray(R"({"format":"x","url":"first","cards":[{"href":"/a"}],"format":"oskelo-sync-state 1","url":"second","cards":[{"href":"/b","href":"/c","held":false,"held":true}],"user":"ann","\u0075ser":"bea","trustedCertificates":[{"server":"a.example","port":1,"fingerprint":")" + fp + R"("}],"trustedCertificates":[]})")
        << true;
    // The file is still a state: a field of the wrong kind is as good as absent, and an object
    // where the list of cards should be gives no cards.
    QTest::newRow("values of other kinds read as missing")
        << QByteArray(R"({"format":"oskelo-sync-state 1","url":5,"user":null,"syncToken":["t"],"cards":{"href":"/a"},"trustedCertificates":"none"})")
        << true;
    // One fingerprint in two spellings, a server's name in two cases, and ports that are whole
    // numbers in other forms (8443.0, 1e3) or no valid int at all. The entry with an empty server
    // is dropped.
    QTest::newRow("certificates")
        << QByteArray(R"({"format":"oskelo-sync-state 1","trustedCertificates":[{"server":"dav.example.org","port":8443,"fingerprint":")" + fp
                      + R"("},{"server":"DAV.example.org","port":8443,"fingerprint":"SHA256: )" + fp.toUpper() + R"("},{"server":"b.example","port":8443.0,"fingerprint":")"
                      + fp + R"("},{"server":"c.example","port":"443","fingerprint":")" + fp + R"("},{"server":"d.example","port":1e3,"fingerprint":")" + fp
                      + R"("},{"server":"e.example","port":99999999999,"fingerprint":")" + fp + R"("},{"server":"f.example","port":-1.5,"fingerprint":")" + fp
                      + R"("},{"server":"","port":1,"fingerprint":")" + fp + R"("},{"server":"g.example","fingerprint":"not hex"},"x"]})")
        << true;
    // .5, 1. and -.5e+2 are not strict JSON, but QJsonDocument takes them. None of these keys is
    // used, yet each number has to be passed over correctly to reach the cards.
    QTest::newRow("numbers, lax and huge")
        << QByteArray(R"({"format":"oskelo-sync-state 1","a":.5,"b":1.,"c":-0,"d":123456789012345678901234567890,"e":1e308,"f":-1E-300,"g":0.000,"h":-.5e+2,"cards":[{"href":"/a"}]})")
        << true;
    // The deepest QJsonDocument accepts; the last row is one level more and must be refused.
    QTest::newRow("nested 1024 deep") << nested(1024) << true;

    // 60 characters end in the middle of the digest's value, right after its first letter, when
    // the card's text has already been read.
    QTest::newRow("truncated in a card") << written.left(60) << false;
    QTest::newRow("truncated before the last brace") << written.chopped(1) << false;
    QTest::newRow("not JSON") << QByteArray("not json") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("only whitespace") << QByteArray(" \n") << false;
    QTest::newRow("root an array") << QByteArray(R"([{"format":"oskelo-sync-state 1"}])") << false;
    QTest::newRow("wrong format") << QByteArray(R"({"format":"oskelo-sync-state 2","cards":[]})") << false;
    QTest::newRow("format missing") << QByteArray(R"({"cards":[]})") << false;
    QTest::newRow("format not a string") << QByteArray(R"({"format":1})") << false;
    // The key counts at the top level only: a reader that looked for it without regard to depth
    // would accept this.
    QTest::newRow("format only in a card") << QByteArray(R"({"cards":[{"format":"oskelo-sync-state 1"}]})") << false;
    // The object is complete and right, but reading has to go on to the end of the text before it
    // may be accepted.
    QTest::newRow("something after the object") << QByteArray(R"({"format":"oskelo-sync-state 1"} x)") << false;
    QTest::newRow("two objects") << QByteArray(R"({"format":"oskelo-sync-state 1"}{})") << false;
    QTest::newRow("a NUL after the object") << QByteArray("{\"format\":\"oskelo-sync-state 1\"}\0", 31) << false;
    QTest::newRow("a comma before ]") << QByteArray(R"({"format":"oskelo-sync-state 1","cards":[{"href":"/a"},]})") << false;
    QTest::newRow("a comma before }") << QByteArray(R"({"format":"oskelo-sync-state 1",})") << false;
    QTest::newRow("no colon") << QByteArray(R"({"format" "oskelo-sync-state 1"})") << false;
    QTest::newRow("single quotes") << QByteArray("{'format':'oskelo-sync-state 1'}") << false;
    QTest::newRow("a \\u of no hex") << QByteArray(R"({"format":"oskelo-sync-state 1","url":"\u12g4"})") << false;
    QTest::newRow("a \\u cut short") << QByteArray(R"({"format":"oskelo-sync-state 1","url":"\u12"})") << false;
    QTest::newRow("a string not ended") << QByteArray(R"({"format":"oskelo-sync-state 1","url":"x})") << false;
    // Unlike the control characters above, bytes that are not UTF-8 make the whole file refused.
    QTest::newRow("not UTF-8 in a card")
        << QByteArray("{\"format\":\"oskelo-sync-state 1\",\"cards\":[{\"href\":\"/a\",\"card\":\"caf\xe9\"}]}") << false;
    // The three bytes of the euro sign with \n between the second and the third: a reader that
    // checks the raw pieces only after joining them could miss where the character was broken.
    QTest::newRow("a character cut by an escape")
        << QByteArray("{\"format\":\"oskelo-sync-state 1\",\"cards\":[{\"href\":\"/a\",\"card\":\"\xe2\x82\\n\xac\"}]}") << false;
    QTest::newRow("UTF-8 of a surrogate")
        << QByteArray("{\"format\":\"oskelo-sync-state 1\",\"cards\":[{\"href\":\"/a\",\"card\":\"\xed\xa0\x80\"}]}") << false;
    QTest::newRow("not UTF-8 in a key") << QByteArray("{\"format\":\"oskelo-sync-state 1\",\"\xff\":1}") << false;
    // The largest double is about 1.8e308, so 1e308 in the row above still passes and this one
    // does not, even under a key nobody reads.
    QTest::newRow("a number too large for a double") << QByteArray(R"({"format":"oskelo-sync-state 1","a":1e400})") << false;
    QTest::newRow("a minus alone") << QByteArray(R"({"format":"oskelo-sync-state 1","a":-})") << false;
    QTest::newRow("an exponent of no digits") << QByteArray(R"({"format":"oskelo-sync-state 1","a":1e})") << false;
    QTest::newRow("a plus sign") << QByteArray(R"({"format":"oskelo-sync-state 1","a":+1})") << false;
    QTest::newRow("a leading zero") << QByteArray(R"({"format":"oskelo-sync-state 1","a":01})") << false;
    QTest::newRow("a literal cut short") << QByteArray(R"({"format":"oskelo-sync-state 1","a":nul})") << false;
    QTest::newRow("a literal in capitals") << QByteArray(R"({"format":"oskelo-sync-state 1","a":True})") << false;
    QTest::newRow("nested 1025 deep") << nested(1025) << false;
}

// The state as QJsonDocument read it, whichever way the file was written or
// mended, and through reads of any size.
void TestSyncRules::stateReadsAsJsonDocumentDid()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    SyncState expected;
    // The old way of reading is checked first, so a row's verdict is that of the QJsonDocument in
    // use and not merely what the table says.
    QCOMPARE(stateOfJsonDocument(text, expected), accepted);
    SyncState state;
    // Filled in beforehand, to show that a refused text leaves the caller's state as it was.
    state.url = QStringLiteral("as it was");
    QString error;
    QCOMPARE(parseSyncState(text, state, error), accepted);
    if (!accepted) {
        QCOMPARE(error, QStringLiteral("it is not a sync state of this program"));
        QCOMPARE(state.url, QStringLiteral("as it was"));
    } else {
        // Compared as text first, because that shows what differs; the equality after it also
        // covers what the text may not show.
        QCOMPARE(shownState(state), shownState(expected));
        QVERIFY(state == expected);
    }
    // The text once more through a device, in small uneven pieces, so tokens are cut at other
    // places each time. A refusal must leave the fresh state empty and give the same message as
    // parsing from memory.
    for (const qint64 piece : {1, 2, 3, 7}) {
        TrickleDevice device(text, piece);
        SyncState read;
        QString why;
        QCOMPARE(readSyncState(device, read, why), accepted);
        QVERIFY2(read == (accepted ? expected : SyncState{}), qPrintable(QString::number(piece)));
        QCOMPARE(why, accepted ? QString() : QStringLiteral("it is not a sync state of this program"));
    }
}

// The file is read a buffer at a time: texts longer than the buffer, with
// every byte of a run of escapes and characters of several bytes at a
// buffer's edge at one shift or another, read as they were written.
void TestSyncRules::stateReadAcrossBufferEdges()
{
    QTemporaryDir dir;
    const QByteArray run = "\x01\xf0\x9f\x98\x80\"\\\xc3\xa9\r\n"; // 20 bytes as JSON
    // Each x in front moves the runs on by one byte, so over 20 shifts an edge at any fixed place
    // falls on every byte of the run.
    for (int shift = 0; shift < 20; ++shift) {
        SyncState state;
        state.url = QStringLiteral("http://127.0.0.1:5232/ann/book/");
        SyncedCard c = syncedCard(QStringLiteral("a=Ann/1@\"e1\""));
        // 10000 runs make 200 000 bytes in the file for this one text.
        c.card = QByteArray(shift, 'x') + run.repeated(10000);
        state.cards.push_back(c);
        // A second card after the long one, and the user, whose key comes after the cards in the
        // file, show that the reader is still in step once the long text ends.
        state.cards.push_back(syncedCard(QStringLiteral("b=Bea/2@\"e2\"")));
        state.user = QStringLiteral("\u00e9%1").arg(shift);
        const QString path = dir.filePath(QStringLiteral("Book%1.adr.sync").arg(shift));
        QString error;
        QVERIFY(writeSyncState(path, state, error));
        SyncState back;
        QVERIFY2(readSyncState(path, back, error), qPrintable(error));
        // The shift is the message on failure, since it tells which byte of the run lay at the
        // edge.
        QVERIFY2(back == state, qPrintable(QString::number(shift)));
    }
}

// Needs no display: the tests run with a QCoreApplication. The moc file has to be included after
// the class, which is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSyncRules)
#include "tst_syncrules.moc"
