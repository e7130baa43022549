// The address book program: the main window, the real dialogs and sounds,
// the start-up routine, then the window events until the program ends.

#include "core/BookLock.h"
#include "core/Platform.h"
#include "core/ProgramFolders.h"
#include "core/ProgramState.h"
#include "core/Startup.h"
#include "mainwindow/frmMain.h"
#include "widgets/frmPassword.h"
#include "widgets/LazySoundPlayer.h"
#include "widgets/QtDialogs.h"

#include <QApplication>

#include <vector>

// The contacts at the end of the program, left for the process's end to hand
// back (see main). A global the program keeps, not a lost pointer, so a leak
// check sees it still held.
std::vector<oskelo::ContactRecord> *contactsLeftToTheEnd = nullptr;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Oskelo"));
    // The open book is locked against oskelo-sync, which would rewrite it
    // under the window.
    oskelo::enableBookLocks();

    // Installed read-only, the program keeps its files in the per-user
    // folder; it must hold the notes and topics before the window loads.
    oskelo::prepareProgramDirectory();

    oskelo::QtDialogs dialogs(QStringLiteral("Oskelo"));
    oskelo::installDialogs(&dialogs);
    oskelo::LazySoundPlayer sound;
    oskelo::installSoundPlayer(&sound);

    int result = 0;
    {
        oskelo::frmMain window;
        // Exit, the toolbar's Exit and Esc end the program at once, even from
        // inside a start-up step or with other windows open.
        bool endRequested = false;
        QObject::connect(&window, &oskelo::frmMain::programEndRequested, &app, [&endRequested] {
            endRequested = true;
            QCoreApplication::exit(0);
        });

        oskelo::PasswordPrompt prompt;
        const bool running = oskelo::RunStartup(
            {oskelo::programDirectory(), QCoreApplication::arguments().mid(1)}, window, &prompt);
        // The window may have closed already while the start-up let events
        // run; the event loop would then wait for a window that never comes.
        if (running && !endRequested && !window.isReleased())
            result = app.exec();
        // However the loop ended, the shut-down runs exactly once.
        if (!window.isReleased())
            oskelo::RunShutdown(window);
    }

    oskelo::installSoundPlayer(nullptr);
    oskelo::installDialogs(nullptr);

    // The contacts go back with the rest of the process's memory, at once:
    // handing back a large book record by record takes longer than all the
    // rest of the end. Everything the program keeps is written by now.
    contactsLeftToTheEnd = new std::vector<oskelo::ContactRecord>(std::move(oskelo::state().Records));
    return result;
}
