// The main window's frame, driven offscreen: menus and toolbar reach their
// commands, the page switch, the resize arithmetic, the status panels, the
// start-up's and shut-down's window steps, and leaving the program.

#include "tests/mainwindow/MainWindowHarness.h"
#include "tests/support/WindowTestSupport.h"

#include "comms/DIALER.h"
#include "comms/frmFinger.h"
#include "comms/frmMail.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "dialogs/DialogCommands.h"
#include "editor/RecordEditor.h"
#include "mainwindow/ContactTableView.h"
#include "mainwindow/Pictures.h"
#include "profile/frmInfo.h"
#include "widgets/WindowPlacement.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// What a command visibly did: the first dialog it showed, else the window it
// opened, else where panel 1 stands.
QString observedEffect(const MainWindowHarness &h)
{
    // The checks run in a fixed order and the first match wins, so a command that both asks
    // something and writes to the status bar is reported by its dialog. Windows are looked at
    // after dialogs and printing, and the panel text comes last, since it has a value whatever the
    // command did.
    const auto &shown = h.fixture.dialogs.shown();
    if (!shown.isEmpty()) {
        const ScriptedDialogs::Shown &s = shown.constFirst();
        switch (s.kind) {
        case ScriptedDialogs::Shown::Message:
            return QStringLiteral("message: ") + s.text;
        case ScriptedDialogs::Shown::Question:
        case ScriptedDialogs::Shown::Choice:
            return QStringLiteral("question: ") + s.text;
        case ScriptedDialogs::Shown::Input:
            return QStringLiteral("input: ") + s.text;
        case ScriptedDialogs::Shown::File:
            // The mode has to be part of the text because the save dialog carries the same caption
            // as the open dialog: "file open: Open file" and "file save: Open file" differ in
            // nothing else.
            return QStringLiteral("file %1: %2")
                .arg(s.request.mode == Dialogs::FileRequest::Save ? QStringLiteral("save") : QStringLiteral("open"),
                     s.text);
        }
    }
    // Printed text is cut at its first carriage return, so a record whose first line is Bob gives
    // "printed: Bob" and the expected values need not spell out the rest of the record.
    if (!h.printer.asked.isEmpty())
        return QStringLiteral("printed: ") + h.printer.asked.constFirst().section(u'\r', 0, 0);
    if (h.styleDialogs.fontsAsked)
        return QStringLiteral("font dialog");
    if (h.styleDialogs.coloursAsked)
        return QStringLiteral("colour dialog");
    if (const QList<QWidget *> fix = shownWindows(u"frmFix"); !fix.isEmpty())
        return QStringLiteral("window: ") + fix.constFirst()->windowTitle();
    // The editor serves both adding and changing, so the caption of its Command1 button is what
    // separates "editor: Add" from "editor: Change".
    if (QWidget *editor = recordEditorWindow())
        return QStringLiteral("editor: ") + editor->findChild<QPushButton *>(QStringLiteral("Command1"))->text();
    if (frmInfo::openWindow())
        return QStringLiteral("profile");
    // The number in Text1 is kept even when it is empty: the Tools item opens the dialer as
    // "dialer: ", while the popup's call item fills it and gives "dialer: 555-2345".
    if (DIALER *dialer = DIALER::openWindow())
        return QStringLiteral("dialer: ") + dialer->findChild<QLineEdit *>(QStringLiteral("Text1"))->text();
    if (setupDialogWindow())
        return QStringLiteral("setup");
    // The mail window is reached by two kinds of command, and the focus is what tells them apart.
    // A null focus widget counts as plain "mail".
    if (frmMail *mail = frmMail::openWindow()) {
        const QWidget *focus = mail->focusWidget();
        return focus && focus->objectName() == u"Text4" ? QStringLiteral("mail, focus in Subject")
                                                        : QStringLiteral("mail");
    }
    if (frmFinger *finger = frmFinger::openWindow())
        return QStringLiteral("finger: ") + finger->findChild<QLineEdit *>(QStringLiteral("tFinger"))->text();
    // This stands after the window checks and before the panel text, because a window that has
    // been left may still return text for panel 1.
    if (h.window->isReleased())
        return QStringLiteral("left");
    return QStringLiteral("panel 1: ") + h.window->panelText(1);
}

// Gives a shown window the outer frame `frame`.
void setFrameGeometry(QWidget *w, const QRect &frame)
{
    // The client rectangle is moved by the difference between the window's inner and outer edges.
    // With a 4 pixel border on the left the first difference is +4, on the right it is -4, so the
    // client shrinks inside the wanted frame. Qt knows the real frame only after the window has
    // been shown; before that both rectangles can be equal and the frame would come out too large.
    const QRect client = w->geometry();
    const QRect outer = w->frameGeometry();
    w->setGeometry(frame.adjusted(client.left() - outer.left(), client.top() - outer.top(),
                                  client.right() - outer.right(), client.bottom() - outer.bottom()));
}

// A submenu appears through the text of its action, which Qt keeps equal to the menu's title, so
// "Sort" and "&Copy" need no special case here as they do in names().
QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// An action that opens a submenu is listed under the submenu's object name, because the name the
// tests know, such as mnuSort, belongs to the QMenu and not to the action Qt made for it.
// Separators give "-" so that the list lines up with captions() item by item.
QStringList names(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (a->menu())
            out << a->menu()->objectName();
        else
            out << a->objectName();
    }
    return out;
}

// The fields are name, phone and email in the order of the list's columns. CurrentRecord counts
// from 1, so 1 is Ann, 2 is Bob and 3 is Cy. The names are in order already, which lets the tests
// tell records apart by name alone.
const QList<ContactRecord> ThreeContacts = {
    makeRecord({"Ann", "555-1234", "ann@example.org"}),
    makeRecord({"Bob", "555-2345", "bob@example.org"}),
    makeRecord({"Cy", "555-3456", "cy@example.org"}),
};

} // namespace

// Each test function, and each data row of one, gets its own harness: init() builds it, the test
// drives it through h, and cleanup() destroys it. The tests share no window, then, but program
// state reached through state() is global, so a test sets what it relies on, such as CurrentRecord
// or SettingsPath, itself.
class tst_mainwindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void frame();
    void menuTree_data();
    void menuTree();
    void popupOnlyOverTheList();
    void toolbarButtons();
    void drawnPicturesAlwaysShow();
    void toolbarReachesCommands_data();
    void toolbarReachesCommands();
    void keysReachCommands_data();
    void keysReachCommands();
    void menuBarFromTheKeyboard_data();
    void menuBarFromTheKeyboard();
    void keysStartInTheList();
    void separatorsDoNothing();
    void menuReachesCommands_data();
    void menuReachesCommands();
    void pageSwitch_data();
    void pageSwitch();
    void resize_data();
    void resize();
    void resizeWhileMinimisedChangesNothing();
    void statusPanels();
    void datePanelFollowsTheClock();
    void helpSaysNothing();

    void leaving_data();
    void leaving();
    void escInATextBoxStays();
    void closingTwiceSavesOnce();

    void settingsPlaceTheWindow();
    void settingsThatDoNotApply_data();
    void settingsThatDoNotApply();
    void fontsFromTheSettings();
    void shutDownStoresWhatItShows();
    void firstStartSaysNothing();

private:
    // Empty outside the span from init() to cleanup(). Qt Test calls the _data functions before
    // init(), so those must not touch it.
    std::unique_ptr<MainWindowHarness> h;
};

void tst_mainwindow::initTestCase()
{
    // Qt's standard locations are switched to test directories before the first window exists, so
    // that a run does not read or write the files of the user who starts it.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_mainwindow::init()
{
    h = std::make_unique<MainWindowHarness>();
}

void tst_mainwindow::cleanup()
{
    // Qt Test calls this also when a check has failed and the test function returned early, so a
    // failing test does not leave its window behind for the next one.
    h.reset();
}

void tst_mainwindow::frame()
{
    // The window is examined as built, without being shown and without a table, so what is checked
    // here is the design state and not the result of a start-up.
    frmMain &w = *h->window;
    QCOMPARE(w.objectName(), QStringLiteral("frmMain"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Oskelo ver 1.4"));
    QCOMPARE(w.backColor(), QColor(0, 128, 128));

    auto *tabs = h->find<QTabWidget>("SSTab1");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Addresses"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Notes"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Miscellaneous"));
    QCOMPARE(tabs->currentIndex(), 0);

    // Each control on its page.
    QVERIFY(tabs->widget(0)->isAncestorOf(h->find("ListView1")));
    // These two loops look the controls up by object name and then ask for ancestry rather than a
    // direct parent, so a layout or container between page and control does not matter. The
    // message names the control that is on the wrong page.
    for (const char *name : {"Label1", "Image1", "txtNotes"})
        QVERIFY2(tabs->widget(1)->isAncestorOf(h->find(name)), name);
    for (const char *name : {"Text1", "Command1", "Command2", "File1", "Image3"})
        QVERIFY2(tabs->widget(2)->isAncestorOf(h->find(name)), name);

    QCOMPARE(h->find<QLabel>("Label1")->text(), QStringLiteral("Notes entered below will be preserved..."));
    // The size is fractional, so it is read with pointSizeF(); the whole-number pointSize() could
    // not tell 9.75 from 10.
    QCOMPARE(h->find<QLabel>("Label1")->font().pointSizeF(), 9.75);
    QCOMPARE(h->find<QPushButton>("Command1")->text(), QStringLiteral("Add"));
    QCOMPARE(h->find<QPushButton>("Command2")->text(), QStringLiteral("Remove"));
    QCOMPARE(h->find<QPlainTextEdit>("Text1")->toPlainText(), QStringLiteral("Click on a topic to view it...\n"));
    QVERIFY(!h->find<QLabel>("Image1")->pixmap().isNull());
    QVERIFY(!h->find<QLabel>("Image3")->pixmap().isNull());

    auto *list = h->find<QTableView>("ListView1");
    QStringList headers;
    // The headers are read from the model, in column order. That order also fixes what Column1 to
    // Column4 mean in the settings file.
    for (int c = 0; c < list->model()->columnCount(); ++c)
        headers << list->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Name", "Phone", "Email", "Last Review"}));
    QVERIFY(!list->isSortingEnabled());

    // The design client area: the window below its menu bar.
    QCOMPARE(w.width(), twipsToPixels(frmMain::DesignClientWidth));
    // The menu bar's size hint is used instead of its height because the window has not been
    // shown, and an unshown window may not have laid out its menu bar yet.
    QCOMPARE(w.height() - w.menuBar()->sizeHint().height(), twipsToPixels(frmMain::DesignClientHeight));
    QVERIFY(h->find<QStatusBar>("StatusBar1"));
}

void tst_mainwindow::menuTree_data()
{
    // One row describes one menu. The two lists run in parallel, with "-" at the same places, so a
    // moved separator or a swapped pair of items fails in at least one of them. Submenus stand in
    // their parent's lists under their own name and are then described by a row of their own.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("itemNames");
    QTest::addColumn<QStringList>("itemCaptions");

    QTest::newRow("File") << "mnuFile" << "File"
                          << QStringList{"mnuNew", "mnuOpen", "mnuSaveAs", "-", "mnuImport", "mnuExport", "-",
                                         "mnuPrint", "-", "mnuExit2"}
                          << QStringList{"New", "Open...", "Save as...", "-", "Import file...", "Export file...",
                                         "-", "Print", "-", "Exit"};
    QTest::newRow("Edit") << "mnuEdit" << "Edit"
                          << QStringList{"mnuChange", "mnuAdd", "mnuDelete", "-", "mnuSetup", "-", "mnuFont",
                                         "mnuColor", "-", "mnuUndo"}
                          << QStringList{"Edit...", "Add...", "Delete", "-", "Setup...", "-", "Font...", "Color...",
                                         "-", "Undo"};
    QTest::newRow("Tools") << "mnuOptions" << "Tools"
                           << QStringList{"mnuSort", "mnuSearch", "mnuFixFile", "-", "mnuDialer", "mnuEmailClient",
                                          "mnuFinger", "mnuSync", "-", "mnuFind", "mnuFindDuplicates"}
                           << QStringList{"Sort", "Search..", "Fix file...", "-", "Dialer", "Email", "Unix finger",
                                          "Sync...", "-", "Find...", "Find duplicates..."};
    QTest::newRow("Sort") << "mnuSort" << "Sort"
                          << QStringList{"mnuSortByName", "mnuSortByPhone", "mnuSortByEmail"}
                          << QStringList{"By name", "By phone", "By email"};
    QTest::newRow("Popup") << "mnuPopup" << "Popup"
                           << QStringList{"mnuPhone", "mnuEmail", "mnuUnixFinger", "-", "mnuCopy", "-",
                                          "mnuEditRecord", "mnuRemove", "mnuAdd2", "-", "mnuPrintRecord",
                                          "mnuShortCut", "-", "mnuProfile"}
                           << QStringList{"Call (phone)", "Send mail", "Finger", "-", "&Copy", "-", "Edit record...",
                                          "Remove", "Add new...", "-", "Print record", "Create shortcut", "-",
                                          "Show profile"};
    QTest::newRow("Copy") << "mnuCopy" << "&Copy"
                          << QStringList{"mnuCopyAddress", "mnuCopyEmail", "mnuCopyName", "mnuCopyPhone"}
                          << QStringList{"&Address", "&Email", "&Name", "&Phone"};
    QTest::newRow("About") << "mnuab" << "About" << QStringList{"mnuProgram"} << QStringList{"Program"};
}

void tst_mainwindow::menuTree()
{
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(QStringList, itemNames);
    QFETCH(QStringList, itemCaptions);
    // The menu is looked up by name in the whole window, so this works alike for the bar's menus,
    // for the submenus and for mnuPopup, which is not on the bar.
    const QMenu *m = h->menu(menu.toLatin1().constData());
    QCOMPARE(m->title(), title);
    QCOMPARE(names(m), itemNames);
    QCOMPARE(captions(m), itemCaptions);
}

void tst_mainwindow::popupOnlyOverTheList()
{
    // The bar's own actions are walked, so a popup menu added to it by mistake would show up as a
    // fifth name in the list.
    QStringList bar;
    for (const QAction *a : h->window->menuBar()->actions())
        bar << a->menu()->objectName();
    QCOMPARE(bar, (QStringList{"mnuFile", "mnuEdit", "mnuOptions", "mnuab"}));
    QVERIFY(h->item("mnuImport")->isEnabled()); // its caption is kept, and it imports
    // The frame offers no menu of its own on a right click (no toolbar menu).
    QCOMPARE(h->window->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(h->find("Toolbar1")->contextMenuPolicy(), Qt::PreventContextMenu);
}

void tst_mainwindow::toolbarButtons()
{
    const QList<QAction *> actions = h->find<QToolBar>("Toolbar1")->actions();
    QCOMPARE(actions.size(), 15);
    // An empty key marks a separator: positions 5, 9, 12 and 14. Both lists have an entry for all
    // 15 positions, so one index serves the action, its key and its tip.
    const QStringList keys{"New", "Open", "Save", "Print", "", "Add", "Delete", "Search", "",
                           "Email", "Phone", "", "Help", "", "Exit"};
    const QStringList tips{"New", "Open", "Save as", "Print", "", "New address", "Delete", "Search", "",
                           "Send mail", "Phone", "", "Help", "", "Exit"};
    for (int i = 0; i < 15; ++i) {
        const QAction *a = actions.at(i);
        // Positions count from 1 while the list of actions counts from 0, so New is at index 0
        // with position 1 and Exit at index 14 with position 15.
        QCOMPARE(a->property("position").toInt(), i + 1);
        QCOMPARE(a->property("key").toString(), keys.at(i));
        QCOMPARE(a->isSeparator(), keys.at(i).isEmpty());
        if (a->isSeparator())
            continue;
        QCOMPARE(a->objectName(), keys.at(i));
        QCOMPARE(a->toolTip(), tips.at(i));
        // A null pixmap here would mean a button without a picture. The key in the message tells
        // which one.
        QVERIFY2(!a->icon().pixmap(20, 20).isNull(), qPrintable(keys.at(i)));
    }
}

void tst_mainwindow::drawnPicturesAlwaysShow()
{
    // Without any icon theme every picture is still there.
    for (int n = 0; n <= 15; ++n)
        QVERIFY2(!drawnToolbarPicture(n).pixmap(16, 16).isNull(), qPrintable(QString::number(n)));
    QVERIFY(!drawnPagePicture(PageDecoration::Notes).pixmap(32, 32).isNull());
    QVERIFY(!drawnPagePicture(PageDecoration::Topics).pixmap(32, 32).isNull());
}

void tst_mainwindow::toolbarReachesCommands_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("effect");
    QTest::newRow("New") << "New" << "file open: Open file";
    QTest::newRow("Open") << "Open" << "file open: Open file";
    QTest::newRow("Save") << "Save" << "file save: Open file";
    QTest::newRow("Print") << "Print" << "printed: Bob";
    QTest::newRow("Add") << "Add" << "editor: Add";
    QTest::newRow("Delete") << "Delete" << "question: Really delete Bob ?";
    QTest::newRow("Search") << "Search" << "input: Enter search keyword";
    QTest::newRow("Email") << "Email" << "mail, focus in Subject";
    QTest::newRow("Phone") << "Phone" << "dialer: 555-2345";
    // The file's path is not known when the rows are made, since the harness does not exist yet.
    // The row holds the fixed beginning, and the test adds the current path to it.
    QTest::newRow("Help") << "Help" << "panel 1: File: " + QString();
    QTest::newRow("Exit") << "Exit" << "left";
}

void tst_mainwindow::toolbarReachesCommands()
{
    QFETCH(QString, key);
    QFETCH(QString, effect);
    h->showWithTable(ThreeContacts);
    // Record 2 is chosen rather than the first so that a command which ignores CurrentRecord and
    // takes the first row would give Ann and fail.
    state().CurrentRecord = 2;
    // Lets events that are already queued run before the click, so that they cannot mix with what
    // the button does.
    QTest::qWait(0);
    h->clickButton(key.toLatin1().constData());
    // Completed after the click, from the path the program holds at that moment. Help is expected
    // to leave the panel as loading the table set it.
    if (effect.startsWith(u"panel 1: File: "))
        effect += state().CurrentFilePath;
    QCOMPARE(observedEffect(*h), effect);
}

// A separator is still a QAction and can be triggered from code, so the toolbar's handler may be
// called for it. Nothing may follow: no dialog, no changed table, no new panel text and no end of
// the program.
void tst_mainwindow::separatorsDoNothing()
{
    h->showWithTable(ThreeContacts);
    state().CurrentRecord = 1;
    const QString panel = h->window->panelText(1);
    for (QAction *a : h->find<QToolBar>("Toolbar1")->actions()) {
        if (a->isSeparator())
            a->trigger();
    }
    QCOMPARE(h->fixture.dialogs.shown().size(), 0);
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bob", "Cy"}));
    QCOMPARE(h->window->panelText(1), panel);
    QVERIFY(!h->window->isReleased());
}

void tst_mainwindow::menuReachesCommands_data()
{
    // Where a menu item and a toolbar button lead to the same command, the expected text is the
    // same as in toolbarReachesCommands_data(), so the two ways in cannot drift apart unnoticed.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("effect");
    QTest::newRow("New") << "mnuNew" << "file open: Open file";
    QTest::newRow("Open") << "mnuOpen" << "file open: Open file";
    QTest::newRow("Save as") << "mnuSaveAs" << "file save: Open file";
    QTest::newRow("Export") << "mnuExport" << "file save: Export file";
    QTest::newRow("Print") << "mnuPrint" << "printed: Bob";
    QTest::newRow("Exit") << "mnuExit2" << "left";
    QTest::newRow("Edit") << "mnuChange" << "editor: Change";
    QTest::newRow("Add") << "mnuAdd" << "editor: Add";
    QTest::newRow("Delete") << "mnuDelete" << "question: Really delete Bob ?";
    QTest::newRow("Setup") << "mnuSetup" << "setup";
    QTest::newRow("Font") << "mnuFont" << "font dialog";
    QTest::newRow("Color") << "mnuColor" << "colour dialog";
    // The three sorts are told apart here by name only: the row shows that the item starts a sort
    // that finishes, not which column was used.
    QTest::newRow("Sort by name") << "mnuSortByName" << "panel 1: Sort complete!";
    QTest::newRow("Sort by phone") << "mnuSortByPhone" << "panel 1: Sort complete!";
    QTest::newRow("Sort by email") << "mnuSortByEmail" << "panel 1: Sort complete!";
    QTest::newRow("Search") << "mnuSearch" << "input: Enter search keyword";
    QTest::newRow("Fix file") << "mnuFixFile" << "window: Information Retrieval Service";
    QTest::newRow("Dialer") << "mnuDialer" << "dialer: ";
    QTest::newRow("Email client") << "mnuEmailClient" << "mail";
    QTest::newRow("Unix finger") << "mnuFinger" << "finger: bob@example.org";
    QTest::newRow("Call (phone)") << "mnuPhone" << "dialer: 555-2345";
    QTest::newRow("Send mail") << "mnuEmail" << "mail, focus in Subject";
    QTest::newRow("Finger") << "mnuUnixFinger" << "finger: bob@example.org";
    QTest::newRow("Edit record") << "mnuEditRecord" << "editor: Change";
    QTest::newRow("Remove") << "mnuRemove" << "question: Really delete Bob ?";
    QTest::newRow("Add new") << "mnuAdd2" << "editor: Add";
    QTest::newRow("Print record") << "mnuPrintRecord" << "printed: Bob";
    QTest::newRow("Show profile") << "mnuProfile" << "profile";
    QTest::newRow("About") << "mnuProgram" << "modal: frmAbout";
}

void tst_mainwindow::menuReachesCommands()
{
    QFETCH(QString, item);
    QFETCH(QString, effect);
    h->showWithTable(ThreeContacts);
    state().CurrentRecord = 2;
    // A modal window that the command opens is noted and closed, so that
    // the command returns.
    QString modal;
    QObject guard;
    // The timer fires as soon as an event loop runs, which for a modal dialog is the one inside
    // the command's own call. If the command opens nothing modal, the timer is still pending when
    // the function ends, and guard, declared after modal and therefore destroyed first, cancels it
    // before the captured reference goes stale.
    QTimer::singleShot(0, &guard, [&modal] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            modal = m->objectName();
            m->close();
        }
    });
    h->item(item.toLatin1().constData())->trigger();
    // A modal window that was noted takes precedence, because it has been closed by now and
    // observedEffect() could no longer find it.
    QCOMPARE(modal.isEmpty() ? observedEffect(*h) : "modal: " + modal, effect);
}

void tst_mainwindow::pageSwitch_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("listButtons");
    QTest::newRow("Addresses") << 0 << true;
    QTest::newRow("Notes") << 1 << false;
    QTest::newRow("Miscellaneous") << 2 << false;
}

void tst_mainwindow::pageSwitch()
{
    QFETCH(int, page);
    QFETCH(bool, listButtons);
    h->showWithTable(ThreeContacts);
    auto *tabs = h->find<QTabWidget>("SSTab1");
    // Starting on the last page makes the click on the first two tabs a real change. For the row
    // of page 2 the click lands on the tab that is already open, and the page must stay.
    tabs->setCurrentIndex(2);
    // The click goes to the middle of the tab's rectangle on the tab bar, so the switch takes the
    // path a user's click takes and not a call to setCurrentIndex().
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(page).center());
    QCOMPARE(tabs->currentIndex(), page);
    for (const char *key : {"Add", "Delete", "Search"})
        QCOMPARE(h->button(key)->isEnabled(), listButtons);
    for (const char *key : {"New", "Open", "Save", "Print", "Email", "Phone", "Help", "Exit"})
        QVERIFY2(h->button(key)->isEnabled(), key);
    // The menu items work on every page.
    for (const char *name : {"mnuAdd", "mnuDelete", "mnuSearch"})
        QVERIFY2(h->item(name)->isEnabled(), name);
    // Beyond being enabled, the menu item has to act: on the Notes and Miscellaneous pages too,
    // Delete asks about the current record, here Ann, although its toolbar button is off.
    state().CurrentRecord = 1;
    h->item("mnuDelete")->trigger();
    QCOMPARE(h->fixture.dialogs.questions(), QStringList{"Really delete Ann ?"});
}

void tst_mainwindow::resize_data()
{
    // The window's outer size in pixels, frame included, then each
    // control's size in twips as the arithmetic gives it, or as it was before
    // when its size would be negative.
    QTest::addColumn<QSize>("window");
    // A value of -1 means that this side keeps the size it had before the resize. With 15 twips to
    // the pixel, W and H are the window's pixels times 15. The list is the tab strip less 70 and
    // 370, the notes less 300 and 1300, File1's height less 800, and the topic text less 3600 and
    // 900.
    QTest::addColumn<QSize>("tab");
    QTest::addColumn<QSize>("list");
    QTest::addColumn<QSize>("notes");
    QTest::addColumn<int>("file1Height");
    QTest::addColumn<QSize>("text1");

    // W = 7200, H = 5250: the tab strip 600 narrower and 1800 lower.
    QTest::newRow("design size") << QSize(480, 350) << QSize(6600, 3450) << QSize(6530, 3080) << QSize(6300, 2150)
                                 << 2650 << QSize(3000, 2550);
    // W = 13500 and H = 10500, so the tab strip is 12900 by 8700, and the topic text is 12900 -
    // 3600 = 9300 wide and 8700 - 900 = 7800 high.
    QTest::newRow("larger") << QSize(900, 700) << QSize(12900, 8700) << QSize(12830, 8330) << QSize(12600, 7400)
                            << 7900 << QSize(9300, 7800);
    // H = 2700: the tab strip 900 high; the notes box (900 - 1300) and the
    // topic text (900 - 900 = 0 is fine) follow what they can.
    QTest::newRow("low") << QSize(480, 180) << QSize(6600, 900) << QSize(6530, 530) << QSize(6300, -1) << 100
                         << QSize(3000, 0);
    // W = 3900: the topic text would be -300 wide and keeps its width.
    QTest::newRow("narrow") << QSize(260, 350) << QSize(3300, 3450) << QSize(3230, 3080) << QSize(3000, 2150) << 2650
                            << QSize(-1, 2550);
    // H = 1500: the tab strip keeps its height; its children are sized from
    // that height, its width still follows.
    QTest::newRow("below the tab strip") << QSize(480, 100) << QSize(6600, -1) << QSize(6530, -1)
                                         << QSize(6300, -1) << -1 << QSize(3000, -1);
}

void tst_mainwindow::resize()
{
    QFETCH(QSize, window);
    QFETCH(QSize, tab);
    QFETCH(QSize, list);
    QFETCH(QSize, notes);
    QFETCH(int, file1Height);
    QFETCH(QSize, text1);

    frmMain &w = *h->window;
    w.show();
    // The frame's measures are needed below, and they are dependable only once the window is on
    // the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A known size before, so that "kept" has a value to compare with.
    w.resize(600, 500);
    QTRY_COMPARE(w.size(), QSize(600, 500));
    // Truncation does no harm here, since a whole number of pixels gives a whole number of twips
    // at 15 to the pixel.
    const auto twips = [](const QWidget *c) {
        return QSize(int(pixelsToTwips(c->width())), int(pixelsToTwips(c->height())));
    };
    const char *controls[] = {"SSTab1", "ListView1", "txtNotes", "File1", "Text1"};
    // Taken after the resize to 600 by 500 has arrived and before the one under test, so these are
    // the values that a -1 in the data refers to.
    QMap<QString, QSize> before;
    for (const char *name : controls)
        before[QString::fromLatin1(name)] = h->find(name)->size();

    // The rows give the outer size, so the frame is set and not the client area. The top left
    // corner stays where it is, which leaves the size as the one thing that changes.
    setFrameGeometry(&w, QRect(w.frameGeometry().topLeft(), window));
    QTRY_COMPARE(w.frameGeometry().size(), window);

    // Expected pixels: the twips rounded to whole pixels, or the size before.
    const auto expect = [&](const char *name, QSize t) {
        // Width and height are decided separately, so a control can follow in one direction and
        // keep the other. Zero counts as a valid size: the topic text of the "low" row really
        // becomes 0 pixels high.
        const QSize old = before[QString::fromLatin1(name)];
        return QSize(t.width() >= 0 ? twipsToPixels(t.width()) : old.width(),
                     t.height() >= 0 ? twipsToPixels(t.height()) : old.height());
    };
    // Sizes that keep their old value are compared in pixels.
    QCOMPARE(h->find("SSTab1")->size(), expect("SSTab1", tab));
    QCOMPARE(h->find("ListView1")->size(), expect("ListView1", list));
    QCOMPARE(h->find("txtNotes")->size(), expect("txtNotes", notes));
    // File1 follows in height alone. The -1 demands that its width is the same as before in all
    // rows.
    QCOMPARE(h->find("File1")->size(), expect("File1", QSize(-1, file1Height)));
    QCOMPARE(h->find("Text1")->size(), expect("Text1", text1));
    // The exact check in twips works for the tab strip because its expected sizes are multiples of
    // 15: 6600 is 440 pixels and back. The list's 6530 becomes 435 pixels, which would read back
    // as 6525, so the other controls are compared in pixels only.
    if (tab.width() >= 0 && tab.height() >= 0)
        QCOMPARE(twips(h->find("SSTab1")), tab);
}

void tst_mainwindow::resizeWhileMinimisedChangesNothing()
{
    frmMain &w = *h->window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(600, 500);
    QTRY_COMPARE(w.size(), QSize(600, 500));
    const QSize tab = h->find("SSTab1")->size();
    const QSize list = h->find("ListView1")->size();
    w.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(w.isMinimized());
    // The window gets a new size while minimised, and the events are then run by hand so that a
    // resize event has been handled before the controls are compared. Without that the test could
    // pass merely because nothing had happened yet.
    w.resize(800, 700);
    QCoreApplication::processEvents();
    QCOMPARE(h->find("SSTab1")->size(), tab);
    QCOMPARE(h->find("ListView1")->size(), list);
}

void tst_mainwindow::statusPanels()
{
    frmMain &w = *h->window;
    QCOMPARE(w.panelText(1), QString());
    QCOMPARE(w.panelText(2), QString());
    h->showWithTable(ThreeContacts);
    // Loading the table fills both panels, which were empty at first: panel 1 with the file's full
    // path, panel 2 with the number of records.
    QCOMPARE(w.panelText(1), "File: " + h->fixture.path("book.adr"));
    QCOMPARE(w.panelText(2), QStringLiteral("3 record(s)."));

    // ShowStatusMessage writes this window's panel 1.
    QString duringWait;
    // The message is on the panel only while ShowStatusMessage() waits. The hook stands in for
    // that wait, so the text can be read at that moment and the test does not have to sit it out.
    // Afterwards the panel shows the file again.
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { duringWait = w.panelText(1); });
    ShowStatusMessage(QStringLiteral("Hello"));
    QCOMPARE(duringWait, QStringLiteral("Hello"));
    QCOMPARE(w.panelText(1), "File: " + h->fixture.path("book.adr"));
    // A hovered item's status tip leaves the panels alone.
    QStatusTipEvent tip(QStringLiteral("tip"));
    QCoreApplication::sendEvent(&w, &tip);
    QCOMPARE(w.panelText(1), "File: " + h->fixture.path("book.adr"));
}

void tst_mainwindow::datePanelFollowsTheClock()
{
    frmMain &w = *h->window;
    // The date comes from the fixture's clock and is formatted with the system's locale, as the
    // panel does it, so the test passes whatever date format the machine uses.
    QCOMPARE(w.panelText(3), QLocale::system().toString(QDate(1997, 7, 4), QLocale::ShortFormat));
    auto *panel = h->find<QLabel>("Panel3");
    QVERIFY(panel->alignment() & Qt::AlignHCenter);
    // The panel must be at least as wide as its text, or a long short-date format would be cut
    // off.
    QVERIFY(panel->width() >= panel->fontMetrics().horizontalAdvance(panel->text()));
    // One second past midnight on another day. The update is called directly instead of waiting
    // for the timer, and the last check then makes sure that a running timer is there to do so in
    // the program.
    h->fixture.setNow(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1)));
    w.updateDatePanel();
    QCOMPARE(w.panelText(3), QLocale::system().toString(QDate(2000, 1, 1), QLocale::ShortFormat));
    QVERIFY(h->window->findChild<QTimer *>(QStringLiteral("dateTimer"))->isActive());
}

void tst_mainwindow::keysReachCommands_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Ctrl+N New") << QKeySequence(Qt::CTRL | Qt::Key_N) << "file open: Open file";
    QTest::newRow("Ctrl+O Open") << QKeySequence(Qt::CTRL | Qt::Key_O) << "file open: Open file";
    QTest::newRow("Ctrl+Shift+S Save as") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) << "file save: Open file";
    QTest::newRow("Ctrl+P Print") << QKeySequence(Qt::CTRL | Qt::Key_P) << "printed: Bob";
    // As with the toolbar's Help button, the test appends the file path once it is known.
    QTest::newRow("F1 Help") << QKeySequence(Qt::Key_F1) << "panel 1: File: ";
    // The list's keys act on the highlighted row, which becomes current as
    // a press on it would make it.
    QTest::newRow("Enter in the list") << QKeySequence(Qt::Key_Return) << "editor: Change, on Cy";
    QTest::newRow("keypad Enter in the list") << QKeySequence(Qt::Key_Enter | Qt::KeypadModifier)
                                              << "editor: Change, on Cy";
    QTest::newRow("Del in the list") << QKeySequence(Qt::Key_Delete) << "question: Really delete Cy ?";
}

void tst_mainwindow::keysReachCommands()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, effect);
    h->showWithTable(ThreeContacts);
    state().CurrentRecord = 1;
    h->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    QTableView *list = h->list();
    list->setFocus();
    // The first Down puts the highlight on Ann, as nothing is highlighted yet, so three presses
    // end on Cy.
    for (int row = 1; row <= 3; ++row)
        QTest::keyClick(list, Qt::Key_Down); // the highlight moves to Cy; CurrentRecord stays
    QCOMPARE(state().CurrentRecord, std::int16_t(1));
    // The highlight is on Cy and the current record is now Bob, so the result shows which of the
    // two a key used: Ctrl+P prints Bob, while Enter and Del act on Cy.
    state().CurrentRecord = 2;
    QTest::keySequence(list, keys);
    if (effect.startsWith(u"panel 1: File: "))
        effect += state().CurrentFilePath;
    QString seen = observedEffect(*h);
    // Text1 holds the name of the record being edited. Without it, an editor opened on Bob would
    // look the same as the expected one on Cy.
    if (QWidget *editor = recordEditorWindow())
        seen += QStringLiteral(", on ") + editor->findChild<QLineEdit *>(QStringLiteral("Text1"))->text();
    QCOMPARE(seen, effect);
}

void tst_mainwindow::menuBarFromTheKeyboard_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Alt in the list") << "ListView1" << "Alt" << true;
    QTest::newRow("F10 in the list") << "ListView1" << "F10" << true;
    QTest::newRow("Alt in the notes") << "txtNotes" << "Alt" << true;
    QTest::newRow("F10 in the notes") << "txtNotes" << "F10" << true;
    QTest::newRow("Alt with another key is not Alt alone") << "ListView1" << "Alt+Z" << false;
}

void tst_mainwindow::menuBarFromTheKeyboard()
{
    QFETCH(QString, focus);
    QFETCH(QString, keys);
    QFETCH(bool, opens);
    h->showWithTable(ThreeContacts);
    h->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    // A widget on a hidden page cannot take the focus, so the Notes page has to be opened before
    // the text box is given it.
    if (focus == u"txtNotes")
        h->find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    QWidget *target = h->find(focus.toLatin1().constData());
    target->setFocus();
    if (keys == u"F10") {
        QTest::keyClick(target, Qt::Key_F10);
    } else {
        // Press and release are sent separately because Alt alone counts on release. With Z
        // pressed in between, the release must not open or mark anything.
        QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
        if (keys == u"Alt+Z")
            QTest::keyClick(target, Qt::Key_Z, Qt::AltModifier);
        QTest::keyRelease(target, Qt::Key_Alt);
    }
    QMenu *file = h->menu("mnuFile");
    QMenuBar *bar = h->window->menuBar();
    if (!opens) {
        // Both are checked, because the menu bar can be marked without a menu being open.
        QVERIFY(!bar->activeAction());
        QVERIFY(!QApplication::activePopupWidget());
        return;
    }
    // F10 opens the first menu; Alt, where the style gives it to the menu
    // bar itself, marks that menu first and Down opens it.
    QCOMPARE(bar->activeAction(), file->menuAction());
    // After F10 the menu is open already and this step is skipped. After Alt the menu bar may hold
    // the focus with File marked, and the key goes to whichever widget has the focus then.
    if (!QApplication::activePopupWidget())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::activePopupWidget(), file);
    // From there the arrows walk the menu bar, as in every program.
    QTest::keyClick(file, Qt::Key_Right);
    QCOMPARE(QApplication::activePopupWidget(), h->menu("mnuEdit"));
    // Closes the Edit menu, so that no popup is still open when cleanup() destroys the window.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}

void tst_mainwindow::keysStartInTheList()
{
    h->showWithTable(ThreeContacts);
    h->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    // The focus is read from the application and not set by the test: showing the window with a
    // table must have put it in the list.
    QCOMPARE(QApplication::focusWidget(), h->list());
    // So Down and Del work at once, as they would after a click in it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QCOMPARE(h->fixture.dialogs.questions(), QStringList{"Really delete Ann ?"});
}

void tst_mainwindow::helpSaysNothing()
{
    h->showWithTable(ThreeContacts);
    h->clickButton("Help");
    // observedEffect() already shows that Help leaves panel 1 alone; this adds that no dialog
    // appears and that the program goes on.
    QCOMPARE(h->fixture.dialogs.shown().size(), 0);
    QVERIFY(!h->window->isReleased());
}

void tst_mainwindow::leaving_data()
{
    // endsProgram tells whether programEndRequested is expected. The close box runs the same
    // saving as the other ways and releases the window, but does not send that signal.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("endsProgram");
    QTest::newRow("File > Exit") << "menu" << true;
    QTest::newRow("toolbar Exit") << "toolbar" << true;
    QTest::newRow("Esc in the list") << "list" << true;
    QTest::newRow("Esc on the tab strip") << "tabs" << true;
    QTest::newRow("close box") << "close" << false;
}

void tst_mainwindow::leaving()
{
    QFETCH(QString, how);
    QFETCH(bool, endsProgram);
    frmMain &w = *h->window;
    // Set before leaving, since the shut-down writes the window's place and column widths to this
    // file and the checks below read them back from it.
    state().SettingsPath = h->fixture.path("oskelo.ini");
    h->showWithTable(ThreeContacts);
    w.setNotesText(QStringLiteral("remember\r\nthis"));
    // Created before the window is left, because a spy records only signals sent after it was
    // connected.
    QSignalSpy ended(&w, &frmMain::programEndRequested);

    if (how == u"menu") {
        h->item("mnuExit2")->trigger();
    } else if (how == u"toolbar") {
        h->clickButton("Exit");
    } else if (how == u"list") {
        QWidget *list = h->find("ListView1");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Escape);
    } else if (how == u"tabs") {
        QTabBar *bar = h->find<QTabWidget>("SSTab1")->tabBar();
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Escape);
    } else {
        w.close();
    }

    QVERIFY(w.isReleased());
    QVERIFY(!w.isVisible());
    QCOMPARE(ended.size(), endsProgram ? 1 : 0);
    // The shut-down's saving.
    QCOMPARE(h->fixture.readFile("notes.txt"), QByteArray("remember\r\nthis\r\n"));
    // Width is stored in twips and includes the frame: a window 540 pixels wide outside is written
    // as 8100.
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("Width")), QString::number(w.frameGeometry().width() * 15));
    // The design width of the first column, 120 pixels at 15 twips each, as no settings were
    // loaded to change it.
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("Column1")), QStringLiteral("1800"));
    // Nothing else is asked.
    QCOMPARE(h->fixture.dialogs.shown().size(), 0);
}

// Esc leaves the program from the list and the tab strip, as leaving() shows, but a press while
// typing notes must not end it.
void tst_mainwindow::escInATextBoxStays()
{
    h->showWithTable(ThreeContacts);
    auto *tabs = h->find<QTabWidget>("SSTab1");
    tabs->setCurrentIndex(1);
    auto *notes = h->find<QPlainTextEdit>("txtNotes");
    notes->setFocus();
    QTest::keyClick(notes, Qt::Key_Escape);
    QVERIFY(!h->window->isReleased());
}

void tst_mainwindow::closingTwiceSavesOnce()
{
    frmMain &w = *h->window;
    state().SettingsPath = h->fixture.path("oskelo.ini");
    h->showWithTable(ThreeContacts);
    w.setNotesText(QStringLiteral("first"));
    // The first exit does the saving. The text is changed afterwards so that a second saving would
    // show in the file as "second".
    h->item("mnuExit2")->trigger();
    QCOMPARE(h->fixture.readFile("notes.txt"), QByteArray("first\r\n"));
    // Whatever closes the window again, the shut-down has run.
    w.setNotesText(QStringLiteral("second"));
    w.close();
    w.leaveProgram();
    QCOMPARE(h->fixture.readFile("notes.txt"), QByteArray("first\r\n"));
}

void tst_mainwindow::settingsPlaceTheWindow()
{
    state().SettingsPath = h->fixture.path("oskelo.ini");
    // Chosen to divide evenly by 15: 1500 and 1200 give the corner 100, 80; 9000 by 6000 gives 600
    // by 400 pixels. The columns come to 200, 100, 150 and 50 pixels.
    h->fixture.writeFile("oskelo.ini", "[Window Settings]\r\nLeft=1500\r\nTop=1200\r\nWidth=9000\r\nHeight=6000\r\n"
                                       "Column1=3000\r\nColumn2=1500\r\nColumn3=2250\r\nColumn4=750\r\n");
    frmMain &w = *h->window;
    // LoadSettings() also shows the window, so the test waits for it without a show() of its own.
    LoadSettings(w);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.frameGeometry(), QRect(100, 80, 600, 400));
    const MainWindowPort::Geometry g = w.geometryTwips();
    QCOMPARE(g.left, 1500.0);
    QCOMPARE(g.top, 1200.0);
    QCOMPARE(g.width, 9000.0);
    QCOMPARE(g.height, 6000.0);
    auto *header = h->find<QTableView>("ListView1")->horizontalHeader();
    QCOMPARE(header->sectionSize(0), 200);
    QCOMPARE(header->sectionSize(1), 100);
    QCOMPARE(header->sectionSize(2), 150);
    QCOMPARE(header->sectionSize(3), 50);
    // Columns are counted from 1 here and sections from 0 in the header, so column 3 is section 2:
    // 150 pixels, 2250 twips.
    QCOMPARE(w.columnWidthTwips(3), 2250.0);
}

void tst_mainwindow::settingsThatDoNotApply_data()
{
    // Three ways for a stored value to be unusable: text or nothing where a number belongs, a size
    // below zero, and numbers far beyond a screen. A height of 1e12 twips is about 6.7e10 pixels,
    // more than an int can hold, so it has to be refused before the conversion.
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("not numbers") << QByteArray("Left=abc\r\nTop=\r\nWidth=wide\r\nColumn1=x\r\n");
    QTest::newRow("negative sizes") << QByteArray("Width=-15\r\nHeight=-3000\r\nColumn1=-1\r\n");
    QTest::newRow("out of any screen") << QByteArray("Width=1e300\r\nHeight=1e12\r\nColumn1=9e99\r\n");
}

void tst_mainwindow::settingsThatDoNotApply()
{
    QFETCH(QByteArray, ini);
    state().SettingsPath = h->fixture.path("oskelo.ini");
    h->fixture.writeFile("oskelo.ini", "[Window Settings]\r\n" + ini);
    frmMain &w = *h->window;
    // Remembered before loading, because the expected result is that a refused value changes
    // nothing. The first column likewise keeps its design width of 1800 twips.
    const QSize design = w.size();
    LoadSettings(w);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), design);
    QCOMPARE(w.columnWidthTwips(1), 1800.0);
}

void tst_mainwindow::fontsFromTheSettings()
{
    state().SettingsPath = h->fixture.path("oskelo.ini");
    frmMain &w = *h->window;
    const QFont designNotes = h->find("txtNotes")->font();

    // Nothing stored: the design fonts stay.
    LoadSettings(w);
    QCOMPARE(h->find("txtNotes")->font(), designNotes);

    // The two switches are written differently on purpose of the check: both "True" and "1" must
    // count as on.
    h->fixture.writeFile("oskelo.ini", "[Window Settings]\r\nFontname=DejaVu Serif\r\nFontSize=13.5\r\n"
                                       "FontBold=True\r\nFontItalic=1\r\n");
    LoadSettings(w);
    const QFont notes = h->find("txtNotes")->font();
    const QFont tabs = h->find<QTabWidget>("SSTab1")->tabBar()->font();
    const QFont list = h->find("ListView1")->font();
    QCOMPARE(notes.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(notes.pointSize(), 14); // 13.5 rounds to the even neighbour
    QCOMPARE(tabs.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(tabs.pointSize(), 14);
    QCOMPARE(list.family(), QStringLiteral("DejaVu Serif"));
    QVERIFY(list.bold());
    QVERIFY(list.italic());
    QVERIFY(!notes.bold()); // bold and italic are the list's only
    // The tab strip's font is its tabs', not its pages'.
    QCOMPARE(h->find<QLabel>("Label1")->font().pointSizeF(), 9.75);
    // Rows follow the list's font.
    auto *view = h->find<QTableView>("ListView1");
    // The 4 pixels are added to the font's height, so a larger font must raise the rows with it,
    // or the text would be clipped.
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), view->fontMetrics().height() + 4);
}

void tst_mainwindow::shutDownStoresWhatItShows()
{
    state().SettingsPath = h->fixture.path("oskelo.ini");
    frmMain &w = *h->window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // An odd place and size, so that the stored values cannot be design values by chance: 45, 60,
    // 540 and 390 pixels are 675, 900, 8100 and 5850 twips.
    setFrameGeometry(&w, QRect(45, 60, 540, 390));
    QTRY_COMPARE(w.frameGeometry(), QRect(45, 60, 540, 390));
    // Section 2 is Column3 in the file, and 123 pixels are 1845 twips.
    h->find<QTableView>("ListView1")->horizontalHeader()->resizeSection(2, 123);
    w.close();
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("Left")), QStringLiteral("675"));
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("Top")), QStringLiteral("900"));
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("Width")), QStringLiteral("8100"));
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("Height")), QStringLiteral("5850"));
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("Column3")), QStringLiteral("1845"));

    // The next start puts the window back where it was.
    h.reset();
    h = std::make_unique<MainWindowHarness>();
    // The new harness gets the same values that the shut-down was just seen to store, which closes
    // the circle from pixels to twips and back.
    h->fixture.writeFile("oskelo.ini", "[Window Settings]\r\nLeft=675\r\nTop=900\r\nWidth=8100\r\nHeight=5850\r\n"
                                       "Column3=1845\r\n");
    state().SettingsPath = h->fixture.path("oskelo.ini");
    LoadSettings(*h->window);
    QTRY_COMPARE(h->window->frameGeometry(), QRect(45, 60, 540, 390));
    QCOMPARE(h->find<QTableView>("ListView1")->horizontalHeader()->sectionSize(2), 123);
}

void tst_mainwindow::firstStartSaysNothing()
{
    // A fresh program folder as the build ships it: the empty notes and the
    // Information folder with its welcome topic.
    const QDir shipped(qEnvironmentVariable("OSKELO_PROGRAM_DIR"));
    QVERIFY(shipped.exists(QStringLiteral("notes.txt")));
    // QFile::copy() does not overwrite an existing file, so one already in the fixture's folder
    // has to go first.
    QFile::remove(h->fixture.path("notes.txt"));
    QVERIFY(QFile::copy(shipped.filePath("notes.txt"), h->fixture.path("notes.txt")));
    QDir(h->fixture.dir()).mkdir(QStringLiteral("Information"));
    // QDir sorts the names by default, and the comparison with File1 further down includes the
    // order.
    const QStringList topics = QDir(shipped.filePath("Information")).entryList(QDir::Files);
    QVERIFY(!topics.isEmpty());
    for (const QString &t : topics)
        QVERIFY(QFile::copy(shipped.filePath("Information/" + t), h->fixture.path("Information/" + t)));

    frmMain &w = *h->window;
    // The start gets the program folder and an empty list, so no address file is named. That is
    // why the current file ends up as ~temp.adr in that folder.
    QVERIFY(RunStartup({h->fixture.dir(), {}}, w, nullptr));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(h->fixture.dialogs.shown().size(), 0);
    QCOMPARE(w.notesText(), QString());
    QStringList listed;
    auto *file1 = h->find<QListWidget>("File1");
    for (int i = 0; i < file1->count(); ++i)
        listed << file1->item(i)->text();
    QCOMPARE(listed, topics);
    QCOMPARE(state().CurrentFilePath, h->fixture.path("~temp.adr"));

    // A notes file that went missing later is still reported.
    h.reset();
    // A new harness is needed for a second start. With notes.txt gone the start still succeeds,
    // but exactly one message tells of it.
    h = std::make_unique<MainWindowHarness>();
    QFile::remove(h->fixture.path("notes.txt"));
    QVERIFY(RunStartup({h->fixture.dir(), {}}, *h->window, nullptr));
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    QVERIFY(h->fixture.dialogs.messages().constFirst().startsWith(QStringLiteral("Error loading form : ")));
}

QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
