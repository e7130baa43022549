#pragma once
// What the tests put in place of the desktop: message boxes, input boxes and
// file dialogs answered from a script, a recorder for sounds, a clock that
// reads what the test says, and a temporary program directory with a fresh
// program state.

#include "core/Platform.h"
#include "core/ProgramState.h"
#include "interchange/Spreadsheet.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>

#include <sys/resource.h>

namespace oskelo::testing {

// Answers dialogs from queues and records everything that was shown. A
// dialog with no scripted answer gets the cautious one (No, cancel, an empty
// input) and is still recorded.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Shown
    {
        enum Kind { Message, Question, Choice, Input, File } kind;
        QString text; // the message, the question, the input prompt, the file dialog's title
        QString title;
        FileRequest request = {}; // for file dialogs
        QStringList answers = {}; // for a choice of answers
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answerYes(int times = 1);
    void answerNo(int times = 1);
    void answerInput(const QString &text);
    // `filter`: the entry of the filter list the person chose with it.
    void answerFile(const QString &path, const QString &filter = {});
    void answerFileCancel();
    // The next question with a choice of answers gets answers[index], after
    // `first` has run (while the box would be open).
    void answerChoice(int index, std::function<void()> first = {});
    // Runs `action` when the next message box is shown (before it returns),
    // for tests of what happens while a box is open.
    void onNextMessage(std::function<void()> action);

    const QList<Shown> &shown() const { return shown_; }
    QStringList messages() const; // texts of the OK-only message boxes
    QStringList questions() const;
    QStringList choices() const; // texts of the questions with a choice of answers
    void clear();

    void message(const QString &text) override;
    bool askYesNo(const QString &text) override;
    int askChoice(const QString &text, const QStringList &answers) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    std::optional<QString> chooseFile(const FileRequest &request) override;

private:
    QList<Shown> shown_;
    std::deque<bool> yesNo_;
    std::deque<std::pair<int, std::function<void()>>> choices_;
    std::deque<QString> inputs_;
    std::deque<std::optional<QString>> files_;
    std::deque<QString> filters_;
    std::deque<std::function<void()>> onMessage_;
};

// Passes every dialog on to `inner`, and runs `whileAsked` each time a Yes/No
// question has its answer, before the program hears it: what another command
// does while that box is open.
class DialogsWhileAsked final : public Dialogs
{
public:
    DialogsWhileAsked(ScriptedDialogs &inner, std::function<void()> whileAsked)
        : inner_(inner), whileAsked_(std::move(whileAsked))
    {
    }
    void message(const QString &text) override { inner_.message(text); }
    bool askYesNo(const QString &text) override
    {
        const bool yes = inner_.askYesNo(text);
        whileAsked_();
        return yes;
    }
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override
    {
        return inner_.inputBox(prompt, title, preset);
    }
    std::optional<QString> chooseFile(const FileRequest &request) override { return inner_.chooseFile(request); }

private:
    ScriptedDialogs &inner_;
    std::function<void()> whileAsked_;
};

class SoundRecorder final : public SoundPlayer
{
public:
    struct Played
    {
        QString file;
        SoundMode mode;
    };
    SoundRecorder();
    ~SoundRecorder() override;
    void play(const QString &file, SoundMode mode) override { played_.append({file, mode}); }
    const QList<Played> &played() const { return played_; }
    QStringList files() const;
    void clear() { played_.clear(); }

private:
    QList<Played> played_;
};

// A fresh program for one test: an empty program state, a temporary program
// directory (made current), scripted dialogs, a sound recorder, a fixed clock
// and a status wait that only lets events run once, unless the test sets
// another. Everything is put back when it goes.
class ProgramFixture
{
public:
    ProgramFixture();
    ~ProgramFixture();
    ProgramFixture(const ProgramFixture &) = delete;
    ProgramFixture &operator=(const ProgramFixture &) = delete;

    QString dir() const { return dir_.path(); }
    QString path(const QString &name) const; // a file in the program directory
    void writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;

    ScriptedDialogs dialogs;
    SoundRecorder sounds;

    void setNow(const QDateTime &now) { now_ = now; }
    // What runs during each status-message wait (default: events run once).
    void setStatusWait(std::function<void(std::chrono::milliseconds)> wait);
    // How many status-message waits have run.
    int statusWaits() const { return statusWaits_; }

private:
    QTemporaryDir dir_;
    QString previousCurrent_;
    QDateTime now_;
    int statusWaits_ = 0;
    std::function<void(std::chrono::milliseconds)> wait_;
};

// A file name of the longest length a folder entry may have (255 bytes):
// such a file can exist and be read, but no temporary file can be made beside
// it, so replacing it fails, even for root.
inline QString unreplaceableFileName(const QString &extension)
{
    return QString(255 - 1 - extension.size(), u's') + u'.' + extension;
}
// While it lives, file permission bits stop this thread even when the tests
// run as root: the capabilities that override them are taken out of the
// thread's effective set, and put back when it goes. Outside root it does
// nothing, since the bits apply anyway.
class PermissionBitsApply
{
public:
    PermissionBitsApply();
    ~PermissionBitsApply();
    PermissionBitsApply(const PermissionBitsApply &) = delete;
    PermissionBitsApply &operator=(const PermissionBitsApply &) = delete;

private:
    bool dropped_ = false;
    unsigned saved_[2] = {0, 0}; // the effective sets before, for the two words
};

// While it lives, `folder` refuses new files (its write permission is taken
// away and the bits apply, see above) while the files in it stay writable.
// reason() is empty when that holds, and says why not otherwise, for QSKIP.
class FolderRefusingNewFiles
{
public:
    explicit FolderRefusingNewFiles(const QString &folder);
    ~FolderRefusingNewFiles();
    QString reason() const { return reason_; }

private:
    QString folder_;
    QString reason_;
    std::optional<PermissionBitsApply> bits_;
};

// While it lives, the file at `path` cannot be read (its permissions are write
// only, and the bits apply), though it exists. reason() as above.
class UnreadableFile
{
public:
    explicit UnreadableFile(const QString &path);
    ~UnreadableFile();
    QString reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
    std::optional<PermissionBitsApply> bits_;
};

// Bytes given by their values, for the address file's marker bytes (0xBB a
// record's start, 0xA4 a field's end, 0xB6 the data's end) beside text.
inline QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// One address-file record made by hand, not by the program's writer: the
// record start, then the fifteen fields each with its field end. Fields not
// given are empty; no data end follows.
inline QByteArray recordBytes(const QList<QByteArray> &fields)
{
    QByteArray out = bytesOf({0xBB});
    for (int i = 0; i < 15; ++i)
        out += fields.value(i) + char(0xA4);
    return out;
}

// The interpreter the Python helpers run under (Debian's /usr/bin/python3).
inline QString systemPython() { return QStringLiteral(OSKELO_SYSTEM_PYTHON); }

// A spreadsheet file as an independent reader of its format sees it
// (support/read_sheet.py: xlrd, openpyxl, Python's csv module): its rows with
// trailing empty cells and rows dropped, and how many non-empty cells are not
// stored as text. error is empty when the reader ran and answered, and holds
// what went wrong otherwise.
struct SheetReadBack
{
    SpreadsheetGrid rows;
    int nontext = -1;
    QString error;
};
SheetReadBack readSheet(const QString &path);

// While it lives, files this process writes may grow to `bytes` and no
// further: a write past that fails part-way, as on a full disk, and the
// SIGXFSZ it raises is ignored so the program sees only the failed write.
// The limit and the signal's handling before are put back when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// A contact with the given fields in record order; fields not given are empty.
ContactRecord makeRecord(std::initializer_list<QString> fields);
// Puts these contacts into the table (slot 0 empty), RecordCount set,
// CurrentRecord left as it was.
void setTable(const QList<ContactRecord> &records);
// The Name fields of Records(1..RecordCount).
QStringList tableNames();

} // namespace oskelo::testing
