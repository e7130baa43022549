#pragma once
// The message the mail composer sends: the five texts copied from its boxes
// when a send starts, the check that they cannot write SMTP commands or
// headers of their own, and the message text as it goes over the wire.
// Plain functions, no sockets, no windows.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace oskelo {

struct MailMessage
{
    QString FromName;
    QString ToAddress;
    QString FromAddress;
    QString Subject;
    QString Body; // line breaks CR LF, LF or CR; all go out as CR LF
};

// The sender "Prank" and "Send anonymously" put in: an address on a domain
// reserved for examples, so that it names nobody real.
inline const QString PrankName = QStringLiteral("***************");
inline const QString PrankAddress = QStringLiteral("no-reply@example.invalid");

// Why `message` cannot be sent as it stands, as a message box says it, or
// nothing when it can. An address, the name or the subject holding a line
// break or another control character would let the text write its own SMTP
// commands or mail headers; an address holding an angle bracket would end
// the envelope's bracketed address early and add parameters of its own; an
// address outside ASCII needs a server extension the dialogue does not ask
// for.
std::optional<QString> mailMessageProblem(const MailMessage &message);

// The Date header's value for local time `when`: "Thu, 04 Jul 1997 14:05:00
// +0200", English names whatever the desktop's language, and the zone the
// local time has at `when` so that a receiver reads the right moment.
QString mailDate(const QDateTime &when);

// The message text that answers the server's 354, ended by the line "."
// that closes it. The Message-ID is the local time to the second, `unique`
// in 16 hex digits and, after the "@", `localHost`: the random part keeps
// apart two messages sent in the same second from one machine, or from two
// machines of the same name, which a receiver that drops repeated IDs would
// otherwise take for one. The
// headers come in one block (To, From, Date, Message-ID, Subject), then one
// empty line and the body with CR LF line breaks, then the body's last line
// break and ".". A body line that begins with "." gets one more in front, so
// the message cannot end early. A body of printable ASCII (and tabs) whose
// lines are at most 998 characters goes out as typed; any other goes out as
// UTF-8 in quoted-printable with the MIME headers that say so. A name or
// subject outside ASCII is written as an RFC 2047 encoded word. The caller
// has checked the message with mailMessageProblem.
QByteArray composeMessageText(const MailMessage &message, const QDateTime &now, const QString &localHost,
                              quint64 unique);

// The body as quoted-printable (RFC 2045) of its UTF-8 bytes: lines ended
// by CR LF, none longer than 76 characters, blanks at a line's end encoded.
QByteArray quotedPrintable(const QString &body);

} // namespace oskelo
