#pragma once
// The client side of one SMTP dialogue, driven by the server's replies: a
// plain class that is fed the bytes as they arrive and answers with what the
// composer must do (send, close, show a status, move the progress bar, show
// the reply that ended it). It owns no socket and no window, so a test feeds
// it replies and reads what it would send.
//
// Replies are gathered into whole CR LF lines and acted on once per complete
// reply; the continuation lines of a multi-line reply ("250-...") are
// skipped, and only the last line's code counts. Once QUIT has been sent
// nothing more is.
//
// Once the server has taken the message (its 250 to the message text) the
// send has succeeded, however the rest goes: QUIT answered with 221 or with
// anything else, the connection dropped, or no answer to QUIT within a
// short wait, each ends on "Message sent!". Reporting such a mail as not
// sent would have the user send it a second time.
//
// Every wait for the server has a limit (RFC 5321 4.5.3.2); the window
// times it and calls timedOut(), which ends the dialogue on the error path
// with a text that names what went unanswered.
//
// With a mail account (startAccount) the dialogue is the one a mail
// provider asks for: EHLO and its capabilities, STARTTLS and EHLO again (or
// TLS from the first byte, set up by the window before the greeting), then
// AUTH PLAIN, or LOGIN when only that is offered, then MAIL, RCPT, DATA and
// QUIT as above. The protection is the dialogue's own, so that no window
// can get round it: an account set to STARTTLS whose server does not offer
// it ends before anything else is sent, and AUTH never goes out on a
// connection that is not encrypted unless the window says the account may
// (a loopback server, or the person's confirmation).

#include "comms/MailMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace oskelo {

struct SmtpAction
{
    enum Kind {
        Send,     // `bytes` to the server, in one write
        Close,    // close the connection now
        Status,   // `text` into the status bar
        Progress, // `value` (0 to 8) into the progress bar
        ShowText, // `text` in a message box
        Pause,    // let window events run once, then wait 2000 ms blocking
        StartTls, // begin the TLS handshake on this connection now; call encrypted() once it is up
        SignInRefused, // the server refused the user name or password; `text` is its reply
    };
    Kind kind;
    QByteArray bytes;
    QString text;
    int value = 0;

    friend bool operator==(const SmtpAction &, const SmtpAction &) = default;
};

// What the dialogue waits for from the server. DataBlock is the window's
// own: the message text has not all gone out yet, and the server takes no
// more of it.
enum class SmtpWait {
    Nothing,  // no reply is due (closed, or a 250 to DATA: the user aborts)
    Greeting, // the 220 after connecting
    Helo,
    MailFrom,
    RcptTo,
    Data,      // the 354 to DATA
    DataBlock, // the next part of the message text taken by the server
    MessageEnd, // the reply to the message text
    Quit,      // the reply to QUIT, after the message was taken
    Ehlo,      // with an account: the reply to EHLO
    StartTls,  // the 220 to STARTTLS
    Handshake, // the TLS handshake (the window's own)
    Auth,      // the replies to AUTH and the credentials
};

// How the account's connection is protected.
enum class SmtpSecurity {
    None,     // plain text throughout
    StartTls, // plain, then STARTTLS before anything else (port 587)
    Tls,      // TLS from the first byte (port 465)
};

// What the dialogue needs of a mail account for one send.
struct SmtpAccountSession
{
    SmtpSecurity security = SmtpSecurity::None;
    bool signIn = false;
    QString user;
    QString password;
    // AUTH may go out on a connection that is not encrypted (a loopback
    // server, or the person confirmed it for this account).
    bool clearSignInAllowed = false;
};

// How long the dialogue waits for `wait` before it gives up: RFC 5321
// 4.5.3.2's limits (5 minutes for the greeting, HELO, MAIL and RCPT, 2 for
// DATA, 3 for each data block, 10 for the reply to the message), and a
// short wait for the reply to QUIT, which changes nothing once the message
// is taken.
std::chrono::milliseconds smtpTimeLimit(SmtpWait wait);

// The limit the window arms its timer with: smtpTimeLimit unless a test has
// made the limits short.
std::chrono::milliseconds smtpTimerLength(SmtpWait wait);

// 64 bits from the system's random source, for the Message-ID.
quint64 randomMessageIdPart();

class SmtpDialogue
{
public:
    // `localHost` names this machine in the Message-ID (and in HELO when
    // it is a domain name); `clock` gives the local time the message is
    // dated with; `unique` the random part that keeps two Message-IDs of
    // the same second apart.
    SmtpDialogue(QString localHost, std::function<QDateTime()> clock,
                 std::function<quint64()> unique = randomMessageIdPart);

    // A new connection for `message`: the reply buffer is emptied and the
    // message replaced. SmtpStep keeps its value until the next greeting.
    void start(const MailMessage &message);

    // A new connection for `message` through a mail account. The progress
    // bar then runs to progressMaximum() (10): two more steps than without
    // one, for the TLS handshake and the sign-in.
    void startAccount(const MailMessage &message, const SmtpAccountSession &account);
    bool hasAccount() const { return account_.has_value(); }
    // The server turned out to be on this machine's loopback: the password
    // may go to it on a connection that is not encrypted.
    void allowClearSignIn()
    {
        if (account_)
            account_->clearSignInAllowed = true;
    }
    int progressMaximum() const { return account_ ? 10 : 8; }

    // The connection is made, from `local`: HELO names that address when
    // the host name is not a domain name.
    void connected(const QHostAddress &local);

    // The TLS handshake has finished (the server's certificate checked by
    // the window): after STARTTLS, EHLO goes out again; with TLS from the
    // first byte the dialogue now waits for the greeting.
    QList<SmtpAction> encrypted();
    bool isEncrypted() const { return encrypted_; }

    // What the dialogue waits for now.
    SmtpWait waitingFor() const { return wait_; }

    // The limit for `wait` ran out (waitingFor(), or DataBlock while the
    // message text goes out). Returns the error path's actions, naming the
    // wait; or, waiting on QUIT, the success's.
    QList<SmtpAction> timedOut(SmtpWait wait);

    // The server closed the connection, or it broke. Once the message was
    // taken that is the success; before, nothing (the window reports it).
    QList<SmtpAction> connectionLost();

    // Bytes from the server. Returns what to do, in order. Once the dialogue
    // has closed the connection, further bytes are ignored.
    QList<SmtpAction> feed(QByteArrayView bytes);

    // The number of server replies acted on since the last 220.
    std::int16_t SmtpStep() const { return step_; }
    // True once the server has accepted the message text with a 250.
    bool messageAccepted() const { return accepted_; }

    // What one reply may hold at most before the dialogue takes it as a
    // broken server: far beyond any real reply (RFC 5321 lines are 512
    // bytes), small enough that a flood cannot fill the memory.
    static constexpr qsizetype LongestReply = 64 * 1024;
    // How much of a reply the error's message box shows: a real reply
    // whole, a flood's first lines (a box of 64 KB would not fit a screen).
    static constexpr qsizetype LongestShownReply = 4096;

private:
    enum class Phase { Greeting, Ehlo, StartTls, Handshake, AuthLoginUser, AuthLoginPassword, AuthDone, Mail };
    QList<SmtpAction> act(const QByteArray &reply, const QByteArray &lastLine);
    QList<SmtpAction> actAccount(const QByteArray &reply, int code);
    QList<SmtpAction> afterCapabilities(const QByteArray &reply);
    QList<SmtpAction> failSignIn(const QByteArray &reply);
    QList<SmtpAction> fail(const QByteArray &reply);
    QList<SmtpAction> fail(const QString &shown, bool sendQuit);
    QList<SmtpAction> succeed();

    QString localHost_;
    QString heloName_;
    std::function<QDateTime()> clock_;
    std::function<quint64()> unique_;
    MailMessage message_;
    QByteArray buffer_; // bytes after the last complete line
    QByteArray reply_;  // the lines of the reply being gathered
    std::int16_t step_ = 0;
    bool messageSent_ = false;
    bool accepted_ = false;
    bool quitSent_ = false; // once QUIT has gone out, nothing more is sent
    bool closed_ = false;
    SmtpWait wait_ = SmtpWait::Nothing;
    std::optional<SmtpAccountSession> account_;
    Phase phase_ = Phase::Greeting;
    bool encrypted_ = false;
    bool discardRest_ = false; // what follows the reply just acted on is dropped
    int progress_ = 0; // the account dialogue's step on the progress bar
};

// The extensions a reply to EHLO names, upper case, one entry a line
// after the first ("STARTTLS", "AUTH PLAIN LOGIN", "SIZE 35882577").
QStringList smtpCapabilities(const QByteArray &ehloReply);
// The sign-in mechanisms an EHLO reply offers ("PLAIN", "LOGIN"), also in
// the old "AUTH=" form some servers still send.
QStringList smtpAuthMechanisms(const QByteArray &ehloReply);

// This machine's name as the Message-ID gives it: the host name when it is a
// plain DNS name, else "localhost".
QString smtpLocalHostName();

// What HELO names this machine by: `hostName` when it is a domain name (it
// holds a dot), else the address literal of `local`, the connection's own
// end ("[192.0.2.1]", "[IPv6:2001:db8::1]"), as RFC 5321 4.1.1.1 asks.
QString smtpHeloName(const QString &hostName, const QHostAddress &local);

// The blocking 2000 ms wait after "Message sent!" (no events run).
void smtpPause(std::chrono::milliseconds length);

namespace testing {
// Replaces the blocking wait; empty puts the real one back.
void setSmtpPause(std::function<void(std::chrono::milliseconds)> pause);
// Makes the time limits the window arms its timer with `limit` of the real
// ones (a test cannot wait minutes); empty puts the real ones back.
void setSmtpTimerLengths(std::function<std::chrono::milliseconds(std::chrono::milliseconds)> limit);
} // namespace testing

} // namespace oskelo
