// oskelo-sync [--url URL --user NAME] [--password-file FILE] [--dry-run]
// BOOK.adr: one two-way sync of an address file with a CardDAV address
// book. The address book's URL and the user name are remembered beside the
// book (BOOK.adr.sync) after the first run; the password is never kept.
// Exit status: 0 synced; 1 the sync failed (nothing is lost; a later run
// completes it); 2 a wrong command line.

#include "sync/CardDav.h"
#include "sync/NetworkTransport.h"
#include "sync/SyncRun.h"
#include "sync/SyncState.h"

#include <QCoreApplication>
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
    "usage: oskelo-sync [--url URL --user NAME] [--password-file FILE] [--dry-run] BOOK.adr\n"
    "Syncs the address file with a CardDAV address book, both ways.\n"
    "  --url URL            the server or the address book (remembered after the first run)\n"
    "  --user NAME          the user name (remembered after the first run)\n"
    "  --password-file FILE the password, the file's first line\n"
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

// The address books at `url`, through discovery.
bool discover(HttpTransport &transport, const QUrl &url, QList<CardDavDiscovery::AddressBook> &books, QString &error)
{
    CardDavDiscovery discovery(url);
    while (const auto request = discovery.next()) {
        QString why;
        const HttpResponse response = transport.send(*request, {}, why);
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
    return true;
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

    const QString statePath = syncStatePath(args.book);
    SyncState state;
    QString error;
    if (!readSyncState(statePath, state, error))
        return fail(Failed, QStringLiteral("cannot read %1: %2").arg(statePath, error));
    const QString url = args.url.isEmpty() ? state.url : args.url;
    if (url.isEmpty())
        return fail(Usage, QStringLiteral("give the server's address with --url the first time"));
    const QUrl server(url, QUrl::StrictMode);
    if (server.scheme() == u"https")
        return fail(Usage, QStringLiteral("https:// is not supported by this build yet; "
                                          "use http:// to a server on this computer"));
    if (!allowedServer(server, error))
        return fail(Usage, error);
    const QString user = args.user.isEmpty() ? state.user : args.user;
    QString password;
    if (!args.passwordFile.isEmpty()) {
        QFile file(args.passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            return fail(Usage, QStringLiteral("cannot read %1: %2").arg(args.passwordFile, file.errorString()));
        password = QString::fromUtf8(file.readLine()).remove(u'\n').remove(u'\r');
    } else if (!user.isEmpty()) {
        return fail(Usage, QStringLiteral("give the password with --password-file"));
    }

    NetworkTransport transport(user, password, std::chrono::seconds(args.timeoutSeconds));
    QUrl book = server;
    if (state.url.isEmpty() || server.toString() != state.url) {
        QList<CardDavDiscovery::AddressBook> books;
        if (!discover(transport, server, books, error))
            return fail(Failed, QStringLiteral("%1: %2").arg(server.toString(), error));
        if (books.size() > 1) {
            say(stderr, QStringLiteral("oskelo-sync: %1 holds %2 address books; give one with --url:")
                            .arg(server.toString())
                            .arg(books.size()));
            for (const auto &b : books)
                say(stderr, QStringLiteral("  %1%2").arg(b.url.toString(),
                                                        b.name.isEmpty() ? QString() : QStringLiteral("  (%1)").arg(b.name)));
            return Usage;
        }
        book = books.front().url;
        if (!state.url.isEmpty() && book.toString() != state.url && !state.cards.empty())
            return fail(Usage, QStringLiteral("%1 is synced with %2; give that address book, or move %3 away "
                                              "to sync with another")
                                   .arg(args.book, state.url, statePath));
    }
    state.url = book.toString();
    state.user = user;

    SyncOptions options;
    options.addressBook = book;
    options.dryRun = args.dryRun;
    const SyncOutcome outcome = runSync(transport, args.book, state, options);
    for (const QString &line : outcome.planned)
        say(stdout, line);
    if (!outcome.ok)
        return fail(Failed, outcome.error);
    for (const QString &line : describeOutcome(outcome))
        say(stdout, line);
    return Synced;
}
