#pragma once
// The program's sound player. Wave playback needs Qt Multimedia and, under
// it, the sound server's client and a dozen codec libraries; loading them
// with the program costs every start a few milliseconds before the first
// paint, for sounds that come later or never. So playback lives in a module
// beside the program file (widgets/sound), loaded on the first sound. When the
// module cannot be loaded, every sound is the desktop's beep, as for a wave
// file that cannot be played.

#include "core/Platform.h"

#include <memory>

namespace oskelo {

class LazySoundPlayer final : public SoundPlayer
{
public:
    LazySoundPlayer();
    ~LazySoundPlayer() override;
    void play(const QString &file, SoundMode mode) override;

private:
    bool tried_ = false;
    std::unique_ptr<SoundPlayer> player_;
};

} // namespace oskelo
