/*
 * Builds the requests of a CardDAV client and interprets the answers, leaving the sending to the
 * caller. MultistatusReader parses an answer piece by piece and passes each DavResponse to a
 * callback when its element closes. CardDavDiscovery is a state machine on top of both: the caller
 * sends what next() returns and gives the answer to feed(), until next() returns nothing. Its
 * state moves from the well-known path or the given URL, through the principal and the address
 * book home where needed, to a list of books or an error text.
 */
#include "sync/CardDav.h"

namespace oskelo {

namespace {
const QString DavNs = QStringLiteral("DAV:");
const QString CardNs = QStringLiteral("urn:ietf:params:xml:ns:carddav");

// "HTTP/1.1 404 Not Found" -> 404.
int statusOfLine(QStringView line)
{
    // A line without a second word, or with one that is not a number, gives 0, which no test in
    // this code takes for success.
    const auto parts = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// Tokens and hrefs come from the server and may hold an ampersand or angle bracket, which would
// break the request's XML if inserted raw. UTF-8 matches the encoding the bodies declare.
QByteArray xmlEscaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }
} // namespace

// The first match wins. A missing header gives the same empty value as a header that is present
// but empty.
QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

MultistatusReader::MultistatusReader(std::function<void(DavResponse &&)> onResponse)
    : onResponse_(std::move(onResponse))
{
}

void MultistatusReader::addData(QByteArrayView bytes)
{
    // After an error further bytes are dropped, so the first error is the one reported.
    if (!error_.isEmpty())
        return;
    // In small pieces: the reader turns all it is given into UTF-16 at
    // once, and a piece of a listing may be megabytes.
    constexpr qsizetype Piece = 64 * 1024;
    // For example, 150,000 bytes go in as 65,536, 65,536 and 18,928. Each piece is parsed before
    // the next is added, and an error ends the loop.
    for (qsizetype at = 0; at < bytes.size() && error_.isEmpty(); at += Piece) {
        xml_.addData(bytes.sliced(at, std::min(Piece, bytes.size() - at)).toByteArray());
        readOn();
    }
}

// Call this after the last addData(): only here does an answer that was cut short become an error.
// Responses completed before the cut have already gone to the callback, so a caller must be ready
// to discard them.
bool MultistatusReader::finish()
{
    if (error_.isEmpty() && !ended_)
        error_ = sawRoot_ ? QStringLiteral("the answer ended before the end of its multistatus")
                          : QStringLiteral("the answer holds no multistatus");
    return error_.isEmpty();
}

// Consumes the tokens available so far and returns when the parser needs more bytes. path_ holds
// the names of the open elements, outermost first, and survives between calls, so an element may
// begin in one piece and end in another.
void MultistatusReader::readOn()
{
    while (!xml_.atEnd()) {
        const auto token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString ns = xml_.namespaceUri().toString();
            // Servers choose their own prefixes, so names are rebuilt from the namespace with
            // fixed ones. An element of an unknown namespace becomes X: and cannot be mistaken for
            // a DAV one.
            const QString name = (ns == DavNs ? QStringLiteral("D:") : ns == CardNs ? QStringLiteral("C:") : QStringLiteral("X:")) + xml_.name().toString();
            if (path_.isEmpty()) {
                if (name != u"D:multistatus") {
                    error_ = QStringLiteral("the answer is not a multistatus but <%1>").arg(xml_.name());
                    return;
                }
                sawRoot_ = true;
            }
            if (name == u"D:response" && path_.size() == 1)
                current_ = DavResponse{};
            path_ << name;
            text_.clear();
        } else if (token == QXmlStreamReader::Characters) {
            // One element's text may arrive as several tokens, notably across pieces, hence
            // appending rather than assigning.
            text_ += xml_.text();
        } else if (token == QXmlStreamReader::EndElement) {
            // With the closing element taken off, path_ holds only its ancestors: size 1 means a
            // child of the multistatus, size 2 with a response at index 1 means a direct child of
            // that response.
            const QString name = path_.takeLast();
            const QString parent = path_.isEmpty() ? QString() : path_.last();
            const bool inResponse = path_.size() >= 2 && path_[1] == u"D:response";
            if (name == u"D:sync-token" && path_.size() == 1) {
                syncToken_ = text_.trimmed();
            } else if (name == u"D:response" && path_.size() == 1) {
                ++count_;
                onResponse_(std::move(current_));
                current_ = DavResponse{};
            } else if (inResponse && name == u"D:href") {
                // An href means different things by position: directly in the response it names
                // the resource, inside a property it is that property's value. Of several home
                // sets the first non-empty one is kept.
                if (path_.size() == 2)
                    current_.href = text_.trimmed();
                else if (parent == u"D:current-user-principal")
                    current_.currentUserPrincipal = text_.trimmed();
                else if (parent == u"C:addressbook-home-set" && current_.addressBookHome.isEmpty())
                    current_.addressBookHome = text_.trimmed();
            } else if (inResponse && name == u"D:status") {
                // A response may carry one propstat for the properties found and another for those
                // missing. Once 200 is seen it stays, so 200 then 404 and 404 then 200 both give
                // 200.
                if (path_.size() == 2)
                    current_.status = statusOfLine(text_);
                else if (parent == u"D:propstat" && current_.propStatus != 200)
                    current_.propStatus = statusOfLine(text_);
            } else if (inResponse && name == u"D:getetag" && !text_.trimmed().isEmpty()) {
                current_.etag = text_.trimmed().toUtf8();
                current_.etag.squeeze(); // one for each card of the book, kept
            } else if (inResponse && name == u"C:address-data") {
                // toUtf8() leaves room for three bytes a character, and a
                // book's worth of cards is held until the book is written.
                current_.addressData = text_.toUtf8();
                current_.addressData.squeeze();
            } else if (inResponse && name == u"D:displayname") {
                current_.displayName = text_.trimmed();
            } else if (inResponse && parent == u"D:resourcetype") {
                if (name == u"D:collection")
                    current_.isCollection = true;
                else if (name == u"C:addressbook")
                    current_.isAddressBook = true;
            }
            if (path_.isEmpty())
                ended_ = true;
            text_.clear();
        }
    }
    // Running out of input is normal between pieces and the parser resumes with the next
    // addData(), so it is no error here; finish() judges whether the end was reached.
    if (xml_.hasError() && xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        error_ = QStringLiteral("the answer is not XML (line %1: %2)").arg(xml_.lineNumber()).arg(xml_.errorString());
}

namespace carddav {

// The property names are inserted unescaped, so they must be plain Latin-1 element names, not text
// from outside.
QByteArray propfindBody(const QStringList &davProps, const QStringList &cardProps)
{
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>)"
                      "\n<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop>";
    for (const QString &p : davProps)
        body += "<D:" + p.toLatin1() + "/>";
    for (const QString &p : cardProps)
        body += "<C:" + p.toLatin1() + "/>";
    body += "</D:prop></D:propfind>\n";
    return body;
}

namespace {
HttpRequest xmlRequest(QByteArray method, const QUrl &url, QByteArray body)
{
    HttpRequest r;
    r.method = std::move(method);
    r.url = url;
    r.headers = {{"Content-Type", "application/xml; charset=utf-8"}};
    r.body = std::move(body);
    return r;
}
} // namespace

HttpRequest propfind(const QUrl &url, int depth, QByteArray body)
{
    HttpRequest r = xmlRequest("PROPFIND", url, std::move(body));
    r.headers.append(std::pair<QByteArray, QByteArray>("Depth", QByteArray::number(depth)));
    return r;
}

// Asks for the etags of members changed since the token was issued. Only etags come back; the
// cards themselves are fetched with multiget().
HttpRequest syncCollection(const QUrl &collection, const QString &token)
{
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>)"
                      "\n<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>"
                      + xmlEscaped(token)
                      + "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop></D:sync-collection>\n";
    return xmlRequest("REPORT", collection, std::move(body));
}

HttpRequest listETags(const QUrl &collection)
{
    return propfind(collection, 1, propfindBody({QStringLiteral("resourcetype"), QStringLiteral("getetag")}, {}));
}

HttpRequest multiget(const QUrl &collection, const QStringList &hrefs)
{
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>)"
                      "\n<C:addressbook-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
                      "<D:prop><D:getetag/><C:address-data/></D:prop>";
    for (const QString &h : hrefs)
        body += "<D:href>" + xmlEscaped(h) + "</D:href>";
    body += "</C:addressbook-multiget>\n";
    HttpRequest r = xmlRequest("REPORT", collection, std::move(body));
    r.headers.append(std::pair<QByteArray, QByteArray>("Depth", "1"));
    return r;
}

// The condition keeps a write from overwriting someone else's change. An empty etag means a new
// card, and the server refuses if one already exists at that URL; otherwise it refuses unless the
// card still has the given etag.
HttpRequest put(const QUrl &card, const QByteArray &vcard, const QByteArray &etag)
{
    HttpRequest r;
    r.method = "PUT";
    r.url = card;
    r.headers = {{"Content-Type", "text/vcard; charset=utf-8"}};
    if (etag.isEmpty())
        r.headers.append(std::pair<QByteArray, QByteArray>("If-None-Match", "*"));
    else
        r.headers.append(std::pair<QByteArray, QByteArray>("If-Match", etag));
    r.body = vcard;
    return r;
}

// The etag ties the deletion to the version last seen, so a card changed on the server since then
// is not deleted.
HttpRequest remove(const QUrl &card, const QByteArray &etag)
{
    HttpRequest r;
    r.method = "DELETE";
    r.url = card;
    r.headers = {{"If-Match", etag}};
    return r;
}

bool syncCollectionRefused(const HttpResponse &response)
{
    // A server without the report answers it as an unknown method or
    // report (400, 403 with supported-report, 405, 501).
    if (syncTokenInvalid(response))
        return false;
    // The token check has to come first because 400 and 403 are ambiguous: a 403 whose body names
    // valid-sync-token means a stale token, while the same status without it counts as a refused
    // report.
    return response.status == 400 || response.status == 403 || response.status == 404 || response.status == 405
        || response.status == 415 || response.status == 501;
}

bool syncTokenInvalid(const HttpResponse &response)
{
    return (response.status == 403 || response.status == 409 || response.status == 400)
        && response.body.contains("valid-sync-token");
}

QString hrefKey(const QString &href, const QUrl &base)
{
    QString key = base.resolved(QUrl::fromEncoded(href.toUtf8())).path(QUrl::FullyDecoded);
    key.squeeze(); // one for every card of the book, kept in its state
    return key;
}

} // namespace carddav

// Discovery ------------------------------------------------------------------

namespace {
QByteArray probeBody()
{
    return carddav::propfindBody({QStringLiteral("resourcetype"), QStringLiteral("displayname"),
                                  QStringLiteral("current-user-principal")},
                                 {QStringLiteral("addressbook-home-set")});
}

// On failure the list may still hold the responses read before it, so test error before using the
// result. Success leaves error untouched; pass it in empty.
QList<DavResponse> readAll(const QByteArray &body, QString &error)
{
    QList<DavResponse> out;
    MultistatusReader reader([&](DavResponse &&r) { out.append(std::move(r)); });
    reader.addData(body);
    if (!reader.finish())
        error = reader.error();
    return out;
}
} // namespace

CardDavDiscovery::CardDavDiscovery(const QUrl &start)
    : start_(start)
{
    if (start_.path().isEmpty())
        start_.setPath(QStringLiteral("/"));
    url_ = start_;
    // A bare host gives no hint where the books are, so the well-known path is tried first; a URL
    // with a path of its own is probed directly.
    if (start_.path() == u"/") {
        state_ = State::WellKnown;
        url_.setPath(QStringLiteral("/.well-known/carddav"));
    } else {
        state_ = State::Probe;
    }
}

// Does not advance the state: repeated calls give the same request until feed() is called.
std::optional<HttpRequest> CardDavDiscovery::next() const
{
    switch (state_) {
    case State::WellKnown:
    case State::Probe:
    case State::Principal:
        return carddav::propfind(url_, 0, probeBody());
    // The books are children of the home, so this step needs depth 1; the others ask only about
    // the resource itself.
    case State::Home:
        return carddav::propfind(url_, 1, probeBody());
    case State::Done:
    case State::Failed:
        break;
    }
    return std::nullopt;
}

void CardDavDiscovery::fail(const QString &why)
{
    state_ = State::Failed;
    error_ = why;
}

void CardDavDiscovery::feed(const HttpResponse &response)
{
    if (response.status >= 300 && response.status < 400 && !response.location.isEmpty()) {
        // The count runs over the whole discovery and is not reset between steps; the sixth
        // redirect fails.
        if (++redirects_ > 5)
            return fail(QStringLiteral("the server redirects more than five times"));
        const QUrl to = url_.resolved(QUrl::fromEncoded(response.location));
        // Going from http to https is allowed, but leaving https is not, as the following requests
        // would lose its encryption.
        if (to.scheme() != url_.scheme() && url_.scheme() == u"https")
            return fail(QStringLiteral("the server redirects from https to %1").arg(to.scheme()));
        url_ = to;
        // Once redirected, the target is probed like any other URL, so an error there is final and
        // no longer falls back to the start URL.
        if (state_ == State::WellKnown)
            state_ = State::Probe;
        return;
    }
    if (response.status == 401)
        return fail(QStringLiteral("the server refused the user name or password"));
    if (response.status != 207) {
        if (state_ == State::WellKnown) {
            // No well-known entry: the server may answer at its root.
            state_ = State::Probe;
            url_ = start_;
            return;
        }
        return fail(QStringLiteral("the server answered %1 at %2").arg(response.status).arg(url_.toDisplayString()));
    }
    QString error;
    const QList<DavResponse> responses = readAll(response.body, error);
    if (!error.isEmpty())
        return fail(error);
    if (state_ == State::Home) {
        for (const DavResponse &r : responses)
            if (r.isAddressBook && r.propStatus == 200) {
                QUrl u = url_.resolved(QUrl::fromEncoded(r.href.toUtf8()));
                // Without the final slash, resolving a.vcf against /book would give /a.vcf instead
                // of /book/a.vcf.
                if (!u.path().endsWith(u'/'))
                    u.setPath(u.path() + u'/');
                books_.append({u, r.displayName});
            }
        if (books_.isEmpty())
            return fail(QStringLiteral("the account holds no address book"));
        state_ = State::Done;
        return;
    }
    readProbe(responses, url_);
}

// Takes the most direct lead first: the resource is itself a book, else it names the home, else it
// names the principal. The url parameter refers to url_ itself, so assigning url_ changes both;
// each branch therefore returns right after it.
void CardDavDiscovery::readProbe(const QList<DavResponse> &responses, const QUrl &url)
{
    // Depth 0: the one response is the resource asked about.
    for (const DavResponse &r : responses) {
        if (r.isAddressBook) {
            QUrl u = url;
            if (!u.path().endsWith(u'/'))
                u.setPath(u.path() + u'/');
            books_.append({u, r.displayName});
            state_ = State::Done;
            return;
        }
        if (!r.addressBookHome.isEmpty()) {
            url_ = url.resolved(QUrl::fromEncoded(r.addressBookHome.toUtf8()));
            state_ = State::Home;
            return;
        }
        // The principal is followed only once. A principal's answer may name itself again, and
        // without the state test discovery would keep asking for it.
        if (!r.currentUserPrincipal.isEmpty() && state_ != State::Principal) {
            url_ = url.resolved(QUrl::fromEncoded(r.currentUserPrincipal.toUtf8()));
            state_ = State::Principal;
            return;
        }
    }
    fail(QStringLiteral("no address book found at %1").arg(url.toDisplayString()));
}

} // namespace oskelo
