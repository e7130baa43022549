#pragma once
// Looking at the program's windows the way a person sees them on screen.

#include <QApplication>
#include <QList>
#include <QStringView>
#include <QWidget>

namespace oskelo::testing {

// The top-level windows named `name` that are on screen now: a window
// closed or only hidden does not count.
inline QList<QWidget *> shownWindows(QStringView name)
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            out << w;
    return out;
}

} // namespace oskelo::testing
