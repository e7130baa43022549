#pragma once
// The account a book syncs with, as the window and oskelo-sync both meet
// it: the address books a server offers (discovery from whatever address
// the person gives), and the name its password is kept under in the
// keyring.

#include "sync/CardDav.h"
#include "sync/HttpTransport.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace oskelo {

// The address books found from `start` (a server, a principal or an address
// book itself), one request at a time over `transport`. False, with
// `error`, when the server gives no answer or no address book. `cancelled`,
// when given, is asked between requests.
bool discoverAddressBooks(HttpTransport &transport, const QUrl &start, QList<CardDavDiscovery::AddressBook> &books,
                          QString &error, const std::function<bool()> &cancelled = {});

// The keyring key of the password of `user` at the address book `url`
// ("ann at https://dav.example.org/ann/book/ (CardDAV)"): one per user and
// address book, apart from the mail account's keys.
QString syncPasswordKey(const QString &user, const QString &url);

} // namespace oskelo
