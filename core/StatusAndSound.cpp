#include "core/StatusAndSound.h"

#include "core/Conversions.h"
#include "core/Platform.h"
#include "core/ProgramState.h"

#include <QLocale>

namespace oskelo {

QString fileLine()
{
    return QStringLiteral("File: ") + state().CurrentFilePath;
}

void ShowStatusMessage(const QString &text)
{
    statusPanels().setPanelText(1, text);
    waitLettingEventsRun(StatusMessageLength);
    // Only our own text gives way to the file line: a newer message or a
    // list refresh that wrote panel 1 meanwhile keeps its text.
    if (statusPanels().panelText(1) == text)
        statusPanels().setPanelText(1, fileLine());
}

bool SoundIsOn()
{
    return toTruth(state().Settings.Sound).value_or(false);
}

void PlaySoundCue(const QString &waveFile)
{
    if (SoundIsOn())
        soundPlayer().play(waveFile, SoundMode::Asynchronous);
}

void PlaySoundAlways(const QString &file)
{
    soundPlayer().play(file, SoundMode::Asynchronous);
}

QString formatStamp(const QDateTime &when)
{
    // Fixed English form whatever the desktop's locale: the stamp is stored
    // in the file and sorted as text.
    return QLocale::c().toString(when, QStringLiteral("M/d/yy hh:mm AP"));
}

QString currentStamp()
{
    return formatStamp(currentDateTime());
}

} // namespace oskelo
