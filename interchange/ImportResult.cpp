/*
 * Packs field texts into contact records and prepares the quoted text and line numbers of the
 * readers' error messages, in three functions that share no state.
 */
#include "interchange/ImportResult.h"

#include "core/TextLines.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace oskelo {

ContactRecord recordFromFields(std::span<const QString, FieldCount> fields)
{
    // One separator follows each field, so the count starts at FieldCount, and a total still equal
    // to it means that all fields are empty.
    qsizetype total = FieldCount;
    for (const QString &f : fields)
        total += f.size();
    if (total == FieldCount)
        return ContactRecord();
    QString packed;
    packed.reserve(total);
    std::array<std::uint32_t, FieldCount> separators{};
    for (std::size_t i = 0; i < std::size_t(FieldCount); ++i) {
        packed.append(fields[i]);
        // Taken before the separator is appended, so it is the separator's own index: fields "Ann"
        // and "" give 3 and 4.
        separators[i] = std::uint32_t(packed.size());
        packed.append(QChar(ContactRecord::Separator));
    }
    return ContactRecord::fromPacked(std::move(packed), separators);
}

QString shownInMessage(QStringView text)
{
    constexpr qsizetype Longest = 60;
    QString out = text.first(std::min(text.size(), Longest)).toString();
    for (QChar &c : out) {
        if (isLineBreakOrControl(c))
            c = QChar::ReplacementCharacter;
    }
    // A pair cut in half is not left as a lone surrogate.
    if (text.size() > Longest && out.back().isHighSurrogate())
        out.chop(1);
    if (text.size() > Longest)
        out += QStringLiteral("...");
    return out;
}

qsizetype lineOfOffset(QByteArrayView bytes, qsizetype offset)
{
    qsizetype line = 1;
    const qsizetype end = std::min(offset, bytes.size());
    for (qsizetype i = 0; i < end; ++i) {
        // CR LF counts once, at its LF; an offset between the two is still on the line they end.
        if (bytes[i] == '\n')
            ++line;
        else if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            ++line;
    }
    return line;
}

} // namespace oskelo
