#pragma once
// The mail account: the submission server a mail provider gives (name,
// port, security, sign-in and user name), kept in the settings file's
// section "Mail account". Without one (no server in that section) the
// composer speaks plain SMTP on port 25 to Settings.SmtpServer, as it
// always has. The password is never written to the settings file or any
// other: it lives in the desktop's keyring (Keyring.h) or, where none
// answers, in memory until the program ends.
//
// The same section keeps what the person decided for the account: the
// certificates trusted by fingerprint for a server whose certificate the
// system does not accept, and the confirmation that the password may go to
// this server on a connection that is not encrypted.

#include "comms/SmtpDialogue.h"

#include <QString>

#include <optional>

namespace oskelo {

inline const QString MailAccountSection = QStringLiteral("Mail account");

struct MailAccount
{
    QString server;
    int port = 587;
    SmtpSecurity security = SmtpSecurity::StartTls;
    bool signIn = true;
    QString user;

    friend bool operator==(const MailAccount &, const MailAccount &) = default;
};

// The port each kind of security is normally served on: 25, 587, 465.
int defaultMailPort(SmtpSecurity security);

// "none", "STARTTLS", "TLS": the values of the key "Security".
QString mailSecurityName(SmtpSecurity security);
std::optional<SmtpSecurity> mailSecurityFromName(const QString &name);

// The account in the settings file, or nothing when its server is empty.
// A port or security that does not read is the usual one (587, STARTTLS).
std::optional<MailAccount> readMailAccount();
// Writes every key of the account ("Server", "Port", "Security", "Sign in",
// "User name") in one replacement of the settings file.
void writeMailAccount(const MailAccount &account);

// The name the password is kept under in the keyring: the server, port and
// user ("ann@example.org on smtp.example.org:587").
QString mailPasswordKey(const MailAccount &account);

// The SHA-256 fingerprint (upper-case hex pairs joined by ":") of the
// certificate the person trusts for `server`:`port`, or empty.
QString trustedCertificate(const QString &server, int port);
void trustCertificate(const QString &server, int port, const QString &fingerprint);

// Whether the person has confirmed, for this account (server, port and
// user), that the password may travel on a connection that is not
// encrypted.
bool clearSignInConfirmed(const MailAccount &account);
void confirmClearSignIn(const MailAccount &account);

// A server name that names this machine's loopback ("localhost",
// "127.0.0.1", "::1"): a password sent there never leaves the machine.
bool isLoopbackName(const QString &server);

} // namespace oskelo
