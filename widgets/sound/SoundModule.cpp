// The entry point that the program's LazySoundPlayer looks up when it loads
// this module on the first sound.

#include "widgets/sound/QtSoundPlayer.h"

#include "widgets/SoundModule.h"

extern "C" Q_DECL_EXPORT oskelo::SoundPlayer *oskelo_make_sound_player()
{
    return new oskelo::QtSoundPlayer;
}
