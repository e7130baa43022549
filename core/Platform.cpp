#include "core/Platform.h"

#include "core/ProgramFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <array>

namespace oskelo {
namespace {

class QuietDialogs final : public Dialogs
{
public:
    void message(const QString &) override {}
    bool askYesNo(const QString &) override { return false; }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> chooseFile(const FileRequest &) override { return std::nullopt; }
};

class QuietSound final : public SoundPlayer
{
public:
    void play(const QString &, SoundMode) override {}
};

// Keeps the panel texts while no status bar is shown (start-up before the
// main window, code run without windows).
class MemoryStatusPanels final : public StatusPanels
{
public:
    void setPanelText(int panel, const QString &text) override
    {
        if (panel >= 1 && panel <= 3)
            texts_[std::size_t(panel - 1)] = text;
    }
    QString panelText(int panel) const override
    {
        return panel >= 1 && panel <= 3 ? texts_[std::size_t(panel - 1)] : QString();
    }

private:
    std::array<QString, 3> texts_;
};

class QuietList final : public ContactListView
{
public:
    void refresh() override {}
    void scrollToRow(int) override {}
};

struct Registry
{
    QuietDialogs quietDialogs;
    QuietSound quietSound;
    MemoryStatusPanels memoryPanels;
    QuietList quietList;
    Dialogs *dialogs = nullptr;
    SoundPlayer *sound = nullptr;
    StatusPanels *panels = nullptr;
    ContactListView *list = nullptr;
    QString programDir;
    std::function<QDateTime()> clock;
    std::function<void(std::chrono::milliseconds)> statusWait;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

Dialogs &dialogs() { return registry().dialogs ? *registry().dialogs : registry().quietDialogs; }
SoundPlayer &soundPlayer() { return registry().sound ? *registry().sound : registry().quietSound; }
StatusPanels &statusPanels() { return registry().panels ? *registry().panels : registry().memoryPanels; }
ContactListView &contactListView() { return registry().list ? *registry().list : registry().quietList; }

void RefreshContactList() { contactListView().refresh(); }

void installDialogs(Dialogs *d) { registry().dialogs = d; }
void installSoundPlayer(SoundPlayer *p) { registry().sound = p; }
void installStatusPanels(StatusPanels *p) { registry().panels = p; }
void installContactListView(ContactListView *v) { registry().list = v; }

QString programDirectory()
{
    const QString &dir = registry().programDir;
    return dir.isEmpty() ? thisProgramFolders().programDirectory : dir;
}

QString programFile(const QString &name)
{
    return QDir(programDirectory()).filePath(name);
}

QString shippedDirectory()
{
    const QString &dir = registry().programDir;
    return dir.isEmpty() ? thisProgramFolders().shippedDirectory : dir;
}

QString shippedFile(const QString &name)
{
    return QDir(shippedDirectory()).filePath(name);
}

QString locateWaveFile(const QString &file)
{
    if (file.isEmpty() || QDir::isAbsolutePath(file) || QFileInfo::exists(file))
        return file;
    const QString shipped = shippedFile(file);
    return QFileInfo::exists(shipped) ? shipped : file;
}

QDateTime currentDateTime()
{
    return registry().clock ? registry().clock() : QDateTime::currentDateTime();
}

void letEventsRun()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitLettingEventsRun(std::chrono::milliseconds length)
{
    if (registry().statusWait) {
        registry().statusWait(length);
        return;
    }
    // A nested event loop rather than a loop of processEvents: the program's
    // end (QCoreApplication::exit, from Exit, the toolbar's Exit or Esc)
    // stops every running event loop and makes new ones return at once, so
    // the wait ends with the program instead of keeping it alive for the
    // rest of the four seconds. A timer may fire a little early, so the loop
    // runs again for what is left until the deadline has passed.
    QDeadlineTimer deadline(length, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    bool woken = false;
    QObject::connect(&wake, &QTimer::timeout, &loop, [&] {
        woken = true;
        loop.quit();
    });
    while (!deadline.hasExpired()) {
        woken = false;
        wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
        if (!woken)
            return; // the program is ending
    }
}

namespace testing {
void setProgramDirectory(const QString &dir) { registry().programDir = dir; }
void setClock(std::function<QDateTime()> clock) { registry().clock = std::move(clock); }
void setStatusWait(std::function<void(std::chrono::milliseconds)> wait) { registry().statusWait = std::move(wait); }
} // namespace testing

} // namespace oskelo
