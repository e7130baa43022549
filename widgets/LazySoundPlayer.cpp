#include "widgets/LazySoundPlayer.h"

#include "core/ProgramFolders.h"
#include "widgets/SoundModule.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>

namespace oskelo {

LazySoundPlayer::LazySoundPlayer() = default;

// The module stays loaded to the end of the process (QLibrary does not
// unload it here), so the player it made can be deleted safely.
LazySoundPlayer::~LazySoundPlayer() = default;

void LazySoundPlayer::play(const QString &file, SoundMode mode)
{
    if (!tried_) {
        tried_ = true;
        // Beside the program file itself: the module belongs to this build
        // of the program, whatever the current directory.
        QLibrary module(QDir(programFileFolder()).filePath(QLatin1String(SoundModuleName)));
        if (auto make = reinterpret_cast<MakeSoundPlayer>(module.resolve(SoundModuleEntry)))
            player_.reset(make());
    }
    // The module knows nothing of the program's folders: it is given the
    // wave file as found here.
    if (player_)
        player_->play(locateWaveFile(file), mode);
    else
        QApplication::beep();
}

} // namespace oskelo
