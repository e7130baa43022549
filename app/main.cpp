#include "QtDialogs.h"
#include "QtSoundPlayer.h"
#include "Startup.h"
#include "frmPassword.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Oskelo"));

    oskelo::QtDialogs dialogs(QStringLiteral("Oskelo"));
    oskelo::installDialogs(&dialogs);
    oskelo::QtSoundPlayer sound;
    oskelo::installSoundPlayer(&sound);

    oskelo::MainWindowPort window;
    oskelo::PasswordPrompt prompt;
    const bool running = oskelo::RunStartup({QCoreApplication::applicationDirPath(), app.arguments().mid(1)},
                                            window, &prompt);
    if (running)
        oskelo::RunShutdown(window);
    oskelo::installSoundPlayer(nullptr);
    oskelo::installDialogs(nullptr);
    return 0;
}
