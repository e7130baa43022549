#pragma once
// What the dialer says to the modem and listens for, as bytes: the Hayes
// tone-dial command that leaves the modem in command mode, the hang-up
// command, and the watch for the modem's "OK".

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace oskelo {

// Why `number` cannot go into a dial command, as the message to show, or
// nothing when it can. The number may come from someone else's address file:
// a line break or other control character, a ";" or a '"' would end the dial
// command and let the rest be read as further modem commands, and a
// character outside Windows-1252 has no byte to send. A modem reads the
// command seven bits a character, so a character whose byte reads as one of
// those there ("»" as ";", "€" as a control character) is refused too.
std::optional<QString> dialNumberFault(QStringView number);

// "ATDT" + number + ";" + CR, in Windows-1252. The ";" keeps the modem in
// command mode after dialling, so that it answers "OK" and the call can go
// on on the handset. Only for a number without a fault.
QByteArray dialCommand(QStringView number);

// Puts the modem on-hook.
inline constexpr QByteArrayView HangUpCommand = "ATH\r";

// Looks for "OK" (exact case) anywhere in everything the modem has sent,
// the echo of the command included, also when the two letters arrive in two
// reads. Keeps one byte of what it was fed, not all of it.
class ModemReplyWatch
{
public:
    // Adds what was just received; true once "OK" has been seen.
    bool feed(QByteArrayView received);
    bool seenOk() const { return seen_; }

private:
    bool seen_ = false;
    char last_ = 0;
};

} // namespace oskelo
