/*
 * Runs the client side of a mail delivery as a state machine that turns server bytes into actions
 * for the caller to carry out in order. feed() cuts the bytes into complete replies; act() moves
 * on by reply code or, with an account, hands over to actAccount(), which goes by phase_. wait_
 * records which answer is due, and accepted_ decides whether a timeout, a lost connection or an
 * oversized reply still counts as success. start() or startAccount() comes first, then
 * connected(), before the greeting is fed. Once closed_ is set, further input is ignored until the
 * next start.
 */
#include "comms/SmtpDialogue.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <utility>

namespace oskelo {
namespace {

// The hook starts out empty, which smtpPause() takes as "really sleep". Being a function's static,
// it is constructed on first use.
std::function<void(std::chrono::milliseconds)> &pauseHook()
{
    static std::function<void(std::chrono::milliseconds)> hook;
    return hook;
}

std::function<std::chrono::milliseconds(std::chrono::milliseconds)> &timerHook()
{
    static std::function<std::chrono::milliseconds(std::chrono::milliseconds)> hook;
    return hook;
}

// "5 minutes", "5 seconds": a limit as the timeout's message names it.
QString lengthText(std::chrono::milliseconds length)
{
    using namespace std::chrono;
    // The cast rounds down, so the comparison lets only whole minutes through: 300 s becomes "5
    // minutes", while 90 s fails it and reads "90 seconds".
    const auto minutes = duration_cast<std::chrono::minutes>(length);
    if (minutes.count() > 0 && minutes == length)
        return minutes.count() == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes.count());
    const auto seconds = duration_cast<std::chrono::seconds>(length).count();
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

QString timeoutText(SmtpWait wait)
{
    // Takes the real limit, not smtpTimerLength(), so the text stays the same when a test shortens
    // the timer.
    const QString limit = lengthText(smtpTimeLimit(wait));
    switch (wait) {
    case SmtpWait::Greeting:
        return QStringLiteral("The server sent no greeting within %1.").arg(limit);
    case SmtpWait::Helo:
        return QStringLiteral("The server did not answer HELO within %1.").arg(limit);
    case SmtpWait::MailFrom:
        return QStringLiteral("The server did not answer MAIL FROM within %1.").arg(limit);
    case SmtpWait::RcptTo:
        return QStringLiteral("The server did not answer RCPT TO within %1.").arg(limit);
    case SmtpWait::Data:
        return QStringLiteral("The server did not answer DATA within %1.").arg(limit);
    case SmtpWait::DataBlock:
        return QStringLiteral("The server took none of the message text for %1.").arg(limit);
    case SmtpWait::MessageEnd:
        return QStringLiteral("The server did not answer the message text within %1.").arg(limit);
    case SmtpWait::Quit:
        return QStringLiteral("The server did not answer QUIT within %1.").arg(limit);
    case SmtpWait::Ehlo:
        return QStringLiteral("The server did not answer EHLO within %1.").arg(limit);
    case SmtpWait::StartTls:
        return QStringLiteral("The server did not answer STARTTLS within %1.").arg(limit);
    case SmtpWait::Handshake:
        return QStringLiteral("The server did not finish the TLS handshake within %1.").arg(limit);
    case SmtpWait::Auth:
        return QStringLiteral("The server did not answer the sign-in within %1.").arg(limit);
    case SmtpWait::Nothing:
        break;
    }
    return {};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The reply code of a reply's last line, or -1 when its first three
// characters are not a number.
int replyCode(const QByteArray &line)
{
    // The size test comes first because the digits are read by index. "250 OK" gives 2 * 100 + 5 *
    // 10 + 0 = 250; the -1 matches no accepted code, so such a reply ends in failure unless the
    // message was already taken.
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]))
        return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// These helpers leave the fields a kind does not use empty or 0, so that actions compare equal by
// their meaning. send() adds no line end; the caller supplies CR LF.
SmtpAction send(const QByteArray &bytes) { return {SmtpAction::Send, bytes, {}, 0}; }
SmtpAction status(const QString &text) { return {SmtpAction::Status, {}, text, 0}; }
SmtpAction progress(int value) { return {SmtpAction::Progress, {}, {}, value}; }
SmtpAction plain(SmtpAction::Kind kind) { return {kind, {}, {}, 0}; }

} // namespace

std::chrono::milliseconds smtpTimeLimit(SmtpWait wait)
{
    using namespace std::chrono_literals;
    switch (wait) {
    case SmtpWait::Greeting:
    case SmtpWait::Helo:
    case SmtpWait::MailFrom:
    case SmtpWait::RcptTo:
    case SmtpWait::Ehlo:
    case SmtpWait::StartTls:
    // RFC 5321 gives no limit for these; they are commands like MAIL.
    case SmtpWait::Handshake:
    case SmtpWait::Auth:
        return 5min;
    case SmtpWait::Data:
        return 2min;
    case SmtpWait::DataBlock:
        return 3min;
    case SmtpWait::MessageEnd:
        return 10min;
    case SmtpWait::Quit:
        return 5s;
    case SmtpWait::Nothing:
        break;
    }
    return 0ms;
}

std::chrono::milliseconds smtpTimerLength(SmtpWait wait)
{
    const std::chrono::milliseconds limit = smtpTimeLimit(wait);
    // The hook is given the real limit and returns the length to use in its place.
    return timerHook() ? timerHook()(limit) : limit;
}

quint64 randomMessageIdPart() { return QRandomGenerator::system()->generate64(); }

// heloName_ copies the member, not the parameter, which has been moved from by then. This relies
// on localHost_ being declared before heloName_.
SmtpDialogue::SmtpDialogue(QString localHost, std::function<QDateTime()> clock, std::function<quint64()> unique)
    : localHost_(std::move(localHost)), heloName_(localHost_), clock_(std::move(clock)), unique_(std::move(unique))
{
}

void SmtpDialogue::start(const MailMessage &message)
{
    message_ = message;
    buffer_.clear();
    reply_.clear();
    messageSent_ = false;
    accepted_ = false;
    quitSent_ = false;
    closed_ = false;
    wait_ = SmtpWait::Greeting;
    // Without this, a plain send after an account send would still be routed through actAccount().
    account_.reset();
    phase_ = Phase::Greeting;
    encrypted_ = false;
    progress_ = 0;
}

void SmtpDialogue::startAccount(const MailMessage &message, const SmtpAccountSession &account)
{
    start(message);
    // Must follow start(), which clears the account and sets progress_ to 0.
    account_ = account;
    progress_ = 1;
    // With TLS from the first byte the greeting comes only once the
    // handshake is done.
    if (account.security == SmtpSecurity::Tls)
        wait_ = SmtpWait::Handshake;
}

QList<SmtpAction> SmtpDialogue::encrypted()
{
    if (closed_ || !account_)
        return {};
    encrypted_ = true;
    // STARTTLS arrives here at 2, TLS from the first byte at 1; both leave at 3, and max() keeps
    // the bar from moving back.
    progress_ = std::max(progress_, 3);
    QList<SmtpAction> out;
    if (phase_ == Phase::Handshake) {
        // What the server said before the handshake is forgotten (RFC
        // 3207 4.2): the capabilities are asked for again.
        phase_ = Phase::Ehlo;
        wait_ = SmtpWait::Ehlo;
        out << send("EHLO " + heloName_.toLatin1() + "\r\n");
    } else {
        wait_ = SmtpWait::Greeting;
    }
    out << progress(progress_);
    return out;
}

// Has to run before the greeting is fed, since the answer to the greeting already carries this
// name. Until then the bare host name stands in.
void SmtpDialogue::connected(const QHostAddress &local) { heloName_ = smtpHeloName(localHost_, local); }

QList<SmtpAction> SmtpDialogue::timedOut(SmtpWait wait)
{
    if (closed_)
        return {};
    // Here only the answer to QUIT can be outstanding, so the timeout cannot undo the delivery.
    if (accepted_)
        return succeed();
    // In the middle of the message text a QUIT would be read as part of
    // it, and in the middle of a handshake as a broken TLS record.
    return fail(timeoutText(wait), wait != SmtpWait::DataBlock && wait != SmtpWait::Handshake);
}

QList<SmtpAction> SmtpDialogue::connectionLost()
{
    if (closed_)
        return {};
    if (accepted_)
        return succeed();
    // Closing without actions leaves the report to the caller and makes a late timeout or late
    // bytes do nothing.
    closed_ = true;
    wait_ = SmtpWait::Nothing;
    return {};
}

// Bytes may arrive cut at any point. An unfinished line stays in buffer_, and the finished lines
// of an unfinished reply stay in reply_, until a later call completes them. One call may also
// complete several replies, whose actions are joined in order.
QList<SmtpAction> SmtpDialogue::feed(QByteArrayView bytes)
{
    QList<SmtpAction> out;
    if (closed_)
        return out;
    buffer_.append(bytes);
    qsizetype from = 0;
    while (!closed_) {
        const qsizetype end = buffer_.indexOf('\n', from);
        if (end < 0)
            break;
        // A line ends with CR LF; a server that ends its lines with a bare
        // LF is understood all the same.
        QByteArray line = buffer_.mid(from, end - from);
        if (line.endsWith('\r'))
            line.chop(1);
        from = end + 1;
        reply_ += line + "\r\n";
        // Stops a server that sends continuation lines without end. The check comes before the
        // line is judged, so even a final line cannot bring an oversized reply through.
        if (reply_.size() > LongestReply) {
            out += accepted_ ? succeed() : fail(reply_.left(LongestReply));
            break;
        }
        // "250-SIZE" is a continuation; "250 SIZE" and a bare "250" end the reply. A line without
        // a code ends it too and reaches act() with code -1.
        const bool continuation = line.size() >= 4 && replyCode(line) >= 0 && line[3] == '-';
        if (continuation)
            continue;
        // Empties reply_ before acting, so the next reply starts from nothing.
        const QByteArray reply = std::exchange(reply_, QByteArray());
        out += act(reply, line);
        if (std::exchange(discardRest_, false)) {
            // Moving the position to the end makes the remove() below drop all that is left, so no
            // plain-text bytes are read as replies after the handshake.
            from = buffer_.size();
            break;
        }
    }
    // Handled lines are removed once, after the loop, because from indexes into the unchanged
    // buffer until then.
    buffer_.remove(0, from);
    // The loop checks only complete lines; this catches a flood that never sends a line feed. An
    // ended dialogue is skipped so that it does not end twice.
    if (!closed_ && reply_.size() + buffer_.size() > LongestReply)
        out += accepted_ ? succeed() : fail((reply_ + buffer_).left(LongestReply));
    return out;
}

// Without an account, step_ counts the replies: 220 makes it 1 and sends HELO, then 250s make it 2
// (MAIL), 3 (RCPT) and 4 (DATA), 354 makes it 5 (message text), 250 makes it 6 (QUIT) and 221
// makes it 7. This check of accepted_ comes before the account branch, so both dialogues finish
// the same way.
QList<SmtpAction> SmtpDialogue::act(const QByteArray &reply, const QByteArray &lastLine)
{
    QList<SmtpAction> out;
    const int code = replyCode(lastLine);
    // The message is taken: whatever answers QUIT, the mail is on its way.
    if (accepted_) {
        if (code == 221)
            ++step_;
        return succeed();
    }
    // After QUIT the client may send nothing more (RFC 5321 4.1.1.10): a
    // greeting or a go-ahead then is out of turn, and acting on it would
    // start the dialogue over or send the message a second time.
    if (quitSent_ && (code == 220 || code == 354))
        return fail(reply);
    if (account_)
        return actAccount(reply, code);
    const auto command = [&](const QByteArray &line, SmtpWait answer) {
        out << send(line + "\r\n");
        wait_ = answer;
    };
    switch (code) {
    case 220:
        step_ = 1;
        command("HELO " + heloName_.toLatin1(), SmtpWait::Helo);
        break;
    case 221:
        // Only a message the server has taken is a sent one; a server that
        // says goodbye before that has not delivered anything.
        return fail(reply);
    case 250:
        ++step_;
        // Cleared first, so a 250 that triggers no command, such as one in answer to DATA, leaves
        // no wait running. command() sets it again where something is sent.
        wait_ = SmtpWait::Nothing;
        // A 250 counts as acceptance only after the text has gone out; the earlier ones merely
        // answer commands.
        if (messageSent_)
            accepted_ = true;
        // Step 6 is the 250 to the message in a dialogue that went as it
        // should; a message taken at another step ends with QUIT all the
        // same, as nothing is left to send.
        if (step_ == 6 || accepted_) {
            if (!quitSent_) {
                command("QUIT", SmtpWait::Quit);
                quitSent_ = true;
            }
            break;
        }
        switch (step_) {
        case 2:
            out << status(QStringLiteral("Sending Message..."));
            // RFC 5321 wants the angle brackets; strict servers refuse an
            // address without them.
            command("MAIL FROM:<" + message_.FromAddress.toLatin1() + ">", SmtpWait::MailFrom);
            break;
        case 3:
            command("RCPT TO:<" + message_.ToAddress.toLatin1() + ">", SmtpWait::RcptTo);
            break;
        case 4:
            command("DATA", SmtpWait::Data);
            break;
        default:
            break;
        }
        break;
    case 354:
        ++step_;
        // The clock and the random part are asked here, so the message is dated when its text is
        // sent and not when the dialogue starts.
        out << send(composeMessageText(message_, clock_(), localHost_, unique_()));
        wait_ = SmtpWait::MessageEnd;
        messageSent_ = true;
        break;
    default:
        return fail(reply);
    }
    // The bar runs one ahead of step_: 2 after the greeting, 7 once QUIT is out. succeed() fills
    // in the 8.
    out << progress(step_ + 1);
    return out;
}

// phase_ says which part of the dialogue the reply belongs to, and within Phase::Mail wait_ says
// which command it answers. Unlike the plain dialogue, step_ only counts here and decides nothing;
// the bar follows progress_.
QList<SmtpAction> SmtpDialogue::actAccount(const QByteArray &reply, int code)
{
    QList<SmtpAction> out;
    const auto command = [&](const QByteArray &line, SmtpWait answer) {
        out << send(line + "\r\n");
        wait_ = answer;
    };
    const auto mailFrom = [&] {
        out << status(QStringLiteral("Sending Message..."));
        phase_ = Phase::Mail;
        progress_ = 5;
        command("MAIL FROM:<" + message_.FromAddress.toLatin1() + ">", SmtpWait::MailFrom);
    };
    ++step_;
    switch (phase_) {
    case Phase::Greeting:
        if (code != 220)
            return fail(reply);
        step_ = 1;
        phase_ = Phase::Ehlo;
        // With TLS from the first byte progress_ is already 3, and a plain 2 would move the bar
        // back.
        progress_ = std::max(progress_, 2);
        command("EHLO " + heloName_.toLatin1(), SmtpWait::Ehlo);
        break;
    case Phase::Ehlo:
        if (code != 250)
            return fail(reply);
        // Reached once per EHLO, so twice with STARTTLS; encrypted_ tells the two rounds apart.
        return afterCapabilities(reply);
    case Phase::StartTls:
        if (code != 220)
            return fail(reply);
        // Bytes that came after the 220 were sent in the clear and could
        // have been put there by anyone on the way: they are dropped.
        discardRest_ = true;
        phase_ = Phase::Handshake;
        wait_ = SmtpWait::Handshake;
        out << status(QStringLiteral("Securing the connection...")) << plain(SmtpAction::StartTls);
        return out;
    case Phase::Handshake:
        return fail(reply);
    case Phase::AuthLoginUser:
        // A code from 500 up, such as 535, is a lasting refusal and is reported as a refused
        // sign-in. A temporary one, such as 454, or an unreadable reply takes the ordinary error
        // path.
        if (code != 334)
            return code >= 500 ? failSignIn(reply) : fail(reply);
        phase_ = Phase::AuthLoginPassword;
        // AUTH LOGIN takes the user name and the password as separate base64 lines, each after its
        // own 334. The prompt's text is not looked at; the order alone decides.
        command(account_->user.toUtf8().toBase64(), SmtpWait::Auth);
        break;
    case Phase::AuthLoginPassword:
        if (code == 334) {
            phase_ = Phase::AuthDone;
            command(account_->password.toUtf8().toBase64(), SmtpWait::Auth);
            break;
        }
        // Anything but 334 after the user name is judged as the final answer, so a 535 at this
        // point is reported as a refused sign-in.
        [[fallthrough]];
    case Phase::AuthDone:
        if (code != 235)
            return code >= 500 ? failSignIn(reply) : fail(reply);
        mailFrom();
        break;
    case Phase::Mail:
        // The text goes out only while the answer to DATA is due. A 354 at another moment falls
        // through to the test for 250 and fails.
        if (wait_ == SmtpWait::Data && code == 354) {
            progress_ = 8;
            out << send(composeMessageText(message_, clock_(), localHost_, unique_()));
            wait_ = SmtpWait::MessageEnd;
            messageSent_ = true;
            break;
        }
        if (code != 250)
            return fail(reply);
        switch (wait_) {
        case SmtpWait::MailFrom:
            progress_ = 6;
            command("RCPT TO:<" + message_.ToAddress.toLatin1() + ">", SmtpWait::RcptTo);
            break;
        case SmtpWait::RcptTo:
            progress_ = 7;
            command("DATA", SmtpWait::Data);
            break;
        case SmtpWait::MessageEnd:
            // From here act() ends the dialogue on the next reply, whatever its code, without
            // coming back to this function.
            accepted_ = true;
            quitSent_ = true;
            progress_ = 9;
            command("QUIT", SmtpWait::Quit);
            break;
        default:
            // A 250 where the go-ahead was due (or none was): as without an
            // account, nothing is sent and the person may abort.
            wait_ = SmtpWait::Nothing;
            break;
        }
        break;
    }
    out << progress(progress_);
    return out;
}

// Picks the next command from the EHLO reply in a fixed order: STARTTLS if still needed, MAIL if
// no sign-in is wanted, then AUTH. The order matters, because everything below the first branch
// may rely on the STARTTLS requirement being met.
QList<SmtpAction> SmtpDialogue::afterCapabilities(const QByteArray &reply)
{
    QList<SmtpAction> out;
    const QStringList capabilities = smtpCapabilities(reply);
    if (account_->security == SmtpSecurity::StartTls && !encrypted_) {
        if (!capabilities.contains(QStringLiteral("STARTTLS"))) {
            return fail(QStringLiteral("The server does not offer STARTTLS, so the connection cannot be "
                                       "encrypted. Nothing was sent, and no password."),
                        true);
        }
        phase_ = Phase::StartTls;
        wait_ = SmtpWait::StartTls;
        out << send("STARTTLS\r\n") << progress(progress_);
        return out;
    }
    if (!account_->signIn) {
        out << status(QStringLiteral("Sending Message..."));
        phase_ = Phase::Mail;
        progress_ = 5;
        wait_ = SmtpWait::MailFrom;
        out << send("MAIL FROM:<" + message_.FromAddress.toLatin1() + ">\r\n") << progress(progress_);
        return out;
    }
    // Tested before any mechanism is chosen, so no credentials are built for a connection that may
    // not carry them.
    if (!encrypted_ && !account_->clearSignInAllowed) {
        return fail(QStringLiteral("The connection is not encrypted, and the password would travel in clear. "
                                   "It was not sent."),
                    true);
    }
    const QStringList mechanisms = smtpAuthMechanisms(reply);
    const QByteArray user = account_->user.toUtf8();
    // PLAIN is preferred because it needs one exchange, where LOGIN needs three.
    if (mechanisms.contains(QStringLiteral("PLAIN"))) {
        phase_ = Phase::AuthDone;
        // PLAIN joins an empty first field, the user and the password with zero bytes. They are
        // built by count, since a zero in a string literal would end the text. User "a" with
        // password "b" gives the bytes 00 61 00 62, in base64 "AGEAYg==".
        const QByteArray credentials = QByteArray(1, '\0') + user + QByteArray(1, '\0') + account_->password.toUtf8();
        out << send("AUTH PLAIN " + credentials.toBase64() + "\r\n");
    } else if (mechanisms.contains(QStringLiteral("LOGIN"))) {
        phase_ = Phase::AuthLoginUser;
        out << send("AUTH LOGIN\r\n");
    } else {
        return fail(mechanisms.isEmpty()
                        ? QStringLiteral("The server does not offer sign-in (AUTH) on this connection.")
                        : QStringLiteral("The server offers no sign-in this program knows (it offers %1; "
                                         "this program knows PLAIN and LOGIN).")
                              .arg(mechanisms.join(u' ')),
                    true);
    }
    wait_ = SmtpWait::Auth;
    progress_ = 4;
    out << status(QStringLiteral("Signing in...")) << progress(progress_);
    return out;
}

// Ends the dialogue like fail(), but with SignInRefused in place of ShowText, so the caller can
// tell wrong credentials from other errors. It is reached only with an account, hence progress_
// for the bar.
QList<SmtpAction> SmtpDialogue::failSignIn(const QByteArray &reply)
{
    QByteArray shown = reply.left(LongestShownReply);
    while (shown.endsWith('\n') || shown.endsWith('\r'))
        shown.chop(1);
    closed_ = true;
    wait_ = SmtpWait::Nothing;
    QList<SmtpAction> out;
    if (!quitSent_)
        out << send("QUIT\r\n");
    quitSent_ = true;
    out << plain(SmtpAction::Close) << SmtpAction{SmtpAction::SignInRefused, {}, QString::fromUtf8(shown), 0}
        << status(QStringLiteral("Error while sending message!")) << progress(progress_);
    return out;
}

// The order of the actions is what the user sees: the connection closes, the text and the full bar
// appear, the pause holds them, and then the bar is emptied.
QList<SmtpAction> SmtpDialogue::succeed()
{
    closed_ = true;
    wait_ = SmtpWait::Nothing;
    return {plain(SmtpAction::Close), status(QStringLiteral("Message sent!")), progress(progressMaximum()),
            plain(SmtpAction::Pause), progress(0)};
}

// Starts at 1 because the first line holds the server's greeting, not an extension. From
// "250-host", "250-STARTTLS" and "250 AUTH PLAIN" it returns "STARTTLS" and "AUTH PLAIN".
// trimmed() takes off the CR, and the size test drops the empty piece after the last line feed.
QStringList smtpCapabilities(const QByteArray &ehloReply)
{
    QStringList out;
    const QList<QByteArray> lines = ehloReply.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.size() > 4)
            out << QString::fromLatin1(line.mid(4)).trimmed().toUpper();
    }
    return out;
}

QStringList smtpAuthMechanisms(const QByteArray &ehloReply)
{
    QStringList out;
    for (const QString &capability : smtpCapabilities(ehloReply)) {
        // The fifth character must be a space or "=", which keeps out a longer word that merely
        // starts with AUTH. The size test guards that index.
        if (!capability.startsWith(QStringLiteral("AUTH")) || capability.size() < 5
            || (capability[4] != u' ' && capability[4] != u'='))
            continue;
        for (const QString &m : capability.mid(5).split(u' ', Qt::SkipEmptyParts)) {
            // A server may send both "AUTH LOGIN" and "AUTH=LOGIN"; LOGIN is then listed once, in
            // the place it first appeared.
            if (!out.contains(m))
                out << m;
        }
    }
    return out;
}

// Cuts the reply to the length a message box can show, then drops trailing line ends. It asks for
// a QUIT, which the other overload leaves out if one has already gone.
QList<SmtpAction> SmtpDialogue::fail(const QByteArray &reply)
{
    QByteArray shown = reply.left(LongestShownReply);
    while (shown.endsWith('\n') || shown.endsWith('\r'))
        shown.chop(1);
    return fail(QString::fromUtf8(shown), true);
}

QList<SmtpAction> SmtpDialogue::fail(const QString &shown, bool sendQuit)
{
    closed_ = true;
    wait_ = SmtpWait::Nothing;
    QList<SmtpAction> out;
    // QUIT has to come before Close in the list, as the actions are carried out in order.
    if (sendQuit && !quitSent_)
        out << send("QUIT\r\n");
    // Set even when no QUIT was sent, for the connection is being closed and must not get one
    // later.
    quitSent_ = true;
    out << plain(SmtpAction::Close) << SmtpAction{SmtpAction::ShowText, {}, shown, 0}
        << status(QStringLiteral("Error while sending message!")) << progress(account_ ? progress_ : step_ + 1);
    return out;
}

QString smtpLocalHostName()
{
    const QString name = QHostInfo::localHostName();
    // 253 characters is the longest a DNS name can be in text form. An empty name, or one such as
    // "my_pc" with its underscore, gives "localhost".
    bool plainName = !name.isEmpty() && name.size() <= 253;
    for (QChar c : name) {
        plainName = plainName
                    && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                        || c == u'-' || c == u'.');
    }
    return plainName ? name : QStringLiteral("localhost");
}

QString smtpHeloName(const QString &hostName, const QHostAddress &local)
{
    // "pc.example.org" passes; "pc", ".pc", "pc." and "a..b" do not, because a dot alone does not
    // make a domain name. With no usable local address the host name is returned as it is.
    const bool domain = hostName.contains(u'.') && !hostName.startsWith(u'.') && !hostName.endsWith(u'.')
                        && !hostName.contains(QStringLiteral(".."));
    if (domain || local.isNull())
        return hostName;
    bool v4 = false;
    const quint32 ipv4 = local.toIPv4Address(&v4); // an IPv4 address mapped into IPv6 too
    if (v4)
        return u'[' + QHostAddress(ipv4).toString() + u']';
    QHostAddress ipv6 = local;
    ipv6.setScopeId(QString()); // "%eth0" belongs to this machine, not to the literal
    return QStringLiteral("[IPv6:") + ipv6.toString() + u']';
}

void smtpPause(std::chrono::milliseconds length)
{
    // With a hook set the thread does not sleep at all; the hook alone decides what the wait
    // means.
    if (pauseHook()) {
        pauseHook()(length);
        return;
    }
    QThread::msleep(static_cast<unsigned long>(length.count()));
}

namespace testing {
// The hook lasts for the rest of the process, so a test that sets one has to reset it or later
// tests inherit it.
void setSmtpPause(std::function<void(std::chrono::milliseconds)> pause) { pauseHook() = std::move(pause); }
void setSmtpTimerLengths(std::function<std::chrono::milliseconds(std::chrono::milliseconds)> limit)
{
    timerHook() = std::move(limit);
}
} // namespace testing

} // namespace oskelo
