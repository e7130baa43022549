/*
 * Builds a tab strip with empty pages and, separately, the layout that puts it over a button row.
 */
#include "widgets/TabbedDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace oskelo {

QTabWidget *makeTabStrip(QWidget *window, const QStringList &captions)
{
    auto *tabs = new QTabWidget(window);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    for (const QString &caption : captions)
        tabs->addTab(new QWidget, caption);
    return tabs;
}

void layOutTabsOverButtons(QWidget *window, QTabWidget *tabs, std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes the buttons to the right.
    row->addStretch();
    for (QPushButton *b : buttons)
        row->addWidget(b);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);
    // Stretch 1 gives the tabs the extra height.
    outer->addWidget(tabs, 1);
    outer->addLayout(row);
}

} // namespace oskelo
