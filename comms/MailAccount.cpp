/*
 * Keeps one mail account, and the decisions made about it, as text values in one settings section,
 * read afresh on each call. One enum-to-name mapping serves both directions, so a security that is
 * written reads back as the same value. User, server and port joined into one text form both the
 * keyring key and the stored confirmation for unencrypted sign-in, while fingerprints have a key
 * for each server and port.
 */
#include "comms/MailAccount.h"

#include "core/Settings.h"

#include <QHostAddress>

#include <vector>

namespace oskelo {
namespace {

// Changing this format would leave passwords already kept, and a confirmation already stored,
// under a text that no longer matches.
QString accountName(const MailAccount &account)
{
    return account.user + QStringLiteral(" on ") + account.server + u':' + QString::number(account.port);
}

QString certificateKey(const QString &server, int port)
{
    return QStringLiteral("Certificate ") + server + u':' + QString::number(port);
}

} // namespace

int defaultMailPort(SmtpSecurity security)
{
    switch (security) {
    case SmtpSecurity::None:
        return 25;
    case SmtpSecurity::StartTls:
        return 587;
    case SmtpSecurity::Tls:
        return 465;
    }
    return 587;
}

QString mailSecurityName(SmtpSecurity security)
{
    switch (security) {
    case SmtpSecurity::None:
        return QStringLiteral("none");
    case SmtpSecurity::StartTls:
        return QStringLiteral("STARTTLS");
    case SmtpSecurity::Tls:
        return QStringLiteral("TLS");
    }
    return {};
}

std::optional<SmtpSecurity> mailSecurityFromName(const QString &name)
{
    for (SmtpSecurity s : {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls}) {
        if (name.compare(mailSecurityName(s), Qt::CaseInsensitive) == 0)
            return s;
    }
    return std::nullopt;
}

std::optional<MailAccount> readMailAccount()
{
    MailAccount account;
    account.server = ReadIniValue(MailAccountSection, QStringLiteral("Server")).trimmed();
    if (account.server.isEmpty())
        return std::nullopt;
    // Security is read before the port because the fallback port depends on it: "TLS" with port
    // "70000" gives 465, and an unknown security name with no usable port gives 587.
    account.security = mailSecurityFromName(ReadIniValue(MailAccountSection, QStringLiteral("Security")))
                           .value_or(SmtpSecurity::StartTls);
    bool ok = false;
    const int port = ReadIniValue(MailAccountSection, QStringLiteral("Port")).toInt(&ok);
    account.port = ok && port > 0 && port < 65536 ? port : defaultMailPort(account.security);
    // Only the exact text "0" turns sign-in off; an empty or any other value leaves it on.
    account.signIn = ReadIniValue(MailAccountSection, QStringLiteral("Sign in")) != u"0";
    account.user = ReadIniValue(MailAccountSection, QStringLiteral("User name"));
    return account;
}

void writeMailAccount(const MailAccount &account)
{
    const std::vector<IniAssignment> keys = {
        {MailAccountSection, QStringLiteral("Server"), account.server},
        {MailAccountSection, QStringLiteral("Port"), QString::number(account.port)},
        {MailAccountSection, QStringLiteral("Security"), mailSecurityName(account.security)},
        {MailAccountSection, QStringLiteral("Sign in"), account.signIn ? QStringLiteral("1") : QStringLiteral("0")},
        {MailAccountSection, QStringLiteral("User name"), account.user},
    };
    WriteIniValues(keys);
}

QString mailPasswordKey(const MailAccount &account) { return accountName(account); }

QString trustedCertificate(const QString &server, int port)
{
    return ReadIniValue(MailAccountSection, certificateKey(server, port));
}

void trustCertificate(const QString &server, int port, const QString &fingerprint)
{
    WriteIniValue(MailAccountSection, certificateKey(server, port), fingerprint);
}

bool clearSignInConfirmed(const MailAccount &account)
{
    // One key holds one account's name, so confirming a second account replaces the first, and
    // changing the user, server or port makes the confirmation lapse.
    return ReadIniValue(MailAccountSection, QStringLiteral("Sign in without encryption")) == accountName(account);
}

void confirmClearSignIn(const MailAccount &account)
{
    WriteIniValue(MailAccountSection, QStringLiteral("Sign in without encryption"), accountName(account));
}

bool isLoopbackName(const QString &server)
{
    if (server.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses address literals and looks no name up, so a host name other than
    // "localhost" gives a null address and the answer false.
    const QHostAddress address(server);
    return !address.isNull() && address.isLoopback();
}

} // namespace oskelo
