// viewer: shows the profile in the profile file named on the command line.

#include "viewer/frmViewer.h"
#include "widgets/LazySoundPlayer.h"
#include "widgets/QtDialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The whole argument text is a path, so Qt is not given it to look for
    // options of its own: a file called "-reverse" is a file to show.
    const QString argumentText = oskelo::viewerArgumentText(argc, argv);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("viewer"));

    oskelo::QtDialogs dialogs(QStringLiteral("viewer"));
    oskelo::installDialogs(&dialogs);
    oskelo::LazySoundPlayer sound;
    oskelo::installSoundPlayer(&sound);

    // Exit codes: 0 after showing a profile read whole, 1 after showing one
    // whose file could not be read whole, 2 when started without a file.
    int code = 2;
    {
        oskelo::ViewerStart start = oskelo::StartViewer(argumentText);
        if (start.window) {
            // Closing the window, the only one, ends the program; it may have
            // been closed already while the file was being read.
            if (start.window->isVisible())
                app.exec();
            code = start.readOk ? 0 : 1;
        }
    }
    oskelo::installSoundPlayer(nullptr);
    oskelo::installDialogs(nullptr);
    return code;
}
