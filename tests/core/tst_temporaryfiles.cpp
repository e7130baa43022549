// The temporary files of a save: only unlocked files of our own form are
// ever removed, and a save in progress keeps its own.
#include "core/DurableWrite.h"
#include "core/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oskelo;

// Checks the temporary files of a save at three levels: the name test alone, the sweep over a
// folder, and the saves that make such files and clear them away. Every test that touches the disk
// builds its own QTemporaryDir, so nothing passes from one to the next. Results are mostly read
// back as a folder listing, where a file too many fails as surely as one missing.
class tst_temporaryfiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void names_data();
    void names();
    void onlyUnlockedLeftoversOfOursGo();
    void saveRemovesItsOwnLeftoversAndKeepsOthers();
    void linkStaysALink();
};

void tst_temporaryfiles::names_data()
{
    QTest::addColumn<QString>("name");
    // An empty forName asks about a leftover of whatever file; a given one must equal the part
    // between the leading dot and the marker.
    QTest::addColumn<QString>("forName");
    QTest::addColumn<bool>("ours");
    QTest::newRow("a leftover of book.adr") << ".book.adr.oskelo-aZ09xY" << "" << true;
    QTest::newRow("the same, asked for by name") << ".book.adr.oskelo-aZ09xY" << "book.adr" << true;
    QTest::newRow("another file's") << ".book.adr.oskelo-aZ09xY" << "oskelo.ini" << false;
    QTest::newRow("not hidden") << "book.adr.oskelo-aZ09xY" << "" << false;
    // The suffix is exactly six characters: aZ09xY passes, while five, seven or a "-" among the
    // six fail.
    QTest::newRow("suffix too short") << ".book.adr.oskelo-aZ09x" << "" << false;
    QTest::newRow("suffix too long") << ".book.adr.oskelo-aZ09xYz" << "" << false;
    QTest::newRow("suffix not letters") << ".book.adr.oskelo-aZ09x-" << "" << false;
    QTest::newRow("no name") << "..oskelo-aZ09xY" << "" << false;
    QTest::newRow("QSaveFile's form") << "book.adr.aZ09xY" << "" << false;
}

void tst_temporaryfiles::names()
{
    QFETCH(QString, name);
    QFETCH(QString, forName);
    QFETCH(bool, ours);
    QCOMPARE(isTemporaryFileName(name, forName), ours);
}

// Writes five bytes, the length that the size check after the sweep counts on. A QVERIFY that
// fails in here returns from touch alone, and the calling test runs on.
static void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("bytes");
}

void tst_temporaryfiles::onlyUnlockedLeftoversOfOursGo()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // These six must outlast the first two sweeps: a plain file, a name without the dot, a suffix
    // of three letters, and three names of the right form that belong to a locked file, a link and
    // a FIFO.
    const QStringList kept = {"book.adr", "book.adr.oskelo-aaaaaa", ".book.adr.oskelo-aaa", ".held.adr.oskelo-bbbbbb",
                              ".link.adr.oskelo-cccccc", ".fifo.adr.oskelo-dddddd"};
    touch(d.filePath("book.adr"));
    touch(d.filePath("book.adr.oskelo-aaaaaa"));
    touch(d.filePath(".book.adr.oskelo-aaa"));
    touch(d.filePath(".held.adr.oskelo-bbbbbb"));
    touch(d.filePath(".left.adr.oskelo-eeeeee"));
    touch(d.filePath(".left.ini.oskelo-ffffff"));
    QVERIFY(QFile::link(d.filePath("book.adr"), d.filePath(".link.adr.oskelo-cccccc")));
    // Opening a FIFO for reading normally blocks until a writer comes, so a sweep that did so
    // would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(d.filePath(".fifo.adr.oskelo-dddddd")).constData(), 0600), 0);

    // A save in progress holds its file locked.
    const int held = ::open(QFile::encodeName(d.filePath(".held.adr.oskelo-bbbbbb")).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    // The lock belongs to this open descriptor, so another open of the same file meets it even
    // within one process.
    QCOMPARE(::flock(held, LOCK_EX), 0);

    // With a name given, the sweep takes .left.adr's leftover and passes over .left.ini's, which
    // the next call without a name then takes.
    QCOMPARE(removeStaleTemporaryFiles(dir.path(), "left.adr"), 1);
    QVERIFY(QFile::exists(d.filePath(".left.ini.oskelo-ffffff")));
    QCOMPARE(removeStaleTemporaryFiles(dir.path()), 1);
    QStringList expected = kept;
    expected.sort();
    // QDir::System is needed for the FIFO to be listed at all.
    QCOMPARE(d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name), expected);
    QCOMPARE(QFile(d.filePath("book.adr")).size(), 5); // not through the link

    ::close(held); // the save died: its file is a leftover now
    // Closing the only descriptor released the lock, and nothing else had protected the file.
    QCOMPARE(removeStaleTemporaryFiles(dir.path()), 1);
    QVERIFY(!QFile::exists(d.filePath(".held.adr.oskelo-bbbbbb")));
}

void tst_temporaryfiles::saveRemovesItsOwnLeftoversAndKeepsOthers()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    touch(d.filePath(".book.adr.oskelo-aaaaaa"));
    touch(d.filePath(".other.adr.oskelo-aaaaaa"));
    // The save clears the leftover made for book.adr itself, not the one of other.adr.
    QVERIFY(replaceFileDurably(d.filePath("book.adr"), "new"));
    QCOMPARE(d.entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{".other.adr.oskelo-aaaaaa", "book.adr"}));

    // While a save is writing, its file is there, locked, and survives a sweep.
    SaveFileBeside save(d.filePath("book.adr"));
    QVERIFY(save.open(QIODevice::WriteOnly));
    QCOMPARE(save.write("newer"), 5);
    QCOMPARE(removeStaleTemporaryFiles(dir.path()), 1); // only the other's leftover
    // These two are book.adr and the file still being written; commit then leaves one.
    QCOMPARE(d.entryList(QDir::Files | QDir::Hidden).size(), 2);
    QVERIFY(save.commit());
    QCOMPARE(d.entryList(QDir::Files | QDir::Hidden), QStringList{"book.adr"});
    QFile f(d.filePath("book.adr"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("newer"));
}

void tst_temporaryfiles::linkStaysALink()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    QVERIFY(d.mkdir("real"));
    touch(d.filePath("real/book.adr"));
    QVERIFY(QFile::link(d.filePath("real/book.adr"), d.filePath("book.adr")));
    // The new bytes must land in the link's target: replacing the name as given would turn the
    // link into a plain file and leave the old five bytes in real/book.adr, where three are
    // expected.
    QVERIFY(replaceFileDurably(d.filePath("book.adr"), "new"));
    QVERIFY(QFileInfo(d.filePath("book.adr")).isSymLink());
    QCOMPARE(QFile(d.filePath("real/book.adr")).size(), 3);
}

QTEST_GUILESS_MAIN(tst_temporaryfiles)
#include "tst_temporaryfiles.moc"
