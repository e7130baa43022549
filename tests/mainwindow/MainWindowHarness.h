#pragma once
// A fresh program with a real main window for one test: temporary program
// directory, scripted dialogs, recorded sounds, a fixed clock, and frmMain
// built on top. Controls are found by their names, as a person would by
// their labels.

#include "core/AddressFormat.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "editor/RecordEditor.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/StyleDialogs.h"
#include "tests/support/TestSupport.h"
#include "widgets/TextPrinter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <deque>
#include <memory>

namespace oskelo::testing {

// Keeps what would have been printed; fails with `why` when told to.
class PrintRecorder final : public TextPrinter
{
public:
    bool printText(const QString &text, QString &whyNot) override
    {
        asked << text;
        if (!why.isEmpty()) {
            whyNot = why;
            return false;
        }
        printed << text;
        return true;
    }
    QStringList asked, printed;
    QString why; // set: every print fails with this reason
};

// Answers the font and colour dialogs from queues; an unanswered one is
// cancelled.
class ScriptedStyleDialogs final : public StyleDialogs
{
public:
    std::optional<QFont> chooseFont(const QFont &, QWidget *) override
    {
        ++fontsAsked;
        return take(fonts);
    }
    std::optional<QColor> chooseColor(const QColor &, QWidget *) override
    {
        ++coloursAsked;
        return take(colours);
    }
    std::deque<std::optional<QFont>> fonts;
    std::deque<std::optional<QColor>> colours;
    int fontsAsked = 0, coloursAsked = 0;

private:
    template <class T>
    static std::optional<T> take(std::deque<std::optional<T>> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        std::optional<T> next = queue.front();
        queue.pop_front();
        return next;
    }
};

// Contacts with these names, each with the same phone and its own mail.
inline QList<ContactRecord> named(const QStringList &names)
{
    QList<ContactRecord> out;
    for (const QString &n : names)
        out << makeRecord({n, "555-0000", n.toLower() + "@example.org"});
    return out;
}

// The address file's bytes for `records`.
inline QByteArray bookBytes(const QList<ContactRecord> &records)
{
    std::vector<ContactRecord> v(records.begin(), records.end());
    QByteArray out;
    if (encodeAddressBytes(v, out))
        qFatal("test book cannot be encoded");
    return out;
}

class MainWindowHarness
{
public:
    MainWindowHarness()
    {
        fixture.writeFile(QStringLiteral("notes.txt"), "\r\n");
        // The editor reads its country list when it opens.
        const QString shipped = qEnvironmentVariable("OSKELO_PROGRAM_DIR");
        QFile::copy(QDir(shipped).filePath(QStringLiteral("codes.txt")), fixture.path(QStringLiteral("codes.txt")));
        installTextPrinter(&printer);
        installStyleDialogs(&styleDialogs);
        window = std::make_unique<frmMain>();
    }
    ~MainWindowHarness()
    {
        window.reset();
        installTextPrinter(nullptr);
        installStyleDialogs(nullptr);
        // Windows the commands opened (editor, profile) go with the test.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isWindow() && w->isVisible())
                w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <class T = QWidget>
    T *find(const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }
    QAction *item(const char *name) const { return find<QAction>(name); }
    // The contact list and what it shows.
    QTableView *list() const { return find<QTableView>("ListView1"); }
    QStringList listNames() const
    {
        const QAbstractItemModel *m = list()->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }
    // Whether list row `row` (from 1) is wholly in view.
    bool rowVisible(int row) const
    {
        QTableView *v = list();
        const QRect r = v->visualRect(v->model()->index(row - 1, 0));
        return r.isValid() && v->viewport()->rect().contains(r);
    }
    QMenu *menu(const char *name) const { return find<QMenu>(name); }
    QAction *button(const char *key) const
    {
        for (QAction *a : find<QToolBar>("Toolbar1")->actions()) {
            if (a->property("key").toString() == QLatin1String(key))
                return a;
        }
        qFatal("no toolbar button %s", key);
    }
    // Clicks the toolbar button of `key` as a person does.
    void clickButton(const char *key) const
    {
        QWidget *w = find<QToolBar>("Toolbar1")->widgetForAction(button(key));
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // The open record editor's button `name` (Command1 "Add", Command5 "Add
    // another", Command2 "Cancel"), clicked as a person does.
    static void clickEditor(const char *name)
    {
        QWidget *editor = recordEditorWindow();
        QVERIFY(editor);
        auto *b = editor->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Types `name` into the open editor's Name box, replacing its text.
    static void typeEditorName(const QString &name)
    {
        QWidget *editor = recordEditorWindow();
        QVERIFY(editor);
        auto *box = editor->findChild<QLineEdit *>(QStringLiteral("Text1"));
        QVERIFY(box);
        box->clear();
        QTest::keyClicks(box, name);
    }

    // Shows the window as the start-up does, with the list filled.
    void showWithTable(const QList<ContactRecord> &records)
    {
        setTable(records);
        state().CurrentFilePath = fixture.path(QStringLiteral("book.adr"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        RefreshContactList();
    }

    ProgramFixture fixture;
    PrintRecorder printer;
    ScriptedStyleDialogs styleDialogs;
    std::unique_ptr<frmMain> window;
};

} // namespace oskelo::testing
