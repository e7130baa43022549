/*
 * Finds each picture in two steps: theme names are tried first, and when none gives an icon, a
 * sign on a coloured tile is painted instead. pictureSource holds both the names and the tile for
 * a toolbar number, so the themed and the drawn version start from the same entry; the page
 * decorations carry theirs inline. useIconThemeFallback can change the theme the lookups go
 * through, so it has to run before a picture is asked for to affect it.
 */
#include "mainwindow/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace oskelo {
namespace {

struct PictureSource
{
    std::array<const char *, 3> themeNames; // unused entries are nullptr
    QChar glyph;  // drawn picture: a sign on a coloured tile
    QRgb colour;
};

// Numbers without a case, such as 5 or 12, get no theme names and so end up as the grey dot.
PictureSource pictureSource(int number)
{
    switch (number) {
    case 1:
        return {{"document-new"}, u'N', 0xff3465a4};
    case 2:
        return {{"document-open", "folder-open"}, u'O', 0xffc4a000};
    case 3:
        return {{"document-save-as", "document-save"}, u'S', 0xff4e9a06};
    case 4:
        return {{"document-print", "printer"}, u'P', 0xff555753};
    case 6:
        return {{"contact-new", "list-add"}, u'+', 0xff4e9a06};
    case 7:
        return {{"edit-delete", "list-remove"}, QChar(0x00D7), 0xffcc0000};
    case 8:
        return {{"edit-find", "system-search"}, u'?', 0xff3465a4};
    case 9:
        return {{"application-exit", "system-log-out"}, u'X', 0xffa40000};
    case 10:
        return {{"mail-send", "mail-message-new"}, u'@', 0xff75507b};
    case 11:
        return {{"call-start", "phone"}, u'T', 0xff4e9a06};
    case 14:
        return {{"help-browser", "help-contents", "help-about"}, u'H', 0xff3465a4};
    default:
        return {{}, QChar(0x2022), 0xff888a85};
    }
}

QIcon fromTheme(const std::array<const char *, 3> &names)
{
    // Current themes ship many actions only as symbolic icons.
    for (const char *name : names) {
        if (!name)
            continue;
        const QString plain = QString::fromLatin1(name);
        // Each name is tried plain and then symbolic before the next one, so a symbolic icon of
        // the first name wins over a plain one of the second.
        for (const QString &candidate : {plain, plain + QStringLiteral("-symbolic")}) {
            QIcon icon = QIcon::fromTheme(candidate);
            if (!icon.isNull())
                return icon;
        }
    }
    return {};
}

QPixmap drawTile(QChar glyph, QColor colour, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are undefined until filled; the corners outside the tile stay clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // At 32 pixels the inset is 2, the tile 28 wide with a corner radius of 6.4, and the font size
    // 19 (19.84 cut down).
    const qreal inset = size / 16.0;
    p.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size / 5.0, size / 5.0);
    QFont font;
    font.setBold(true);
    font.setPixelSize(int(size * 0.62));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString(glyph));
    return pixmap;
}

QIcon drawnIcon(QChar glyph, QColor colour)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48})
        icon.addPixmap(drawTile(glyph, colour, size));
    return icon;
}

} // namespace

QIcon drawnToolbarPicture(int number)
{
    const PictureSource source = pictureSource(number);
    return drawnIcon(source.glyph, QColor::fromRgba(source.colour));
}

QIcon toolbarPicture(int number)
{
    const QIcon themed = fromTheme(pictureSource(number).themeNames);
    return themed.isNull() ? drawnToolbarPicture(number) : themed;
}

QIcon drawnPagePicture(PageDecoration which)
{
    return which == PageDecoration::Notes ? drawnIcon(u'N', QColor(0xc4, 0xa0, 0x00))
                                          : drawnIcon(u'i', QColor(0x34, 0x65, 0xa4));
}

QIcon pagePicture(PageDecoration which)
{
    const QIcon themed = which == PageDecoration::Notes ? fromTheme({"accessories-text-editor", "text-x-generic"})
                                                        : fromTheme({"dialog-information", "help-about"});
    return themed.isNull() ? drawnPagePicture(which) : themed;
}

void useIconThemeFallback()
{
    const QString theme = QIcon::themeName();
    // hicolor is the base theme that others fall back on, so its name alone counts as no theme
    // chosen.
    if (!theme.isEmpty() && theme != u"hicolor")
        return;
    for (const QString &dir : QIcon::themeSearchPaths()) {
        // The index file marks an installed theme; if no search path has it, the theme name stays
        // as it is.
        if (QFileInfo::exists(QDir(dir).filePath(QStringLiteral("Adwaita/index.theme")))) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
            return;
        }
    }
}

} // namespace oskelo
