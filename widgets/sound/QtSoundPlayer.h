#pragma once
// Wave playback through Qt Multimedia. A file that is missing or cannot be
// played gives the desktop's beep; a machine without an audio device plays
// nothing and says nothing.

#include "core/Platform.h"

#include <chrono>

namespace oskelo {

class QtSoundPlayer final : public SoundPlayer
{
public:
    // The longest a synchronous sound may hold the program.
    static constexpr std::chrono::milliseconds SynchronousLimit{10000};
    void play(const QString &file, SoundMode mode) override;
};

} // namespace oskelo
