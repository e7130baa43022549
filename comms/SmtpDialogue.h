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
// nothing more is: a reply that would ask for more (a greeting, a go-ahead)
// ends the dialogue on the error path, which then sends no second QUIT.

#include "comms/MailMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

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
    };
    Kind kind;
    QByteArray bytes;
    QString text;
    int value = 0;

    friend bool operator==(const SmtpAction &, const SmtpAction &) = default;
};

class SmtpDialogue
{
public:
    // `localHost` names this machine in HELO and in the Message-ID; `clock`
    // gives the local time the message is dated with.
    SmtpDialogue(QString localHost, std::function<QDateTime()> clock);

    // A new connection for `message`: the reply buffer is emptied and the
    // message replaced. SmtpStep keeps its value until the next greeting.
    void start(const MailMessage &message);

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
    QList<SmtpAction> act(const QByteArray &reply, const QByteArray &lastLine);
    QList<SmtpAction> fail(const QByteArray &reply);

    QString localHost_;
    std::function<QDateTime()> clock_;
    MailMessage message_;
    QByteArray buffer_; // bytes after the last complete line
    QByteArray reply_;  // the lines of the reply being gathered
    std::int16_t step_ = 0;
    bool messageSent_ = false;
    bool accepted_ = false;
    bool quitSent_ = false; // once QUIT has gone out, nothing more is sent
    bool closed_ = false;
};

// This machine's name as HELO and the Message-ID give it: the host name when
// it is a plain DNS name, else "localhost".
QString smtpLocalHostName();

// The blocking 2000 ms wait after "Message sent!" (no events run).
void smtpPause(std::chrono::milliseconds length);

namespace testing {
// Replaces the blocking wait; empty puts the real one back.
void setSmtpPause(std::function<void(std::chrono::milliseconds)> pause);
} // namespace testing

} // namespace oskelo
