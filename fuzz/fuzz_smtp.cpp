// The SMTP reply handler, fed a stream of server replies: the stream fed at
// once and the same stream cut into pieces at any points give the same
// actions (what is sent, closed, shown) and the same end state; everything
// sent ends with CR LF and holds no other CR or LF; the message text ends
// with the one line "." and nowhere before; after QUIT nothing more is
// sent; and "Message sent!" comes only for a message the server took,
// whether the dialogue ends on a reply, a time limit or a hang-up.
#include "comms/MailMessage.h"
#include "comms/SmtpDialogue.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using namespace oskelo;

namespace {

const QDateTime Now = QDateTime(QDate(1997, 7, 4), QTime(14, 5, 9));

bool onlyCrLf(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return false;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    }
    return true;
}

void checkSends(const QList<SmtpAction> &actions)
{
    bool quit = false;
    for (const SmtpAction &a : actions) {
        if (a.kind != SmtpAction::Send)
            continue;
        fuzz::require(!quit, "nothing is sent after QUIT");
        fuzz::require(a.bytes.endsWith("\r\n") && onlyCrLf(a.bytes), "what is sent holds no bare CR or LF");
        if (a.bytes.contains("\r\n.\r\n") || a.bytes.startsWith(".\r\n")) {
            fuzz::require(a.bytes.endsWith("\r\n.\r\n") && a.bytes.indexOf("\r\n.\r\n") == a.bytes.size() - 5,
                          "the message text ends at its last line only");
        }
        quit = a.bytes == "QUIT\r\n";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::vector<std::uint8_t> pieces(data, data + 3);
    QByteArrayView rest(reinterpret_cast<const char *>(data) + 3, qsizetype(size - 3));

    // The five boxes, NUL between them, then the replies.
    QString boxes[5];
    for (QString &box : boxes) {
        const qsizetype nul = rest.indexOf('\0');
        if (nul < 0)
            break;
        box = QString::fromUtf8(rest.first(nul));
        rest = rest.sliced(nul + 1);
    }
    MailMessage message{boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]};
    // The composer sends nothing for a message it refuses; such a stream is
    // still a stream of replies, fed with a message it takes.
    if (mailMessageProblem(message))
        message = MailMessage{QStringLiteral("Ann"), QStringLiteral("bob@example.org"), QStringLiteral("ann@example.org"),
                              QStringLiteral("Hi"), QStringLiteral("Hello\r\n.\r\n")};
    const QByteArray replies = rest.toByteArray();

    // One Message-ID for both, so that the two message texts compare.
    const auto unique = [] { return quint64(1); };
    SmtpDialogue whole(QStringLiteral("desk"), [] { return Now; }, unique);
    whole.start(message);
    QList<SmtpAction> a = whole.feed(replies);

    SmtpDialogue split(QStringLiteral("desk"), [] { return Now; }, unique);
    split.start(message);
    QList<SmtpAction> b;
    std::size_t next = 0;
    for (qsizetype at = 0; at < replies.size();) {
        const qsizetype n = std::min<qsizetype>(replies.size() - at, 1 + pieces[next++ % pieces.size()] % 32);
        b += split.feed(QByteArrayView(replies).sliced(at, n));
        at += n;
    }
    fuzz::require(a == b, "the same actions whole or in pieces");
    fuzz::require(whole.SmtpStep() == split.SmtpStep(), "the same step whole or in pieces");
    fuzz::require(whole.messageAccepted() == split.messageAccepted(), "the same outcome whole or in pieces");
    fuzz::require(whole.waitingFor() == split.waitingFor(), "the same wait whole or in pieces");

    // Whatever comes after, both are in the same state.
    const QByteArray later = "220 again\r\n250 OK\r\n354 go\r\n";
    a += whole.feed(later);
    b += split.feed(later);
    fuzz::require(a == b, "the same state after the stream");
    // The server falls silent or hangs up: a taken message is a sent one.
    const bool accepted = whole.messageAccepted();
    a += whole.timedOut(whole.waitingFor());
    a += whole.connectionLost();
    checkSends(a);
    for (const SmtpAction &x : a) {
        if (x.kind == SmtpAction::ShowText)
            fuzz::require(x.text.size() <= SmtpDialogue::LongestShownReply, "a shown reply is cut to fit");
        if (x.kind == SmtpAction::Status && x.text == u"Message sent!")
            fuzz::require(accepted, "only a message the server took is reported sent");
    }
    return 0;
}
