#include "comms/SmtpDialogue.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QThread>

#include <utility>

namespace oskelo {
namespace {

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
    const auto minutes = duration_cast<std::chrono::minutes>(length);
    if (minutes.count() > 0 && minutes == length)
        return minutes.count() == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes.count());
    const auto seconds = duration_cast<std::chrono::seconds>(length).count();
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

QString timeoutText(SmtpWait wait)
{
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
    case SmtpWait::DataEnd:
        return QStringLiteral("The server did not answer the message text within %1.").arg(limit);
    case SmtpWait::Quit:
        return QStringLiteral("The server did not answer QUIT within %1.").arg(limit);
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
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]))
        return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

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
        return 5min;
    case SmtpWait::Data:
        return 2min;
    case SmtpWait::DataBlock:
        return 3min;
    case SmtpWait::DataEnd:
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
    return timerHook() ? timerHook()(limit) : limit;
}

quint64 randomMessageIdPart() { return QRandomGenerator::system()->generate64(); }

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
}

void SmtpDialogue::connected(const QHostAddress &local) { heloName_ = smtpHeloName(localHost_, local); }

QList<SmtpAction> SmtpDialogue::timedOut(SmtpWait wait)
{
    if (closed_)
        return {};
    if (accepted_)
        return succeed();
    // In the middle of the message text a QUIT would be read as part of it.
    return fail(timeoutText(wait), wait != SmtpWait::DataBlock);
}

QList<SmtpAction> SmtpDialogue::connectionLost()
{
    if (closed_)
        return {};
    if (accepted_)
        return succeed();
    closed_ = true;
    wait_ = SmtpWait::Nothing;
    return {};
}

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
        if (reply_.size() > LongestReply) {
            out += accepted_ ? succeed() : fail(reply_.left(LongestReply));
            break;
        }
        const bool continuation = line.size() >= 4 && replyCode(line) >= 0 && line[3] == '-';
        if (continuation)
            continue;
        const QByteArray reply = std::exchange(reply_, QByteArray());
        out += act(reply, line);
    }
    buffer_.remove(0, from);
    if (!closed_ && reply_.size() + buffer_.size() > LongestReply)
        out += accepted_ ? succeed() : fail((reply_ + buffer_).left(LongestReply));
    return out;
}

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
        wait_ = SmtpWait::Nothing;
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
        out << send(composeMessageText(message_, clock_(), localHost_, unique_()));
        wait_ = SmtpWait::DataEnd;
        messageSent_ = true;
        break;
    default:
        return fail(reply);
    }
    out << progress(step_ + 1);
    return out;
}

QList<SmtpAction> SmtpDialogue::succeed()
{
    closed_ = true;
    wait_ = SmtpWait::Nothing;
    return {plain(SmtpAction::Close), status(QStringLiteral("Message sent!")), progress(8), plain(SmtpAction::Pause),
            progress(0)};
}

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
    if (sendQuit && !quitSent_)
        out << send("QUIT\r\n");
    quitSent_ = true;
    out << plain(SmtpAction::Close) << SmtpAction{SmtpAction::ShowText, {}, shown, 0}
        << status(QStringLiteral("Error while sending message!")) << progress(step_ + 1);
    return out;
}

QString smtpLocalHostName()
{
    const QString name = QHostInfo::localHostName();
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
    if (pauseHook()) {
        pauseHook()(length);
        return;
    }
    QThread::msleep(static_cast<unsigned long>(length.count()));
}

namespace testing {
void setSmtpPause(std::function<void(std::chrono::milliseconds)> pause) { pauseHook() = std::move(pause); }
void setSmtpTimerLengths(std::function<std::chrono::milliseconds(std::chrono::milliseconds)> limit)
{
    timerHook() = std::move(limit);
}
} // namespace testing

} // namespace oskelo
