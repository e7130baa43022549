/*
 * Turns contacts and font choices into the text that leaves the program: a printed address block,
 * rows for an exported sheet, and values for the settings file. The contact functions only read
 * the records they are given and return new text. writeFontKeys formats the size through
 * fontSizeText but does not call unstorableFontName, so checking the name first is up to its
 * caller.
 */
#include "mainwindow/PageOutput.h"

#include "core/Cp1252.h"
#include "core/IniFile.h"
#include "core/Settings.h"

#include <cmath>

namespace oskelo {

QString printedRecordText(const ContactRecord &r)
{
    const QString crlf = QStringLiteral("\r\n");
    return r.Name() + crlf + crlf + r.Address() + crlf + r.City() + QStringLiteral(", ") + r.State()
           + QStringLiteral("  ") + r.Zip() + crlf + r.Country() + crlf + crlf + r.Phone() + crlf + crlf + r.Email()
           + crlf;
}

SpreadsheetGrid exportGrid(std::span<const ContactRecord> contacts)
{
    static constexpr Field columns[13] = {Field::Name,      Field::Phone,      Field::Email,       Field::Address,
                                          Field::City,      Field::State,      Field::Zip,         Field::Country,
                                          Field::BirthDate, Field::BirthPlace, Field::PicturePath, Field::SoundPath,
                                          Field::LastModified};
    SpreadsheetGrid grid;
    grid.reserve(qsizetype(contacts.size()) + 1);
    grid << QStringList();
    for (const ContactRecord &r : contacts) {
        QStringList row;
        row.reserve(13);
        for (Field f : columns)
            row << r.get(f);
        grid << row;
    }
    return grid;
}

QString fontSizeText(double points)
{
    // QString::number ignores the locale; two decimals hold every size a
    // font dialog offers (9.75), and trailing zeros go.
    QString text = QString::number(std::round(points * 100) / 100, 'f', 2);
    // Stops at the point, so zeros of the whole part stay: 10 becomes "10.00", then "10.", and the
    // next step leaves "10"; 9.5 becomes "9.50", then "9.5".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

std::optional<QString> unstorableFontName(const QString &name)
{
    // A character beyond the 16-bit range takes two QChars, so both are cut out for the message.
    // Passing both texts to one arg call keeps a "%2" inside the font name from being replaced.
    if (const qsizetype bad = firstNonCp1252(name); bad >= 0)
        return QStringLiteral("The font name \"%1\" holds the character \"%2\", which the settings file cannot store.")
            .arg(name, name.mid(bad, name[bad].isHighSurrogate() ? 2 : 1));
    if (name.contains(u'\n') || name.contains(u'\r'))
        return QStringLiteral("The font name holds a line break, which the settings file cannot store.");
    // Blanks at either end do not count towards the limit.
    if (name.trimmed().size() > IniValueLimit)
        return QStringLiteral("The font name is longer than the %1 characters a setting holds.").arg(IniValueLimit);
    return std::nullopt;
}

bool writeFontKeys(const FontKeys &keys)
{
    // The four keys with one replacement of the settings file.
    const auto truth = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    const IniAssignment batch[] = {
        {WindowSection, QStringLiteral("Fontname"), keys.name},
        {WindowSection, QStringLiteral("FontSize"), fontSizeText(keys.points)},
        {WindowSection, QStringLiteral("FontBold"), truth(keys.bold)},
        {WindowSection, QStringLiteral("FontItalic"), truth(keys.italic)},
    };
    return WriteIniValues(batch);
}

} // namespace oskelo
