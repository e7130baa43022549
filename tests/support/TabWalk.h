#pragma once
// Walks a window's tab order as a person without a mouse does, and names
// the controls the walk never reaches: on every page of each tab strip in
// turn, Tab is pressed through the focus chain until it comes round again.
// A control is anything that takes input (buttons, boxes, lists, the tab
// rows, a clickable picture); the toolbar (whose commands are all in the
// menus or on keys), the menu bar (Alt and F10), scroll bars and list
// headers are left out.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace oskelo::testing {

// The control a focused widget stands for: a combo box for its line edit.
inline QWidget *controlOf(QWidget *w)
{
    while (w && w->parentWidget()
           && (w->parentWidget()->focusProxy() == w || w->focusProxy() == w->parentWidget()))
        w = w->parentWidget();
    return w;
}

inline QString controlName(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(b->text());
    return name;
}

// The controls of `window` a person can use now: shown, enabled, and of a
// kind that takes input, or marked with the property "control" (a picture
// that plays a sound on a click).
inline QList<QWidget *> usableControls(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled() || w->window() != window)
            continue;
        bool inToolbarOrMenus = false;
        for (QWidget *p = w; p && p != window; p = p->parentWidget())
            inToolbarOrMenus = inToolbarOrMenus || qobject_cast<QToolBar *>(p) || qobject_cast<QMenuBar *>(p);
        if (inToolbarOrMenus || qobject_cast<QScrollBar *>(w) || qobject_cast<QHeaderView *>(w))
            continue;
        // The tab row's own scroll arrows, and a combo box's inner box.
        if (qobject_cast<QTabBar *>(w->parentWidget()) || controlOf(w) != w)
            continue;
        const bool takesInput = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                                || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                                || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)
                                || qobject_cast<QAbstractItemView *>(w) || qobject_cast<QTabBar *>(w)
                                || w->property("control").toBool();
        if (takesInput)
            out << w;
    }
    return out;
}

// Presses Tab from the control with the focus until the focus comes round
// to where it started (or stays put); what it reached.
inline QSet<QWidget *> tabThrough(QWidget *window, int maxPresses = 200)
{
    QSet<QWidget *> reached;
    // Where the focus stands counts, and the walk ends when it is back.
    QWidget *first = QApplication::focusWidget() ? controlOf(QApplication::focusWidget()) : nullptr;
    if (first)
        reached.insert(first);
    for (int i = 0; i < maxPresses; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == focus)
            break; // stuck: Tab went into the control itself
        now = controlOf(now);
        if (now == first)
            break;
        if (!first)
            first = now;
        reached.insert(now);
    }
    return reached;
}

// Every page of every tab strip in `window` in turn, the controls on it that
// Tab does not reach, as "page: control" lines; empty when every one is.
inline QStringList unreachedControls(QWidget *window)
{
    QStringList missing;
    const auto walk = [&](const QString &where) {
        const QSet<QWidget *> reached = tabThrough(window);
        for (QWidget *w : usableControls(window)) {
            if (!reached.contains(w))
                missing << where + controlName(w);
        }
    };
    const QList<QTabWidget *> strips = window->findChildren<QTabWidget *>();
    if (strips.isEmpty()) {
        walk(QString());
        return missing;
    }
    for (QTabWidget *strip : strips) {
        const int was = strip->currentIndex();
        for (int page = 0; page < strip->count(); ++page) {
            strip->setCurrentIndex(page);
            QApplication::processEvents();
            walk(strip->tabText(page) + QStringLiteral(": "));
        }
        strip->setCurrentIndex(was);
    }
    missing.removeDuplicates();
    return missing;
}

} // namespace oskelo::testing
