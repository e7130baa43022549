/*
 * Runs address book discovery as a loop, each answer fed back before the next request is asked
 * for, and builds the key text for a stored password.
 */
#include "sync/SyncAccount.h"

namespace oskelo {

bool discoverAddressBooks(HttpTransport &transport, const QUrl &start, QList<CardDavDiscovery::AddressBook> &books,
                          QString &error, const std::function<bool()> &cancelled)
{
    CardDavDiscovery discovery(start);
    while (const auto request = discovery.next()) {
        if (cancelled && cancelled()) {
            error = QStringLiteral("cancelled");
            return false;
        }
        QString why;
        const HttpResponse response = transport.send(*request, {}, why);
        // Only status 0 ends the search here; an HTTP error such as 404 still goes to feed().
        if (response.status == 0) {
            error = why;
            return false;
        }
        discovery.feed(response);
    }
    if (discovery.failed()) {
        error = discovery.error();
        return false;
    }
    books = discovery.addressBooks();
    if (books.isEmpty()) {
        error = QStringLiteral("no address book was found there");
        return false;
    }
    return true;
}

QString syncPasswordKey(const QString &user, const QString &url)
{
    // One arg() call fills both places in a single pass, so a "%2" inside `user` stays as typed.
    return QStringLiteral("%1 at %2 (CardDAV)").arg(user, url);
}

} // namespace oskelo
