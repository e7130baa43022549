#pragma once
// The life of the main program: the start-up routine, the main window's load
// step and the shut-down steps. The routines drive the main window and the
// password prompt through the small interfaces below, so that they run (and
// are tested) with or without the real windows.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace oskelo {

// What the start-up and the shut-down need of the main window. Sizes and
// positions are in twips (15 to the pixel).
class MainWindowPort
{
public:
    virtual ~MainWindowPort() = default;

    // Load step 1: whatever the window needs before it first shows (its
    // list's pictures).
    virtual void prepareList() {}
    // The notes box, with CR LF line breaks as stored.
    virtual void setNotesText(const QString &) {}
    virtual QString notesText() const { return {}; }
    // Set when the notes file is there but could not be read: nothing typed
    // into the box could be saved, since the file is left as it is.
    virtual void setNotesReadOnly(bool) {}

    // What the notes file holds as far as the program knows, kept with the
    // window since it lives exactly as long as the notes box. The load step
    // sets it and the shut-down consults and updates it.
    struct NotesFile
    {
        enum class Known {
            Nothing, // not read (no load step yet, or no file): the shut-down writes
            Bytes,   // held `bytes` when last read or written: written only when they differ
            Kept,    // there but not read (not a regular file, too large, unreadable): never written
        } known = Known::Nothing;
        QByteArray bytes;
    } notesFile;
    // Points the topic list at its folder.
    virtual void setTopicFolder(const QString &) {}
    // The open topic for the shut-down: its file name (empty when none is
    // open), whether its text was typed in, and its text with CR LF breaks.
    virtual QString currentTopic() const { return {}; }
    virtual bool topicChanged() const { return false; }
    virtual QString topicText() const { return {}; }

    struct Geometry
    {
        double left = 0, top = 0, width = 0, height = 0;
    };
    virtual Geometry geometryTwips() const { return {}; }
    virtual void setTopTwips(double) {}
    virtual void setLeftTwips(double) {}
    virtual void setWidthTwips(double) {}
    virtual void setHeightTwips(double) {}
    virtual void show() {}
    // Face and size of the notes box and the tab strip; then of the list.
    virtual void setPagesFont(const QString &, int) {}
    virtual void setListFont(const QString &, int) {}
    virtual void setListBold(bool) {}
    virtual void setListItalic(bool) {}
    virtual double columnWidthTwips(int /*column 1..4*/) const { return 0; }
    virtual void setColumnWidthTwips(int /*column 1..4*/, double) {}
    // RefreshContactList, once the start-up file has been read.
    virtual void refreshContactList() {}
    // File > "Save as...": true when the table was written to the chosen file.
    virtual bool saveTableAs() { return false; }
    // Shut-down step 5: let the window go.
    virtual void release() {}
};

// The password prompt: shows itself modal and gives back what happened.
class PasswordPromptPort
{
public:
    virtual ~PasswordPromptPort() = default;
    enum class Outcome {
        Accepted, // the right password; `typed` holds it
        Denied,   // a wrong password; the denial text shows until the prompt goes
        Closed,   // closed without an entry
    };
    virtual Outcome ask(const QString &stored, QString &typed) = 0;
};

struct StartupArguments
{
    QString programDir;   // the folder of the program file
    QStringList arguments; // the command line after the program name
};

// The whole argument text: the arguments joined by single blanks.
QString argumentText(const QStringList &arguments);

// Shown when a password stored in plain text was accepted but could not be
// replaced by its digest; %1 is the settings file.
inline const QString PasswordUpgradeFailedText = QStringLiteral(
    "The password could not be stored in protected form because the settings file %1 could not be written. "
    "It stays there in plain text until it is set again in Setup.");

// Start-up steps 1 to 7. Returns false when the program must end at once
// (the password was not given); the shut-down steps have then run.
bool RunStartup(const StartupArguments &args, MainWindowPort &window, PasswordPromptPort *prompt);

// The main window's load step: the notes file into the notes box, the topic
// list pointed at the Information folder. A failing step skips the rest and
// shows "Error loading form : " with the reason.
void MainWindowLoadStep(MainWindowPort &window);

// LoadSettings: geometry, show the window, fonts, column widths, then the
// "User" keys into Settings.
void LoadSettings(MainWindowPort &window);

// The shut-down steps, run whenever the main window closes.
void RunShutdown(MainWindowPort &window);

// The per-user store that the shut-down tells where the scratch book was.
inline const QString PerUserOrganisation = QStringLiteral("DuvarevErad");
inline const QString PerUserGroup = QStringLiteral("Comm");

} // namespace oskelo
