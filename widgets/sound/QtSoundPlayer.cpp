/*
 * Plays a wave file through a QSoundEffect that loads in the background, starts itself when ready
 * and deletes itself when playback stops or loading fails. An asynchronous call returns at once; a
 * synchronous one waits in a local event loop for that deletion.
 */
#include "widgets/sound/QtSoundPlayer.h"

#include <QApplication>
#include <QAudioDevice>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace oskelo {

void QtSoundPlayer::play(const QString &file, SoundMode mode)
{
    // The caller has found the wave file (LazySoundPlayer, through
    // locateWaveFile): a relative name is taken in the current directory.
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || !info.isReadable()) {
        QApplication::beep();
        return;
    }
    if (QMediaDevices::audioOutputs().isEmpty())
        return;

    auto *effect = new QSoundEffect(qApp);
    // Connected before setSource, so that no status change is missed.
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Ready) {
            effect->play();
        } else if (effect->status() == QSoundEffect::Error) {
            QApplication::beep();
            effect->deleteLater();
        }
    });
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });

    if (mode == SoundMode::Asynchronous) {
        effect->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        return;
    }
    QEventLoop loop;
    QObject::connect(effect, &QObject::destroyed, &loop, &QEventLoop::quit);
    // At the limit only the waiting ends: the effect belongs to qApp and may play on.
    QTimer::singleShot(SynchronousLimit, &loop, &QEventLoop::quit);
    effect->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    // User input is held back, so no click or key can re-enter the program during the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace oskelo
