// Saves killed at random moments: a process saves the address book, or runs
// the shut-down (settings file, notes, topic), in a loop, and is killed with
// SIGKILL 200 times at random points of its writes. After every kill each
// file holds one of its two versions, byte for byte, and once the program has
// started again no temporary file of a save is left beside them.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>

namespace {

const QString Writer = QStringLiteral(OSKELO_CRASH_WRITER);
constexpr int Kills = 200;

// A program directory as the writer expects it: a notes file, the topic
// folder, a settings file that names the book as the start-up file, and the
// book.
void seed(const QString &dir)
{
    QDir().mkpath(dir + "/Information");
    QFile notes(dir + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("Notes\r\n");
    notes.close();
    QFile ini(dir + "/oskelo.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[User]\r\nLoad file=1\r\nStartup file=book.adr\r\n");
    ini.close();
    // An empty book that reads completely: a restart then neither creates
    // the book nor waits out the status message of a failed read.
    QFile book(dir + "/book.adr");
    QVERIFY(book.open(QIODevice::WriteOnly));
    book.write("\xB6");
}

bool run(const QStringList &args)
{
    QProcess p;
    p.start(Writer, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file and folder below `dir`, as paths relative to it.
QStringList entries(const QString &dir)
{
    QStringList out;
    const QDir root(dir);
    for (const QString &name : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        out << name;
        if (QFileInfo(root.filePath(name)).isDir()) {
            for (const QString &inner : QDir(root.filePath(name)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
                out << name + "/" + inner;
        }
    }
    return out;
}

} // namespace

class tst_crashsafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedSaves_data();
    void killedSaves();
};

void tst_crashsafety::killedSaves_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("address book") << "address" << QStringList{"book.adr"};
    QTest::newRow("settings, notes and topic") << "shutdown"
                                               << QStringList{"oskelo.ini", "notes.txt", "Information/Topic"};
}

void tst_crashsafety::killedSaves()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, files);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());

    // The two versions of each file, as complete saves write them.
    const QString first = tmp.filePath("first"), second = tmp.filePath("second"), work = tmp.filePath("work");
    for (const QString &dir : {first, second, work})
        seed(dir);
    QVERIFY(run({mode, first, "1"}));
    QVERIFY(run({mode, second, "2"}));
    QVERIFY(run({mode, work, "1"}));
    std::map<QString, QByteArrayList> versions;
    for (const QString &file : files) {
        versions[file] = {bytesOf(first + "/" + file), bytesOf(second + "/" + file)};
        QVERIFY2(versions[file][0] != versions[file][1], qPrintable(file));
    }
    const QStringList expected = entries(work);

    const quint32 seedValue = QRandomGenerator::global()->generate();
    qInfo("random seed %u", seedValue);
    QRandomGenerator random(seedValue);
    int damaged = 0, stray = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        QProcess writer;
        writer.start(Writer, {mode, work});
        QVERIFY(writer.waitForStarted());
        // Once it is saving, anywhere within the next few saves.
        while (!writer.canReadLine())
            QVERIFY2(writer.waitForReadyRead(30000), "the writer never started saving");
        QThread::usleep(random.bounded(4000));
        writer.kill();
        QVERIFY(writer.waitForFinished(30000));

        for (const QString &file : files) {
            const QByteArray now = bytesOf(work + "/" + file);
            if (!versions[file].contains(now)) {
                ++damaged;
                qWarning("kill %d: %s holds %lld bytes, neither version", kill, qPrintable(file), now.size());
            }
        }
        QVERIFY(run({"restart", work}));
        const QStringList after = entries(work);
        if (after != expected) {
            ++stray;
            qWarning("kill %d: left behind %s", kill, qPrintable(QStringList(after).join(", ")));
        }
    }
    QCOMPARE(damaged, 0);
    QCOMPARE(stray, 0);
}

QTEST_GUILESS_MAIN(tst_crashsafety)
#include "tst_crashsafety.moc"
