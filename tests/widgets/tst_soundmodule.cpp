// The sound module the programs load on their first sound: it is built
// beside them and makes a player, and the programs themselves do not load
// Qt Multimedia at start.

#include "widgets/SoundModule.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace oskelo;

class tst_soundmodule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void moduleMakesAPlayer();
    void programsDoNotLinkMultimedia_data();
    void programsDoNotLinkMultimedia();
};

void tst_soundmodule::moduleMakesAPlayer()
{
    const QDir programDir(qEnvironmentVariable("OSKELO_PROGRAM_DIR"));
    QLibrary module(programDir.filePath(QLatin1String(SoundModuleName)));
    auto make = reinterpret_cast<MakeSoundPlayer>(module.resolve(SoundModuleEntry));
    QVERIFY2(make, qPrintable(module.errorString()));
    std::unique_ptr<SoundPlayer> player(make());
    QVERIFY(player);
    // A missing file is the beep; a real one plays, or is silent without an
    // audio device. Neither may fail or block.
    player->play(programDir.filePath(QStringLiteral("no such.wav")), SoundMode::Asynchronous);
    player->play(programDir.filePath(QStringLiteral("done.wav")), SoundMode::Asynchronous);
}

void tst_soundmodule::programsDoNotLinkMultimedia_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("oskelo") << "oskelo";
    QTest::newRow("viewer") << "viewer";
}

void tst_soundmodule::programsDoNotLinkMultimedia()
{
    QFETCH(QString, program);
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("-d"), QDir(qEnvironmentVariable("OSKELO_PROGRAM_DIR")).filePath(program)});
    QVERIFY(readelf.waitForFinished(10000));
    const QByteArray needed = readelf.readAllStandardOutput();
    QVERIFY(needed.contains("libQt6Widgets"));
    QVERIFY2(!needed.contains("libQt6Multimedia"), "the program loads Qt Multimedia at start");
}

QTEST_MAIN(tst_soundmodule)
#include "tst_soundmodule.moc"
