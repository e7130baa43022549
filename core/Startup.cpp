#include "core/Startup.h"

#include "core/AddressFile.h"
#include "core/Conversions.h"
#include "core/Cp1252.h"
#include "core/DurableWrite.h"
#include "core/FileNames.h"
#include "core/PasswordDigest.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/RegularFile.h"
#include "core/Settings.h"
#include "core/StatusAndSound.h"
#include "core/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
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
// box: the text exists nowhere else once the window is gone. Gives the bytes
// written, or nothing when it did not write.
std::optional<QByteArray> saveTextWithLineEnd(const QString &path, const QString &text, const QString &what,
                                              const std::optional<QByteArray> &onDisk = std::nullopt)
{
    QByteArray bytes;
    if (!appendCp1252(text, bytes)) {
        dialogs().message(QStringLiteral("The %1 could not be saved to %2: it holds a character that the file "
                                         "cannot hold.")
                              .arg(what, QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    bytes.append("\r\n");
    // The same bytes: replacing the file (a copy, two flushes to disk and a
    // rename) would only slow every end of the program.
    if (onDisk && *onDisk == bytes)
        return std::nullopt;
    QString error;
    if (!replaceFileDurably(path, bytes, &error, WhenFolderRefusesNewFiles::WriteInPlace)) {
        dialogs().message(QStringLiteral("The %1 could not be saved. %2").arg(what, error));
        return std::nullopt;
    }
    return bytes;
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

    using Known = MainWindowPort::NotesFile::Known;
    const QString notesPath = programFile(QStringLiteral("notes.txt"));
    FileFailure failure;
    const std::optional<QByteArray> bytes = readRegularFile(notesPath, TextPageFileLimit, QStringLiteral("the notes"),
                                                            failure);
    // Only a regular file of a sensible size is read, without waiting: a
    // FIFO would hold the start for ever before any window, and a line of
    // some hundred MB brings the text box's layout down.
    if (!bytes || bytes->size() < 2) {
        QString description = failure.description;
        if (bytes) {
            description = QStringLiteral("Input past end of file");
            // An empty file holds nothing to lose.
            window.notesFile = {bytes->isEmpty() ? Known::Bytes : Known::Kept, *bytes};
        } else if (failure.number == file_error::FileNotFound || failure.number == file_error::PathNotFound) {
            if (failure.number == file_error::FileNotFound)
                description = systemErrorText(ENOENT);
            window.notesFile = {Known::Nothing, {}}; // the shut-down makes it
        } else {
            window.notesFile = {Known::Kept, {}};
        }
        QString text = QStringLiteral("Error loading form : ") + description + QStringLiteral(" (")
                       + QDir::toNativeSeparators(notesPath) + u')';
        // Notes that were not read must not be replaced by the empty box.
        if (window.notesFile.known == Known::Kept) {
            window.setNotesReadOnly(true);
            text += QStringLiteral("\n\nThe notes file is left as it is, and the notes cannot be changed until the "
                                   "program starts with a file it can read.");
        }
        dialogs().message(text);
        return;
    }
    window.notesFile = {Known::Bytes, *bytes};
    // The shut-down appends CR LF; dropping it here keeps the notes from
    // growing by a line at every start.
    window.setNotesText(decodeCp1252(QByteArrayView(*bytes).chopped(2)));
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

    using Known = MainWindowPort::NotesFile::Known;
    MainWindowPort::NotesFile &notes = window.notesFile;
    if (notes.known != Known::Kept) {
        const std::optional<QByteArray> onDisk =
            notes.known == Known::Bytes ? std::optional<QByteArray>(notes.bytes) : std::nullopt;
        if (std::optional<QByteArray> written = saveTextWithLineEnd(
                programFile(QStringLiteral("notes.txt")), window.notesText(), QStringLiteral("notes"), onDisk))
            notes = {Known::Bytes, std::move(*written)};
    }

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
