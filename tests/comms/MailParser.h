#pragma once
// Reads a mail as a receiving program does: Python's own email parser
// (Debian's /usr/bin/python3), which reports what it could not understand.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace oskelo::testing {

// The message as the server stores it: the closing "." line taken off and
// a doubled leading dot undone.
inline QByteArray asReceived(const QByteArray &wire)
{
    QByteArray text = wire;
    if (text.endsWith("\r\n.\r\n"))
        text.chop(3);
    QByteArray out;
    for (const QByteArray &line : text.split('\n')) {
        out += line.startsWith("..") ? line.mid(1) : line;
        out += '\n';
    }
    out.chop(1);
    return out;
}

// The headers To, From, Subject, Message-ID and Date as the parser reads
// them (each with "<name>.defects" listing what it found wrong), the
// sender's "From.name" and "From.address", "DateUTC"
// (the moment the Date names, in UTC), "defects" of the whole message and
// "body", the decoded text with LF line breaks.
inline QJsonObject parseMail(const QByteArray &message)
{
    static const char script[] = R"(
import sys, json, email
from email import policy
from datetime import timezone
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
out = {"defects": [type(d).__name__ for d in m.defects]}
for k in ["To", "From", "Subject", "Message-ID", "Date", "Content-Type"]:
    h = m[k]
    out[k] = None if h is None else str(h)
    out[k + ".defects"] = [type(d).__name__ for d in getattr(h, "defects", ())]
f = m["From"]
out["From.name"] = f.addresses[0].display_name if f is not None and f.addresses else None
out["From.address"] = f.addresses[0].addr_spec if f is not None and f.addresses else None
d = m["Date"]
out["DateUTC"] = None
if d is not None and d.datetime is not None and d.datetime.tzinfo is not None:
    out["DateUTC"] = d.datetime.astimezone(timezone.utc).strftime("%Y-%m-%d %H:%M:%S")
out["body"] = m.get_content().replace("\r\n", "\n")
print(json.dumps(out))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    python.waitForStarted();
    python.write(message);
    python.closeWriteChannel();
    python.waitForFinished(20000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace oskelo::testing
