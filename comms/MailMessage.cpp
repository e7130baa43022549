#include "comms/MailMessage.h"

#include "core/TextLines.h"

#include <QLocale>
#include <QStringList>

namespace oskelo {
namespace {

// A line of a message may hold at most 998 characters before its CR LF
// (RFC 5321 4.5.3.1.6); servers refuse longer ones.
constexpr qsizetype LongestLine = 998;
// Quoted-printable lines stay within 76 characters, soft break included.
constexpr qsizetype QuotedLine = 76;

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// The body's lines, whatever ends them: CR LF, a lone LF or a lone CR. A
// body ending with a line break has an empty last line.
QStringList bodyLines(const QString &body)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'\r' || c == u'\n') {
            lines << line;
            line.clear();
            if (c == u'\r' && i + 1 < body.size() && body[i + 1] == u'\n')
                ++i;
        } else {
            line += c;
        }
    }
    lines << line;
    return lines;
}

// True when the lines can go out as typed: printable ASCII and tabs only,
// and no line too long once a leading "." is doubled.
bool plainAsTyped(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.size() + (line.startsWith(u'.') ? 1 : 0) > LongestLine)
            return false;
        for (QChar c : line) {
            if (c != u'\t' && (c.unicode() < 0x20 || c.unicode() > 0x7e))
                return false;
        }
    }
    return true;
}

// `text` as RFC 2047 encoded words of UTF-8 in base64, folded so that no
// header line grows long. Characters are never split between two words.
QByteArray encodedWords(const QString &text)
{
    constexpr qsizetype WordBytes = 45; // 60 characters of base64
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        if (chunk.size() + bytes.size() > WordBytes)
            flush();
        chunk += bytes;
        i += n - 1;
    }
    flush();
    return out;
}

// A header text as it may stand in a header line: as typed when it is
// ASCII and short, else as encoded words.
QByteArray headerText(const QString &text, qsizetype room)
{
    if (isAscii(text) && text.size() <= room)
        return text.toLatin1();
    return encodedWords(text);
}

// The sender's name before its address. One holding a character that has a
// meaning in an address list (a comma, an at sign ...) is quoted, so that a
// receiver does not read "Smith, John" as two addresses.
QByteArray displayName(const QString &name)
{
    if (!isAscii(name) || name.size() > LongestLine / 2)
        return encodedWords(name);
    static const QString specials = QStringLiteral("()<>[]:;@\\,\"");
    bool quote = false;
    for (QChar c : name)
        quote = quote || specials.contains(c);
    if (!quote)
        return name.toLatin1();
    QByteArray out = "\"";
    for (QChar c : name) {
        if (c == u'"' || c == u'\\')
            out += '\\';
        out += char(c.unicode());
    }
    return out + '"';
}

void appendDotStuffed(QByteArray &out, const QByteArray &line)
{
    if (line.startsWith('.'))
        out += '.';
    out += line;
    out += "\r\n";
}

} // namespace

std::optional<QString> mailMessageProblem(const MailMessage &m)
{
    struct Box
    {
        const QString &text;
        const char *what;
        bool address;
    };
    const Box boxes[] = {
        {m.ToAddress, "recipient's address (To)", true},
        {m.FromName, "sender's name", false},
        {m.FromAddress, "sender's address (Email)", true},
        {m.Subject, "subject", false},
    };
    for (const Box &b : boxes) {
        const QString what = QString::fromLatin1(b.what);
        if (holdsLineBreakOrControl(b.text))
            return QStringLiteral("The %1 holds a line break or another control character. "
                                  "Please remove it before sending.")
                .arg(what);
        if (b.address && (b.text.contains(u'<') || b.text.contains(u'>')))
            return QStringLiteral("The %1 holds \"<\" or \">\", which an address cannot hold.").arg(what);
        if (b.address && !isAscii(b.text))
            return QStringLiteral("The %1 holds a character outside ASCII, which a mail server "
                                  "cannot take in an address.")
                .arg(what);
    }
    return std::nullopt;
}

QString mailDate(const QDateTime &when)
{
    const QDateTime local = when.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return QLocale::c().toString(local, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
        + QStringLiteral(" %1%2%3")
              .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
              .arg(magnitude / 60, 2, 10, QChar(u'0'))
              .arg(magnitude % 60, 2, 10, QChar(u'0'));
}

QByteArray quotedPrintable(const QString &body)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QStringList lines = bodyLines(body);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray bytes = lines[n].toUtf8();
        qsizetype column = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            const bool last = i + 1 == bytes.size();
            const bool literal = (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last);
            const qsizetype width = literal ? 1 : 3;
            // Room for the soft break's "=" unless this is the line's end.
            if (column + width > QuotedLine - (last ? 0 : 1)) {
                out += "=\r\n";
                column = 0;
            }
            if (literal) {
                out += char(b);
            } else {
                out += '=';
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            column += width;
        }
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray composeMessageText(const MailMessage &m, const QDateTime &now, const QString &localHost,
                              quint64 unique)
{
    const QDateTime local = now.toLocalTime();
    // The general date form, without the blanks and colons that a
    // Message-ID cannot hold (a parser would read only up to the first
    // blank).
    QString stamp = QLocale::c().toString(local, QStringLiteral("M/d/yyyy h:mm:ss AP"));
    stamp.replace(u' ', u'.').replace(u':', u'.');

    QByteArray out;
    out += "To: " + m.ToAddress.toLatin1() + "\r\n";
    out += "From: " + displayName(m.FromName) + " <" + m.FromAddress.toLatin1() + ">\r\n";
    out += "Date: " + mailDate(local).toLatin1() + "\r\n";
    out += "Message-ID: <" + stamp.toLatin1() + "." + QByteArray::number(unique, 16).rightJustified(16, '0') + "@"
           + localHost.toLatin1() + ">\r\n";
    out += "Subject: " + headerText(m.Subject, LongestLine - 9) + "\r\n";

    const QStringList lines = bodyLines(m.Body);
    QByteArray body;
    if (plainAsTyped(lines)) {
        for (const QString &line : lines)
            appendDotStuffed(body, line.toLatin1());
    } else {
        out += "MIME-Version: 1.0\r\n";
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
        out += "Content-Transfer-Encoding: quoted-printable\r\n";
        for (const QByteArray &line : quotedPrintable(m.Body).split('\n'))
            appendDotStuffed(body, line.endsWith('\r') ? line.chopped(1) : line);
    }
    out += "\r\n";
    out += body;
    out += ".\r\n";
    return out;
}

} // namespace oskelo
