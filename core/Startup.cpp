#include "core/Startup.h"

#include "core/AddressFile.h"
#include "core/Conversions.h"
#include "core/Cp1252.h"
#include "core/FileNames.h"
#include "core/PasswordDigest.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/StatusAndSound.h"
#include "core/TemporaryFiles.h"
#include "core/UnwrittenEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>
#include <optional>
#include <vector>

namespace oskelo {
namespace {

const QString ScratchFileName = QStringLiteral("~temp.adr");

QString twipsText(double value)
{
    return QString::number(std::llround(value));
}

// Writes `text` and a closing CR LF to `path`. Reports a failure in a message
// box: the text exists nowhere else once the window is gone.
void saveTextWithLineEnd(const QString &path, const QString &text, const QString &what)
{
    QByteArray bytes;
    if (!appendCp1252(text, bytes)) {
        dialogs().message(QStringLiteral("The %1 could not be saved to %2: it holds a character that the file "
                                         "cannot hold.")
                              .arg(what, QDir::toNativeSeparators(path)));
        return;
    }
    bytes.append("\r\n");
    QString error;
    if (!replaceFileDurably(path, bytes, &error, WhenFolderRefusesNewFiles::WriteInPlace))
        dialogs().message(QStringLiteral("The %1 could not be saved. %2").arg(what, error));
}

void rememberScratchBook()
{
    const QString &path = state().CurrentFilePath;
    if (!path.endsWith(ScratchFileName, Qt::CaseSensitive))
        return;
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, PerUserOrganisation);
    store.beginGroup(PerUserGroup);
    // Set only what differs: the store rewrites its file for every value set,
    // even an unchanged one, and this runs at every end on the scratch book.
    const QString loadFile = QStringLiteral("Load file");
    const QString startupFile = QStringLiteral("Startup file");
    if (store.value(loadFile).toString() != u"1" || store.value(startupFile).toString() != path) {
        store.setValue(loadFile, QStringLiteral("1"));
        store.setValue(startupFile, path);
    }
    store.endGroup();
}

// Saves killed part-way (a crash, a power cut, a kill at log-out) leave
// their temporary files; the folders this program writes are swept of those
// at every start. Only unlocked files of our own form go (see
// TemporaryFiles.h), so a save of another running instance is left alone.
void removeLeftoversOfKilledSaves(const QStringList &folders)
{
    QStringList done;
    for (const QString &folder : folders) {
        const QString absolute = QFileInfo(folder).absoluteFilePath();
        if (folder.isEmpty() || done.contains(absolute))
            continue;
        done << absolute;
        removeStaleTemporaryFiles(absolute);
    }
}

} // namespace

QString argumentText(const QStringList &arguments)
{
    return arguments.join(u' ');
}

void MainWindowLoadStep(MainWindowPort &window)
{
    window.prepareList();

    const QString notesPath = programFile(QStringLiteral("notes.txt"));
    QFile notes(notesPath);
    if (!notes.open(QIODevice::ReadOnly)) {
        dialogs().message(QStringLiteral("Error loading form : ") + notes.errorString() + QStringLiteral(" (")
                          + QDir::toNativeSeparators(notesPath) + u')');
        return;
    }
    const QByteArray bytes = notes.readAll();
    notes.close();
    if (bytes.size() < 2) {
        dialogs().message(QStringLiteral("Error loading form : Input past end of file (")
                          + QDir::toNativeSeparators(notesPath) + u')');
        return;
    }
    // The shut-down appends CR LF; dropping it here keeps the notes from
    // growing by a line at every start.
    window.setNotesText(decodeCp1252(QByteArrayView(bytes).chopped(2)));
    window.setTopicFolder(programFile(QStringLiteral("Information")));
}

void LoadSettings(MainWindowPort &window)
{
    const WindowSettings w = readWindowSettings();
    if (w.top)
        window.setTopTwips(*w.top);
    if (w.left)
        window.setLeftTwips(*w.left);
    if (w.width)
        window.setWidthTwips(*w.width);
    if (w.height)
        window.setHeightTwips(*w.height);

    window.show();
    letEventsRun();

    window.setPagesFont(w.fontName, w.fontSize);
    window.setListFont(w.fontName, w.fontSize);
    if (w.fontBold)
        window.setListBold(*w.fontBold);
    if (w.fontItalic)
        window.setListItalic(*w.fontItalic);

    for (int c = 1; c <= 4; ++c) {
        if (const auto &width = w.columns[std::size_t(c - 1)])
            window.setColumnWidthTwips(c, *width);
    }

    readUserSettings();
}

bool RunStartup(const StartupArguments &args, MainWindowPort &window, PasswordPromptPort *prompt)
{
    ProgramState &st = state();

    QDir::setCurrent(args.programDir);

    const QString text = argumentText(args.arguments);
    st.SettingsPath = text.isEmpty() ? QDir(args.programDir).filePath(QStringLiteral("oskelo.ini")) : text;
    removeLeftoversOfKilledSaves({args.programDir, programDirectory(), programFile(QStringLiteral("Information")),
                                  QFileInfo(st.SettingsPath).absolutePath()});

    const QString stored = ReadIniValue(UserSection, QStringLiteral("Password"));
    // With no password to ask for, the start-up book is read on a second
    // thread while the window is set up and painted; the load below takes
    // its records, and says what it found, at its own time. Behind a
    // password nothing of the book is read before the password is given.
    std::optional<BookPreload> preload;
    if (stored.isEmpty() && leadingNumber(ReadIniValue(UserSection, QStringLiteral("Load file"))) != 0) {
        const QString book = ReadIniValue(UserSection, QStringLiteral("Startup file"));
        if (!book.isEmpty())
            preload.emplace(book);
    }

    MainWindowLoadStep(window);

    st.Settings.Password = stored;
    if (!stored.isEmpty()) {
        QString typed;
        // Without a prompt there is no way to give the password, which must
        // not mean that none is needed.
        const auto outcome = prompt ? prompt->ask(stored, typed) : PasswordPromptPort::Outcome::Closed;
        if (outcome != PasswordPromptPort::Outcome::Accepted) {
            RunShutdown(window);
            if (outcome == PasswordPromptPort::Outcome::Denied)
                soundPlayer().play(QStringLiteral("denied.wav"), SoundMode::Synchronous);
            return false;
        }
        PlaySoundAlways(QStringLiteral("done.wav"));
        st.Settings.Password = typed;
        // Said once: the password would otherwise stay on disk in the clear
        // without the user knowing.
        if (!isPasswordDigest(stored) && !WritePasswordSetting(typed))
            dialogs().message(PasswordUpgradeFailedText.arg(QDir::toNativeSeparators(st.SettingsPath)));
    }

    LoadSettings(window);
    letEventsRun();

    if (leadingNumber(st.Settings.LoadFile) != 0) {
        if (!st.Settings.StartupFile.isEmpty())
            removeLeftoversOfKilledSaves({QFileInfo(st.Settings.StartupFile).absolutePath()});
        ReadAddressFile(st.Settings.StartupFile, preload ? &*preload : nullptr);
        window.refreshContactList();
    } else {
        // One spare empty slot, no contacts; the scratch file's old content
        // is not loaded and is replaced at the first write.
        st.Records.assign(2, ContactRecord());
        st.RecordCount = 0;
        st.CurrentFilePath = QDir(args.programDir).filePath(ScratchFileName);
    }
    return true;
}

void RunShutdown(MainWindowPort &window)
{
    // Changes the list shows but the file lacks (contacts of "Add another",
    // a save that failed) exist nowhere else; the person saw each one
    // accepted. A book without them is not rewritten.
    settleUnwrittenEntries([&window] { return window.saveTableAs(); });

    // One replacement of the settings file for all eight keys, in the order
    // they have always been written.
    const MainWindowPort::Geometry g = window.geometryTwips();
    std::vector<IniAssignment> keys = {
        {WindowSection, QStringLiteral("Left"), twipsText(g.left)},
        {WindowSection, QStringLiteral("Top"), twipsText(g.top)},
        {WindowSection, QStringLiteral("Width"), twipsText(g.width)},
        {WindowSection, QStringLiteral("Height"), twipsText(g.height)},
    };
    for (int c = 1; c <= 4; ++c)
        keys.push_back({WindowSection, QStringLiteral("Column%1").arg(c), twipsText(window.columnWidthTwips(c))});
    WriteIniValues(keys);

    saveTextWithLineEnd(programFile(QStringLiteral("notes.txt")), window.notesText(), QStringLiteral("notes"));

    const QString topic = window.currentTopic();
    if (window.topicChanged() && !topic.isEmpty()) {
        if (isPlainFileName(topic))
            saveTextWithLineEnd(QDir(programFile(QStringLiteral("Information"))).filePath(topic), window.topicText(),
                                QStringLiteral("topic \"%1\"").arg(topic));
    }

    rememberScratchBook();
    window.release();
}

} // namespace oskelo
