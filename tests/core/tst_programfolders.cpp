#include "core/Platform.h"
#include "core/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace oskelo;

// Where the program keeps its files: beside itself when it may write there,
// else in the per-user folder, seeded once from the shipped files.
class tst_programfolders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void folderFollowsWhetherTheProgramMayWrite_data();
    void folderFollowsWhetherTheProgramMayWrite();
    void firstStartSeedsNotesAndTopics();
    void laterStartsKeepWhatTheUserHas();
    void cuesAreFoundAmongTheShippedFiles_data();
    void cuesAreFoundAmongTheShippedFiles();

private:
    static void write(const QString &path, const QByteArray &bytes);
    static QByteArray read(const QString &path);
    void ship(); // a shipped folder as the install leaves it

    std::unique_ptr<QTemporaryDir> tmp_;
    QString shipped_, perUser_, previousCurrent_;
};

void tst_programfolders::write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray tst_programfolders::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void tst_programfolders::init()
{
    previousCurrent_ = QDir::currentPath();
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    shipped_ = tmp_->filePath("lib/oskelo");
    perUser_ = tmp_->filePath("home/.local/share/Oskelo");
}

void tst_programfolders::cleanup()
{
    oskelo::testing::setProgramDirectory({});
    QDir::setCurrent(previousCurrent_);
    tmp_.reset();
}

void tst_programfolders::ship()
{
    write(shipped_ + "/notes.txt", "\r\n");
    write(shipped_ + "/Information/Welcome", "Welcome to Oskelo\r\n\r\n");
    write(shipped_ + "/Information/Keys", "F1 help\r\n");
    write(shipped_ + "/codes.txt", "Turkey,90,tr\r\n");
    // The install leaves shipped files read-only for the user.
    for (const char *f : {"/notes.txt", "/Information/Welcome", "/Information/Keys"})
        QFile::setPermissions(shipped_ + f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

void tst_programfolders::folderFollowsWhetherTheProgramMayWrite_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("programDirectory");
    QTest::addColumn<bool>("perUser");
    // A build tree or a copy of the user's: everything beside the program.
    QTest::newRow("writable") << true << "/opt/oskelo" << false;
    // Installed: what it writes goes to the per-user folder.
    QTest::newRow("read-only") << false << "/home/ann/.local/share/Oskelo" << true;
}

void tst_programfolders::folderFollowsWhetherTheProgramMayWrite()
{
    QFETCH(bool, writable);
    QFETCH(QString, programDirectory);
    QFETCH(bool, perUser);
    const ProgramFolders f = chooseProgramFolders("/opt/oskelo", writable, "/home/ann/.local/share/Oskelo");
    QCOMPARE(f.programDirectory, programDirectory);
    // The shipped files are read where they were installed, either way.
    QCOMPARE(f.shippedDirectory, QString("/opt/oskelo"));
    QCOMPARE(f.perUser, perUser);
}

void tst_programfolders::firstStartSeedsNotesAndTopics()
{
    ship();
    QString error;
    QVERIFY2(seedProgramDirectory(shipped_, perUser_, &error), qPrintable(error));
    QCOMPARE(read(perUser_ + "/notes.txt"), QByteArray("\r\n"));
    QCOMPARE(read(perUser_ + "/Information/Welcome"), QByteArray("Welcome to Oskelo\r\n\r\n"));
    QCOMPARE(read(perUser_ + "/Information/Keys"), QByteArray("F1 help\r\n"));
    // Only what the program writes back is copied; the rest is read in place.
    QCOMPARE(QDir(perUser_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"Information", "notes.txt"}));
    // The copies are the user's to rewrite at shut-down.
    QVERIFY(QFile::permissions(perUser_ + "/notes.txt") & QFile::WriteOwner);
    QVERIFY(QFile::permissions(perUser_ + "/Information/Welcome") & QFile::WriteOwner);
}

void tst_programfolders::laterStartsKeepWhatTheUserHas()
{
    ship();
    QVERIFY(seedProgramDirectory(shipped_, perUser_));
    write(perUser_ + "/notes.txt", "call Ann\r\n");
    QVERIFY(QFile::remove(perUser_ + "/Information/Keys"));
    write(perUser_ + "/Information/Welcome", "mine\r\n");

    QVERIFY(seedProgramDirectory(shipped_, perUser_));
    QCOMPARE(read(perUser_ + "/notes.txt"), QByteArray("call Ann\r\n"));
    QCOMPARE(read(perUser_ + "/Information/Welcome"), QByteArray("mine\r\n"));
    // A topic the user deleted does not come back.
    QVERIFY(!QFile::exists(perUser_ + "/Information/Keys"));

    // Lost notes come back empty rather than as an error at every start,
    // as the build does for a program run from its tree.
    QVERIFY(QFile::remove(perUser_ + "/notes.txt"));
    QVERIFY(seedProgramDirectory(shipped_, perUser_));
    QCOMPARE(read(perUser_ + "/notes.txt"), QByteArray("\r\n"));
}

void tst_programfolders::cuesAreFoundAmongTheShippedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // "shipped/" stands for the shipped folder
    QTest::newRow("shipped only") << "done.wav" << "shipped/done.wav";
    QTest::newRow("own copy first") << "buzzer.wav" << "buzzer.wav";
    QTest::newRow("nowhere") << "gone.wav" << "gone.wav";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("absolute") << "/nowhere/done.wav" << "/nowhere/done.wav";
}

void tst_programfolders::cuesAreFoundAmongTheShippedFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    write(shipped_ + "/done.wav", "RIFF");
    write(shipped_ + "/buzzer.wav", "RIFF");
    write(perUser_ + "/buzzer.wav", "RIFF");
    oskelo::testing::setProgramDirectory(shipped_);
    QVERIFY(QDir::setCurrent(perUser_));
    expected.replace("shipped/", shipped_ + "/");
    QCOMPARE(locateWaveFile(name), expected);
}

QTEST_GUILESS_MAIN(tst_programfolders)
#include "tst_programfolders.moc"
