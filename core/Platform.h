#pragma once
// The few things the address book asks of the desktop, each behind a small
// interface so that the record and file code needs no widgets and a test can
// answer a message box from a script, record the sounds asked for, or read
// the status bar. The program installs the real ones at start; until then
// (and in code that runs without windows) quiet stand-ins answer.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace oskelo {

// Message boxes, the input box and the file dialogs.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // A message box with an OK button only.
    virtual void message(const QString &text) = 0;
    // A Yes/No message box; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;
    // A question with the buttons OK and Cancel; true for OK. A stand-in
    // that does not tell the two kinds apart answers it as a Yes/No one.
    virtual bool askOkCancel(const QString &text) { return askYesNo(text); }
    // A question whose buttons are `answers`, the first one the default; the
    // index of the one pressed, or -1 when the box went without an answer.
    // The person cannot close it otherwise. A stand-in with no one to ask
    // takes the last answer, which callers make the one that ends the asking.
    virtual int askChoice(const QString &text, const QStringList &answers)
    {
        (void)text;
        return int(answers.size()) - 1;
    }
    // The input box: the typed text, or the empty text when cancelled.
    virtual QString inputBox(const QString &prompt, const QString &title, const QString &preset) = 0;
    // The input box for a password: what is typed shows as dots. A
    // stand-in that does not tell the two apart answers it as an input box.
    virtual QString passwordBox(const QString &prompt, const QString &title) { return inputBox(prompt, title, {}); }

    struct FileRequest
    {
        enum Mode { Open, Save } mode = Open;
        QString title;
        QString filter;           // "Duvarev Erad files (*.adr)"; several entries are split by ";;"
        QString fileName;         // initial file name, possibly a pattern ("*.adr")
        QString defaultExtension; // "adr", added to a typed name without one
        bool mustExist = false;   // only an existing file can be chosen
        // When given, receives the entry of `filter` chosen when the file
        // was (empty when the dialog cannot tell), for types that share an
        // extension.
        QString *chosenFilter = nullptr;
    };
    // The chosen file's full path, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFile(const FileRequest &request) = 0;
};

enum class SoundMode { Asynchronous, Synchronous };

// Wave playback. A missing or unplayable file gives the desktop's beep.
// Asynchronous returns at once; synchronous returns when the sound ends.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &file, SoundMode mode) = 0;
};

// The three panels of the main window's status bar, numbered from 1.
class StatusPanels
{
public:
    virtual ~StatusPanels() = default;
    virtual void setPanelText(int panel, const QString &text) = 0;
    virtual QString panelText(int panel) const = 0;
};

// The contact list as the record code sees it: it can be rebuilt from the
// table and scrolled to a row. The main window's list stands behind it.
class ContactListView
{
public:
    virtual ~ContactListView() = default;
    virtual void refresh() = 0;            // RefreshContactList
    virtual void scrollToRow(int row) = 0; // 1-based row into view, selection unchanged
    // Makes the 1-based `row` the one selected row and scrolls it into view,
    // as a press on it does (CurrentRecord is the caller's to set). A list
    // without a selection of its own only scrolls.
    virtual void selectRow(int row) { scrollToRow(row); }
};

// Rebuilds the contact list from the table (and status panels 1 and 2).
void RefreshContactList();

Dialogs &dialogs();
SoundPlayer &soundPlayer();
StatusPanels &statusPanels();
ContactListView &contactListView();

// Installing nullptr puts the quiet stand-in back. Ownership stays with the
// caller, who must install nullptr before destroying what it installed.
void installDialogs(Dialogs *d);
void installSoundPlayer(SoundPlayer *p);
void installStatusPanels(StatusPanels *p);
void installContactListView(ContactListView *v);

// The program directory: what start-up makes the current directory and where
// the program keeps the files it writes (settings, scratch book, notes,
// topics). The folder of the program file when this user may write there,
// else the per-user data folder (see ProgramFolders.h).
QString programDirectory();
// The program directory joined with a file name of its own ("notes.txt").
QString programFile(const QString &name);
// The folder of the program file, which holds the shipped read-only files.
QString shippedDirectory();
// A shipped file by its name ("codes.txt", "freeman.wav").
QString shippedFile(const QString &name);
// A wave file as the player should open it: a relative name is looked for
// in the current directory (the program directory) and, when not there,
// among the shipped files, so the cues are found also when the program
// directory is the per-user folder. Absolute names and names found nowhere
// come back unchanged.
QString locateWaveFile(const QString &file);

// Local time now, as the stamp of a change reads it.
QDateTime currentDateTime();

// Lets pending window events run once.
void letEventsRun();

// Hooks for tests only; the program never calls these, so its clock, its
// program directory and its four-second status wait cannot be changed.
namespace testing {
// Both folders at once, as in a copy that keeps everything beside itself.
void setProgramDirectory(const QString &dir); // empty: back to the real ones
void setClock(std::function<QDateTime()> clock); // empty: the system clock
// The wait of a status message: given the length (four seconds), returns when
// it is over, letting events run meanwhile. Empty: the real wait.
void setStatusWait(std::function<void(std::chrono::milliseconds)> wait);
} // namespace testing

// The wait used by ShowStatusMessage: returns after `length`, letting events
// run meanwhile, or at once when the program's end (QCoreApplication::exit)
// comes first or has already begun.
void waitLettingEventsRun(std::chrono::milliseconds length);

} // namespace oskelo
