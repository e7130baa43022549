#pragma once
// What the program and its sound module agree on: the module's file name
// (beside the program file) and the one function it exports, which makes a
// player that the caller owns.

#include "core/Platform.h"

namespace oskelo {

inline constexpr char SoundModuleName[] = "oskelo_sound";
inline constexpr char SoundModuleEntry[] = "oskelo_make_sound_player";
using MakeSoundPlayer = SoundPlayer *(*)();

} // namespace oskelo
