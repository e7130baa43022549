#pragma once
// The face the setup dialog and the record editor share: a tab strip
// (objectName "SSTab1") filling the upper part, and under it, at the right,
// a row of buttons.

#include <QStringList>

#include <initializer_list>

class QPushButton;
class QTabWidget;
class QWidget;

namespace oskelo {

// The tab strip of `window`, with one empty page for each caption, in order.
QTabWidget *makeTabStrip(QWidget *window, const QStringList &captions);

// Lays out `window`: `tabs` over the row of `buttons`, left to right.
void layOutTabsOverButtons(QWidget *window, QTabWidget *tabs, std::initializer_list<QPushButton *> buttons);

} // namespace oskelo
