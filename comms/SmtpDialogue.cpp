#include "comms/SmtpDialogue.h"

#include <QHostInfo>
#include <QThread>

#include <utility>

namespace oskelo {
namespace {

std::function<void(std::chrono::milliseconds)> &pauseHook()
{
    static std::function<void(std::chrono::milliseconds)> hook;
    return hook;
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

SmtpDialogue::SmtpDialogue(QString localHost, std::function<QDateTime()> clock)
    : localHost_(std::move(localHost)), clock_(std::move(clock))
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
            out += fail(reply_.left(LongestReply));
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
        out += fail((reply_ + buffer_).left(LongestReply));
    return out;
}

QList<SmtpAction> SmtpDialogue::act(const QByteArray &reply, const QByteArray &lastLine)
{
    QList<SmtpAction> out;
    const int code = replyCode(lastLine);
    // After QUIT the client may send nothing more (RFC 5321 4.1.1.10): a
    // greeting or a go-ahead then is out of turn, and acting on it would
    // start the dialogue over or send the message a second time.
    if (quitSent_ && (code == 220 || code == 354))
        return fail(reply);
    switch (code) {
    case 220:
        step_ = 1;
        out << send("HELO " + localHost_.toLatin1() + "\r\n");
        break;
    case 221:
        // Only a message the server has taken is a sent one; a server that
        // says goodbye before that has not delivered anything.
        if (!accepted_)
            return fail(reply);
        ++step_;
        closed_ = true;
        out << plain(SmtpAction::Close) << status(QStringLiteral("Message sent!")) << progress(8)
            << plain(SmtpAction::Pause) << progress(0);
        return out;
    case 250:
        ++step_;
        if (messageSent_)
            accepted_ = true;
        switch (step_) {
        case 2:
            out << status(QStringLiteral("Sending Message..."));
            // RFC 5321 wants the angle brackets; strict servers refuse an
            // address without them.
            out << send("MAIL FROM:<" + message_.FromAddress.toLatin1() + ">\r\n");
            break;
        case 3:
            out << send("RCPT TO:<" + message_.ToAddress.toLatin1() + ">\r\n");
            break;
        case 4:
            out << send("DATA\r\n");
            break;
        case 6:
            out << send("QUIT\r\n");
            quitSent_ = true;
            break;
        default:
            break;
        }
        break;
    case 354:
        ++step_;
        out << send(composeMessageText(message_, clock_(), localHost_));
        messageSent_ = true;
        break;
    default:
        return fail(reply);
    }
    out << progress(step_ + 1);
    return out;
}

QList<SmtpAction> SmtpDialogue::fail(const QByteArray &reply)
{
    closed_ = true;
    QByteArray shown = reply.left(LongestShownReply);
    while (shown.endsWith('\n') || shown.endsWith('\r'))
        shown.chop(1);
    QList<SmtpAction> out;
    if (!std::exchange(quitSent_, true))
        out << send("QUIT\r\n");
    out << plain(SmtpAction::Close) << SmtpAction{SmtpAction::ShowText, {}, QString::fromUtf8(shown), 0}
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
} // namespace testing

} // namespace oskelo
