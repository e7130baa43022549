#pragma once
// The CardDAV side of a sync (RFC 6352 over WebDAV, RFC 4918, with the
// collection synchronization of RFC 6578), as plain classes: each says which
// request to send and reads the answer it is fed, so that no socket lives
// here and a test feeds recorded answers. The transport (HttpTransport.h)
// sends what they build.
//
// Multistatus answers are read as they arrive, with QXmlStreamReader, and
// each <response> is handed on as soon as its end tag is read: a listing of
// 32767 cards is never held whole.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <functional>
#include <optional>
#include <utility>

namespace oskelo {

struct HttpRequest
{
    QByteArray method; // PROPFIND, REPORT, GET, PUT, DELETE
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Whether sending it twice does no harm, so that a dropped connection
    // may be retried. Every request here is (a PUT carries If-Match or
    // If-None-Match, a DELETE If-Match), so this is true throughout.
    bool idempotent = true;

    QByteArray header(QByteArrayView name) const;
};

struct HttpResponse
{
    int status = 0; // 0: no answer (the transport's error says why)
    QByteArray etag;     // the ETag header, quotes kept
    QByteArray location; // the Location header of a redirect
    QByteArray body;     // empty when the body went to a MultistatusReader
};

// One <response> of a multistatus, with the properties a sync reads.
struct DavResponse
{
    QString href;       // as the server wrote it, %-escapes kept
    int status = 0;     // the <status> of the response itself (a removed member: 404), else 0
    int propStatus = 0; // the <status> of the propstat that held the properties
    QByteArray etag;    // getetag, quotes kept
    QByteArray addressData; // CARDDAV:address-data, the vCard's UTF-8 bytes
    bool isCollection = false;  // resourcetype holds DAV:collection
    bool isAddressBook = false; // resourcetype holds CARDDAV:addressbook
    QString displayName;
    QString currentUserPrincipal; // the href inside it
    QString addressBookHome;      // the first href inside addressbook-home-set
};

// Reads a multistatus as its bytes arrive: addData() with each piece, and
// every complete <response> goes to the callback at once. The sync token of
// a sync-collection answer is kept. Errors: bytes that are not XML, or XML
// that is not a multistatus.
class MultistatusReader
{
public:
    explicit MultistatusReader(std::function<void(DavResponse &&)> onResponse);
    void addData(QByteArrayView bytes);
    // Call once the whole body is in: false (with error()) when it was
    // not a complete multistatus.
    bool finish();
    QString error() const { return error_; }
    QString syncToken() const { return syncToken_; }
    int responses() const { return count_; }

private:
    void readOn();

    std::function<void(DavResponse &&)> onResponse_;
    QXmlStreamReader xml_;
    QString error_;
    QString syncToken_;
    DavResponse current_;
    QStringList path_; // the local names of the open elements, namespaced "D:x" / "C:x"
    QString text_;
    bool sawRoot_ = false;
    bool ended_ = false;
    int count_ = 0;
};

// The request bodies and requests of a sync. `collection` is the address
// book's URL (ending in "/").
namespace carddav {
QByteArray propfindBody(const QStringList &davProps, const QStringList &cardProps);
HttpRequest propfind(const QUrl &url, int depth, QByteArray body);
// RFC 6578 3.2: the changes since `token` (all members for an empty token),
// with their ETags.
HttpRequest syncCollection(const QUrl &collection, const QString &token);
// RFC 4918 PROPFIND Depth 1 of getetag: every member and its ETag.
HttpRequest listETags(const QUrl &collection);
// RFC 6352 8.7: the cards at `hrefs`, with their ETags.
HttpRequest multiget(const QUrl &collection, const QStringList &hrefs);
// A new card (If-None-Match: *) when `etag` is empty, else a change of the
// one with that ETag (If-Match).
HttpRequest put(const QUrl &card, const QByteArray &vcard, const QByteArray &etag);
HttpRequest remove(const QUrl &card, const QByteArray &etag);
// Whether a failed sync-collection says only that the address book offers
// no sync tokens, or that ours is no longer valid (RFC 6578 3.7), so that a
// listing of ETags or a sync from no token takes over.
bool syncCollectionRefused(const HttpResponse &response);
bool syncTokenInvalid(const HttpResponse &response);
// The href of `url` as a key: the path with %-escapes decoded, so that the
// server's spelling and ours compare equal.
QString hrefKey(const QString &href, const QUrl &base);
} // namespace carddav

// Finding the address books of an account (RFC 6764 6, RFC 6352 7): from
// the URL the user gave, through /.well-known/carddav when it names no path,
// the principal (current-user-principal) and its addressbook-home-set, to
// the address books in that home. A URL that is itself an address book is
// taken at once.
class CardDavDiscovery
{
public:
    explicit CardDavDiscovery(const QUrl &start);

    // The next request to send; nothing once done() or failed().
    std::optional<HttpRequest> next() const;
    void feed(const HttpResponse &response);

    bool done() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }
    QString error() const { return error_; }

    struct AddressBook
    {
        QUrl url;
        QString name; // displayname, may be empty
    };
    const QList<AddressBook> &addressBooks() const { return books_; }

private:
    enum class State { WellKnown, Probe, Principal, Home, Done, Failed };
    void fail(const QString &why);
    void readProbe(const QList<DavResponse> &responses, const QUrl &url);

    State state_;
    QUrl start_;
    QUrl url_; // what the next request goes to
    int redirects_ = 0;
    QList<AddressBook> books_;
    QString error_;
};

} // namespace oskelo
