#pragma once
// The finger client's plain logic: splitting a query into user and host,
// the line-end conversion of the answer, and turning the answer's bytes
// into text. No sockets, no windows.

#include <QByteArray>
#include <QString>

#include <functional>

namespace oskelo {

struct FingerTarget
{
    QString user; // sent to the server; empty asks for the host's list of users
    QString host;
};

// Splits at the first "@": the user is what stands before it (nothing when
// there is no "@"), the host what stands after it, or the whole query when
// there is no "@". "a@b@c" gives user "a" and host "b@c".
FingerTarget splitFingerQuery(const QString &query);

// True when `query` holds a line break or another control character: sent
// to a server it would end the request line early and add lines of its own.
bool fingerQueryHasControl(const QString &query);

// `text` with a carriage return put before every line feed that has none
// in front of it, as lfToCrlf (TextLines.h) does for every stored text.
QString set_lf_to_crlf(const QString &text, const std::function<void()> &yield = {},
                       qsizetype yieldEvery = 256 * 1024);

// The answer's text, decoded once from all its bytes: UTF-8 when the bytes
// are valid UTF-8, else Windows-1252 (the code page of the answers' older
// servers), so no byte is ever lost; a UTF-8 byte-order mark at the start
// says how the rest is written and is not shown.
QString decodeFingerAnswer(const QByteArray &bytes);

// Whether `c` is a bidirectional control: U+061C, U+200E, U+200F, U+202A to
// U+202E or U+2066 to U+2069. Each reorders the text around it when shown.
bool isBidiControl(QChar c);

// The answer as the window shows it: every bidirectional control becomes
// U+001A, which is shown as every other control character is (the font's
// box for a character it has no picture of) and reorders nothing, so that an
// answer cannot make "evil.exe" read "exe.live". Everything else stays.
QString showableFingerAnswer(const QString &answer);

// How much of an answer the window reads at most. Far beyond any real
// answer; a server that never stops sending is cut here.
inline constexpr qsizetype FingerAnswerLimit = 16 * 1024 * 1024;

} // namespace oskelo
