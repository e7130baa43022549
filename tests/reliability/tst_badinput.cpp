// Bad input at scale for the readers of outside bytes: a book over the
// count limit with contacts of real size, a 16 MB field, random bytes, a
// 10 MB settings file, a country file of 100,000 lines, and files that are
// not regular files. Each gives its result or a clear error, and returns.
// (A 64 MB line of a data file is tried with the data files.)

#include "core/AddressFile.h"
#include "core/AddressFormat.h"
#include "core/AddressLookup.h"
#include "core/Settings.h"
#include "profile/ProfileFile.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(15); // the same bytes every run
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Stands at the writing end of a FIFO until the test is done, so that a
// reader that opens it (which it should not) gets an empty stream instead of
// waiting for ever; says whether one did.
class FifoPartner
{
public:
    explicit FifoPartner(const QString &path) : path_(QFile::encodeName(path))
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                } else {
                    ::usleep(1000);
                }
            }
        });
    }
    ~FifoPartner()
    {
        stop_ = true;
        thread_.join();
    }
    bool readerOpenedIt() const { return opened_; }

private:
    QByteArray path_;
    std::atomic<bool> stop_{false}, opened_{false};
    std::thread thread_;
};

} // namespace

class tst_badinput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { fx = std::make_unique<ProgramFixture>(); }
    void cleanup() { fx.reset(); }

    void addressFileAtScale_data();
    void addressFileAtScale();
    void randomBytesToEveryReader();
    void settingsFileOf10MB_data();
    void settingsFileOf10MB();
    void countryFileOf100000Lines();
    void notRegularFiles_data();
    void notRegularFiles();

private:
    std::unique_ptr<ProgramFixture> fx;
};

void tst_badinput::addressFileAtScale_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("records");   // what stays loaded
    QTest::addColumn<QString>("failure"); // the start of the message, or empty for a complete read

    // Contacts of the size a real book has (about 220 bytes): 7 MB.
    QByteArray full;
    const QByteArray remarks(120, 'r');
    for (int i = 0; i <= MaxRecordCount; ++i)
        full += recordBytes({"Contact " + QByteArray::number(i), "555-0100", "someone@example.org", "1 Main Street",
                             "Springfield", "IL", "62701", "United States", "", "", "", remarks, "", "",
                             "7/4/97 02:05 PM"});
    full += char(0xB6);
    QTest::newRow("32767 contacts of real size and one more") << full << int(MaxRecordCount) << " 6 - Overflow";

    const QByteArray huge(16 * 1024 * 1024, 'h');
    QTest::newRow("a field of 16 MB") << recordBytes({"Big", "", "", "", "", "", "", "", "", "", "", huge}) + char(0xB6)
                                      << 1 << QString();
    QTest::newRow("a field of 16 MB, cut short") << recordBytes({"Big", huge}).left(8 * 1024 * 1024) << 1
                                                 << " 62 - Input past end of file";
}

void tst_badinput::addressFileAtScale()
{
    QFETCH(QByteArray, file);
    QFETCH(int, records);
    QFETCH(QString, failure);
    fx->writeFile("book.adr", file);

    QCOMPARE(ReadAddressFile(fx->path("book.adr")), failure.isEmpty());
    QCOMPARE(int(state().RecordCount), records);
    QCOMPARE(state().Records.size(), std::size_t(records) + 1);
    if (failure.isEmpty()) {
        QVERIFY(fx->dialogs.messages().isEmpty());
        // Read whole and written back byte for byte.
        QVERIFY(WriteAddressFile(fx->path("copy.adr")));
        QCOMPARE(fx->readFile("copy.adr"), file);
    } else {
        QCOMPARE(fx->dialogs.messages().size(), 1);
        QVERIFY2(fx->dialogs.messages().constFirst().startsWith(failure), qPrintable(fx->dialogs.messages().constFirst()));
    }
}

void tst_badinput::randomBytesToEveryReader()
{
    // 1 MB of noise: every reader gives a result or its error, and returns.
    const QByteArray noise = randomBytes(1024 * 1024);
    for (const char *name : {"book.adr", "oskelo.ini", "noise.pro", "codes.txt", "zipcodes.txt"})
        fx->writeFile(name, noise);

    const bool complete = ReadAddressFile(fx->path("book.adr"));
    QCOMPARE(state().Records.size(), std::size_t(state().RecordCount) + 1);
    QCOMPARE(fx->dialogs.messages().size(), complete ? 0 : 1);

    state().SettingsPath = fx->path("oskelo.ini");
    QVERIFY(ReadIniValue(UserSection, "Name").size() <= 254);
    QVERIFY(WriteIniValue(UserSection, "Name", "Ann"));
    QCOMPARE(ReadIniValue(UserSection, "Name"), QString("Ann"));

    const ProfileReadResult profile = readProfileFile(fx->path("noise.pro"));
    Q_UNUSED(profile);

    const CountryListResult countries = readCountryNames(fx->path("codes.txt"));
    QVERIFY(countries.error.isEmpty() || countries.names.size() < noise.size());
    findCountry(fx->path("codes.txt"), "Nowhere");
    findZip(fx->path("zipcodes.txt"), "62701");
}

void tst_badinput::settingsFileOf10MB_data()
{
    QTest::addColumn<QByteArray>("file");

    QByteArray many;
    for (int s = 0; many.size() < 10 * 1024 * 1024; ++s) {
        many += "[Section " + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < 50; ++k)
            many += "Key " + QByteArray::number(k) + "=" + QByteArray(40, 'v') + "\r\n";
    }
    QTest::newRow("many sections, User last") << many + "[User]\r\nName=Ann\r\n";
    QTest::newRow("one line of 10 MB") << "[User]\r\nRemark=" + QByteArray(10 * 1024 * 1024, 'x') + "\r\nName=Ann\r\n";
}

void tst_badinput::settingsFileOf10MB()
{
    QFETCH(QByteArray, file);
    fx->writeFile("oskelo.ini", file);
    state().SettingsPath = fx->path("oskelo.ini");

    readUserSettings();
    QCOMPARE(state().Settings.Name, QString("Ann"));
    QCOMPARE(ReadIniValue(UserSection, "Remark").size(), file.contains("Remark=") ? 254 : 0);

    // A write changes its one line and keeps every other byte.
    QVERIFY(WriteIniValue(UserSection, "Name", "Bob"));
    QByteArray expected = file;
    expected.replace(expected.lastIndexOf("Name=Ann"), 8, "Name=Bob");
    QCOMPARE(fx->readFile("oskelo.ini"), expected);
}

void tst_badinput::countryFileOf100000Lines()
{
    QByteArray file;
    for (int i = 0; i < 100000; ++i)
        file += "\"Country " + QByteArray::number(i) + ", the " + QByteArray::number(i) + "th\"," +
                QByteArray::number(i % 1000) + ",c" + QByteArray::number(i % 100) + "\r\n";
    fx->writeFile("codes.txt", file);

    const CountryListResult list = readCountryNames(fx->path("codes.txt"));
    QVERIFY2(list.error.isEmpty(), qPrintable(list.error));
    QCOMPARE(list.names.size(), 100000);
    QCOMPARE(list.names.constLast(), QString("Country 99999, the 99999th"));

    const CountryLookupResult last = findCountry(fx->path("codes.txt"), "Country 99999, the 99999th");
    QVERIFY(last.entry);
    QCOMPARE(last.entry->prefix, std::int16_t(999));
    QCOMPARE(countryInfoText(*last.entry).split("\r\n").constLast(), QString("Internet suffix:   .c99"));
    const CountryLookupResult missing = findCountry(fx->path("codes.txt"), "Atlantis");
    QVERIFY(!missing.entry);
    QVERIFY(missing.error.isEmpty());
}

void tst_badinput::notRegularFiles_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("fifo"); // else a character device that gives no bytes
    QTest::newRow("address file, FIFO") << "address" << true;
    QTest::newRow("address file, device") << "address" << false;
    QTest::newRow("settings file, FIFO") << "settings" << true;
}

void tst_badinput::notRegularFiles()
{
    QFETCH(QString, reader);
    QFETCH(bool, fifo);
    QString path = "/dev/null";
    if (fifo) {
        path = fx->path("pipe");
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    std::optional<FifoPartner> partner;
    if (fifo)
        partner.emplace(path);

    bool refused = false;
    if (reader == u"address") {
        state().CurrentFilePath = fx->path("kept.adr");
        ReadAddressFile(path);
        const QStringList shown = fx->dialogs.messages();
        QCOMPARE(shown.size(), 1);
        // The access error of the file commands, naming what the file is.
        refused = shown.constFirst().startsWith(" 75 - ");
        if (!refused)
            qInfo("shown: %s", qPrintable(shown.constFirst()));
    } else {
        state().SettingsPath = path;
        QCOMPARE(ReadIniValue(UserSection, "Name"), QString());
        refused = true;
    }
    if (partner)
        refused = refused && !partner->readerOpenedIt();
    partner.reset();
    QVERIFY(fifo ? QFileInfo(path).exists() && !QFileInfo(path).isFile() : true);

    // Only regular files are read, and a FIFO is not even opened.
    QVERIFY(refused);
}

QTEST_GUILESS_MAIN(tst_badinput)
#include "tst_badinput.moc"
