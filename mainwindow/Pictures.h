#pragma once
// The main window's pictures: the fourteen of the toolbar's image list and
// the two page decorations. Each comes from the desktop's icon theme when it
// has one, else from a small picture drawn here, so a button never shows
// blank.

#include <QIcon>

namespace oskelo {

// Picture `number` (1 to 14) of the toolbar's image list, as the toolbar
// table numbers them: 1 New, 2 Open, 3 Save as, 4 Print, 6 New address,
// 7 Delete, 8 Search, 9 Exit, 10 Send mail, 11 Phone, 14 Help; the others
// are spare. A number outside 1..14 gives the spare picture.
QIcon toolbarPicture(int number);

// The same picture drawn here, without the theme.
QIcon drawnToolbarPicture(int number);

enum class PageDecoration { Notes, Topics };
QIcon pagePicture(PageDecoration which);
QIcon drawnPagePicture(PageDecoration which);

// When the desktop names no icon theme (a bare X server, the offscreen
// platform), looks the icons up in Adwaita, which the program's packages
// bring. A theme the desktop names is left alone.
void useIconThemeFallback();

} // namespace oskelo
