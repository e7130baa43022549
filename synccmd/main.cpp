// oskelo-sync [--url URL --user NAME] [--password-file FILE]
// [--trust-certificate SHA256] [--dry-run] BOOK.adr: one two-way sync of an
// address file with a CardDAV address book. The address book's URL and the
// user name are remembered beside the book (BOOK.adr.sync) after the first
// run, with the certificates trusted by --trust-certificate; the password
// comes from --password-file, else from the keyring (where the sync window
// keeps it), and is never written to a file. The book is locked while it
// runs (core/BookLock.h): a book open in Oskelo is refused.
// Exit status: 0 synced; 1 the sync failed (nothing is lost; a later run
// completes it); 2 a wrong command line.

#include "core/BookLock.h"
#include "core/Keyring.h"
#include "sync/CardDav.h"
#include "sync/NetworkTransport.h"
#include "sync/SyncAccount.h"
#include "sync/SyncRun.h"
#include "sync/SyncState.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>

using namespace oskelo;

namespace {

constexpr int Synced = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

const char UsageText[] =
    "usage: oskelo-sync [--url URL --user NAME] [--password-file FILE] [--trust-certificate SHA256]\n"
    "                   [--dry-run] BOOK.adr\n"
    "Syncs the address file with a CardDAV address book, both ways.\n"
    "  --url URL            the server or the address book (remembered after the first run)\n"
    "  --user NAME          the user name (remembered after the first run)\n"
    "  --password-file FILE the password, the file's first line (else the keyring's)\n"
    "  --trust-certificate SHA256\n"
    "                       trust the server's certificate that has this SHA-256 fingerprint\n"
    "                       although the system does not accept it (remembered once the\n"
    "                       server has shown it)\n"
    "  --dry-run            print what the sync would do, change nothing\n"
    "  --timeout SECONDS    the longest wait for one answer (default 60)\n"
    "Exit status: 0 synced, 1 the sync failed (a later run completes it), 2 usage.\n";

void say(std::FILE *to, const QString &line)
{
    const QByteArray bytes = (line + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
}

int fail(int code, const QString &line)
{
    say(stderr, QStringLiteral("oskelo-sync: %1").arg(line));
    return code;
}

struct Arguments
{
    QString url, user, passwordFile, book;
    QString trustCertificate; // normalizedFingerprint
    bool dryRun = false;
    bool help = false;
    int timeoutSeconds = 60;
};

QString parseArguments(const QStringList &argv, Arguments &args)
{
    QStringList files;
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString &a = argv[i];
        auto value = [&](QString &into) {
            if (i + 1 >= argv.size())
                return false;
            into = argv[++i];
            return true;
        };
        if (a == u"-h" || a == u"--help") {
            args.help = true;
        } else if (a == u"--dry-run") {
            args.dryRun = true;
        } else if (a == u"--trust-certificate") {
            QString v;
            if (!value(v))
                return QStringLiteral("%1 needs a value").arg(a);
            args.trustCertificate = normalizedFingerprint(v);
            if (args.trustCertificate.isEmpty())
                return QStringLiteral("--trust-certificate needs a SHA-256 fingerprint (32 hex pairs, "
                                      "as AB:CD:...), not %1")
                    .arg(v);
        } else if (a == u"--url" || a == u"--user" || a == u"--password-file" || a == u"--timeout") {
            QString v;
            if (!value(v))
                return QStringLiteral("%1 needs a value").arg(a);
            if (a == u"--url")
                args.url = v;
            else if (a == u"--user")
                args.user = v;
            else if (a == u"--password-file")
                args.passwordFile = v;
            else if (bool ok = false; (args.timeoutSeconds = v.toInt(&ok)), !ok || args.timeoutSeconds <= 0)
                return QStringLiteral("--timeout needs a whole number of seconds above 0");
        } else if (a.startsWith(u'-') && a != u"-") {
            return QStringLiteral("unknown option %1 (see --help)").arg(a);
        } else {
            files << a;
        }
    }
    if (args.help)
        return {};
    if (files.size() != 1)
        return QStringLiteral("give one address file (usage: oskelo-sync [--url URL --user NAME] "
                              "[--password-file FILE] [--dry-run] BOOK.adr)");
    args.book = files.front();
    return {};
}

// What a certificate that was refused means, and how to trust it.
int certificateRefused(const CertificateRefusal &refusal, const Arguments &args)
{
    fail(Failed, refusal.message());
    if (!args.trustCertificate.isEmpty())
        say(stderr, QStringLiteral("It is not the certificate given with --trust-certificate (%1).")
                        .arg(args.trustCertificate));
    say(stderr, QStringLiteral("If it is your server's certificate (compare the fingerprint with the one the "
                               "server's owner gives), trust it with:\n  oskelo-sync --trust-certificate %1 %2")
                    .arg(refusal.fingerprint, args.book));
    return Failed;
}

// The password kept in the keyring under `key`, or empty.
QString keptPassword(const QString &key)
{
    QEventLoop loop;
    QString password;
    bool answered = false;
    keyring().read(key, [&](std::optional<QString> kept) {
        password = kept.value_or(QString());
        answered = true;
        loop.quit();
    });
    if (!answered)
        loop.exec();
    return password;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Arguments args;
    if (const QString error = parseArguments(app.arguments(), args); !error.isEmpty())
        return fail(Usage, error);
    if (args.help) {
        std::fputs(UsageText, stdout);
        return Synced;
    }

    // A window with the book open would write its table over what the sync
    // brings in; a second sync would race this one. A dry run writes
    // nothing and needs no lock. Tried for a moment, not once: the lock of a
    // sync killed a moment ago is taken over only once its file is free of
    // the dead one, which the system may finish a little later.
    BookLock lock(args.book);
    if (!args.dryRun && !lock.take(std::chrono::milliseconds(1000))) {
        if (lock.heldBySync())
            return fail(Failed, QStringLiteral("%1 is being synced already by %2").arg(args.book, lock.holder()));
        if (lock.holder().startsWith(u"no one"))
            return fail(Failed, QStringLiteral("%1 cannot be locked: %2").arg(args.book, lock.holder()));
        return fail(Failed, QStringLiteral("%1 is open in %2: sync it there with Tools > Sync..., or close it "
                                           "there first")
                                .arg(args.book, lock.holder()));
    }

    const QString statePath = syncStatePath(args.book);
    SyncState state;
    QString error;
    if (!readSyncState(statePath, state, error))
        return fail(Failed, QStringLiteral("cannot read %1: %2").arg(statePath, error));
    const QString url = args.url.isEmpty() ? state.url : args.url;
    if (url.isEmpty())
        return fail(Usage, QStringLiteral("give the server's address with --url the first time"));
    QUrl server(url, QUrl::StrictMode);
    // The password is never written, and the URL is: it goes in no URL.
    if (!server.password().isEmpty())
        return fail(Usage, QStringLiteral("%1 holds a password; give the password with --password-file, never in "
                                          "the address")
                               .arg(server.toDisplayString()));
    QString user = args.user.isEmpty() ? state.user : args.user;
    if (user.isEmpty())
        user = server.userName();
    server.setUserInfo(QString());
    if (!allowedServer(server, error))
        return fail(Usage, error);
    QString password;
    if (!args.passwordFile.isEmpty()) {
        QFile file(args.passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            return fail(Usage, QStringLiteral("cannot read %1: %2").arg(args.passwordFile, file.errorString()));
        password = QString::fromUtf8(file.readLine()).remove(u'\n').remove(u'\r');
    } else if (!user.isEmpty()) {
        // Kept by the sync window, under the address book it syncs with;
        // the first time, under the address given.
        const QString keyUrl = !state.url.isEmpty() && (args.url.isEmpty() || args.url == state.url) ? state.url
                                                                                                    : server.toString();
        password = keptPassword(syncPasswordKey(user, keyUrl));
        if (password.isEmpty())
            return fail(Failed, QStringLiteral("no password of %1 for %2 in the keyring: give it with --password-file "
                                               "FILE (its first line), or sync once from Oskelo's Tools > Sync..., "
                                               "which keeps it there")
                                    .arg(user, keyUrl));
    }

    NetworkTransport transport(user, password, std::chrono::seconds(args.timeoutSeconds));
    transport.setTrustedCertificates(state.trustedCertificates);
    transport.setCertificateToTrust(args.trustCertificate);
    // A certificate trusted on this run is remembered as soon as its server
    // has shown it, whatever the sync does next; a dry run changes nothing.
    const auto rememberTrust = [&] {
        bool changed = false;
        for (const TrustedCertificate &t : transport.newlyTrusted())
            changed = trustCertificate(state, t) || changed;
        QString why;
        if (changed && !args.dryRun && !writeSyncState(statePath, state, why))
            say(stderr, QStringLiteral("oskelo-sync: cannot write %1: %2").arg(statePath, why));
    };
    QUrl book = server;
    if (state.url.isEmpty() || server.toString() != state.url) {
        QList<CardDavDiscovery::AddressBook> books;
        const bool found = discoverAddressBooks(transport, server, books, error);
        rememberTrust();
        if (!found && transport.refusal())
            return certificateRefused(*transport.refusal(), args);
        if (!found)
            return fail(Failed, QStringLiteral("%1: %2").arg(server.toDisplayString(), error));
        if (books.size() > 1) {
            say(stderr, QStringLiteral("oskelo-sync: %1 holds %2 address books; give one with --url:")
                            .arg(server.toDisplayString())
                            .arg(books.size()));
            for (const auto &b : books)
                say(stderr, QStringLiteral("  %1%2").arg(b.url.toDisplayString(),
                                                        b.name.isEmpty() ? QString() : QStringLiteral("  (%1)").arg(b.name)));
            return Usage;
        }
        book = books.front().url;
        // The password goes only to the server the person named; a redirect
        // to another one is not reason enough to send it there next time.
        if (!mayCarryCredentials(server, book))
            return fail(Failed, QStringLiteral("the address book is at %1, on another server than %2; give its "
                                               "address with --url to sync with it there")
                                    .arg(book.toDisplayString(), server.toDisplayString()));
        if (!state.url.isEmpty() && book.toString() != state.url && !state.cards.empty())
            return fail(Usage, QStringLiteral("%1 is synced with %2; give that address book, or move %3 away "
                                              "to sync with another")
                                   .arg(args.book, state.url, statePath));
    }
    state.url = book.toString();

    SyncOptions options;
    options.addressBook = book;
    options.user = user;
    options.dryRun = args.dryRun;
    const SyncOutcome outcome = runSync(transport, args.book, state, options);
    rememberTrust();
    for (const QString &line : outcome.planned)
        say(stdout, line);
    if (!outcome.ok && transport.refusal())
        return certificateRefused(*transport.refusal(), args);
    if (!outcome.ok)
        return fail(Failed, outcome.error);
    for (const QString &line : describeOutcome(outcome))
        say(stdout, line);
    return Synced;
}
