#include "widgets/LazySoundPlayer.h"

#include "core/ProgramFolders.h"
#include "widgets/SoundModule.h"

#include <QApplication>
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
        if (auto make = reinterpret_cast<MakeSoundPlayer>(moduleEntry(SoundModuleName, SoundModuleEntry)))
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
