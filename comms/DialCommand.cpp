#include "comms/DialCommand.h"

#include "core/Cp1252.h"

namespace oskelo {

std::optional<QString> dialNumberFault(QStringView number)
{
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number[i];
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return QStringLiteral("This number cannot be dialled: it holds a line break or another control "
                                  "character, which would end the dial command. Change the number and dial again.");
        if (u == u';' || u == u'"')
            return QStringLiteral("This number cannot be dialled: it holds \"%1\", which would end the dial "
                                  "command. Change the number and dial again.")
                .arg(c);
        if (!isCp1252(c))
            return QStringLiteral("This number cannot be dialled: it holds \"%1\", which cannot be sent to the "
                                  "modem. Change the number and dial again.")
                .arg(number.sliced(i, c.isHighSurrogate() && i + 1 < number.size() ? 2 : 1));
        // A modem reads a command seven bits a character, taking the eighth
        // for parity: the byte of "»" reads as ";", that of "¢" as '"',
        // those of "€" to "Ÿ" (0x80 to 0x9F) and of "ÿ" as control
        // characters (a backspace among them, which edits the command).
        const int low = unicodeToCp1252(u) & 0x7F;
        if (low < 0x20 || low == 0x7F || low == ';' || low == '"')
            return QStringLiteral("This number cannot be dialled: it holds \"%1\", which a modem reads as a "
                                  "control character, \";\" or '\"' that would end the dial command. Change the "
                                  "number and dial again.")
                .arg(c);
    }
    return std::nullopt;
}

QByteArray dialCommand(QStringView number)
{
    QByteArray command("ATDT");
    appendCp1252(number, command);
    command += ";\r";
    return command;
}

bool ModemReplyWatch::feed(QByteArrayView received)
{
    if (seen_ || received.isEmpty())
        return seen_;
    seen_ = (last_ == 'O' && received.front() == 'K') || received.contains(QByteArrayView("OK"));
    last_ = received.back();
    return seen_;
}

} // namespace oskelo
