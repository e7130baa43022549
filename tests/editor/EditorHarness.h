#pragma once
// What the editor's window tests share: a contact list that records what was
// asked of it, finding the open editor and its controls by name, and closing
// it for good between tests.

#include "core/Platform.h"
#include "core/ProgramState.h"
#include "editor/RecordEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace oskelo::testing {

// Stands in for the main window's list: counts the rebuilds, notes the rows
// scrolled to, and whether the address file was already on disk at each
// rebuild (the write comes first).
class RecordingList final : public ContactListView
{
public:
    explicit RecordingList(QString filePath = {}) : filePath_(std::move(filePath)) { installContactListView(this); }
    ~RecordingList() override { installContactListView(nullptr); }
    void refresh() override
    {
        ++refreshes;
        fileExistedAtRefresh << (!filePath_.isEmpty() && QFile::exists(filePath_));
    }
    void scrollToRow(int row) override { scrolledTo << row; }

    int refreshes = 0;
    QList<int> scrolledTo;
    QList<bool> fileExistedAtRefresh;

private:
    QString filePath_;
};

inline QWidget *editor() { return recordEditorWindow(); }

template <typename T>
T *control(const char *name)
{
    QWidget *window = editor();
    if (!window)
        return nullptr;
    if (window->objectName() == QLatin1String(name))
        return qobject_cast<T *>(window);
    return window->findChild<T *>(QLatin1String(name));
}

inline QLineEdit *box(const char *name) { return control<QLineEdit>(name); }
inline QPushButton *button(const char *name) { return control<QPushButton>(name); }
inline QPlainTextEdit *remarksBox() { return control<QPlainTextEdit>("Text9"); }
inline QComboBox *countryBox() { return control<QComboBox>("Combo1"); }
inline QTabWidget *tabs() { return control<QTabWidget>("SSTab1"); }

// Runs the deletions that closing asked for, so that a closed editor is
// really gone.
inline void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Closes an open editor and waits until it is deleted.
inline void closeEditorForGood()
{
    if (QWidget *w = editor())
        w->close();
    runDeferredDeletes();
}

// Opens the editor and waits until it can take the keyboard focus.
inline bool openForAdd()
{
    OpenEditorForAdd();
    return editor() && QTest::qWaitForWindowActive(editor());
}
inline bool openForChange()
{
    OpenEditorForChange();
    return editor() && QTest::qWaitForWindowActive(editor());
}

inline QWidget *focused() { return QApplication::focusWidget(); }

} // namespace oskelo::testing
