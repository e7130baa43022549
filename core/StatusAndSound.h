#pragma once
// Small services that many windows call: the status-bar message, the sound
// cues and the stamp of a change.

#include <QDateTime>
#include <QString>

#include <chrono>

namespace oskelo {

// How long a status message stays before the file line comes back.
inline constexpr std::chrono::milliseconds StatusMessageLength{4000};

// Shows `text` in panel 1 for four seconds, letting events run meanwhile,
// then puts "File: " + CurrentFilePath back unless panel 1 shows something
// else by then (a later message, or the file line of a list refresh).
// Returns only after the wait. A message given during the wait replaces the
// text at once and is shown for its own four seconds.
void ShowStatusMessage(const QString &text);

// "File: " followed by the open file's path: panel 1's resting text.
QString fileLine();

// True when Settings.Sound is a number other than 0 or "True" in any case.
bool SoundIsOn();

// Plays the program's wave file `waveFile` ("done.wav") asynchronously when
// SoundIsOn(); does nothing otherwise.
void PlaySoundCue(const QString &waveFile);

// Plays a wave file asynchronously whatever the sound setting: the cues that
// are not optional (a found zip code, a contact's own sound). An empty name
// gives the desktop's default sound.
void PlaySoundAlways(const QString &file);

// "m/d/yy hh:mm AM/PM": 7/4/97 02:05 PM for the fourth of July 1997, 14:05.
QString formatStamp(const QDateTime &when);
// The stamp of the current local time.
QString currentStamp();

} // namespace oskelo
