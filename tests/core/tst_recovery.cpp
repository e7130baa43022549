// The recovery scan: address-file bytes to readable text, and what a file
// that cannot be read whole looks like.

#include "core/AddressFormat.h"
#include "core/Recovery.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// The book of one contact: Ann, 555-1234, twelve empty fields, the stamp.
QByteArray annBook()
{
    // Fifteen fields, followed by the 0xB6 byte that marks the end of the data.
    return recordBytes({"Ann", "555-1234", "", "", "", "", "", "", "", "", "", "", "", "", "7/4/97 02:05 PM"})
           + bytesOf({0xB6});
}

// Puts CR LF between the lines and none after the last, so a text that ends in a line break needs
// an empty string at the end of its list.
QString lines(const QStringList &l)
{
    return l.join(QStringLiteral("\r\n"));
}

// Reads normally up to `failAt` bytes, then every read fails.
class FailingDevice final : public QIODevice
{
public:
    // Leaves the device closed; the test opens it before the scan.
    FailingDevice(QByteArray data, qint64 failAt) : data_(std::move(data)), failAt_(failAt) {}
    bool isSequential() const override { return false; }
    // Reports the whole length although reads stop at failAt_, so the size gives no hint of the
    // coming failure.
    qint64 size() const override { return data_.size(); }

protected:
    // QIODevice keeps the position of a random-access device, so pos() is used instead of a
    // counter. With failAt_ 5, a read at 0 gives at most 5 bytes and a read at 5 gives -1.
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 at = pos();
        if (at >= failAt_) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        // Ends at whichever comes first: the caller's room, the failing byte or the end of the
        // data.
        const qint64 n = std::min({max, failAt_ - at, qint64(data_.size()) - at});
        memcpy(out, data_.constData() + at, size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 failAt_;
};

} // namespace

class tst_recovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
    void everyOtherByteIsItsCharacter();
    void missingFileIsCreatedEmpty();
    void unreadableFileSaysWhereAndWhy();
    void readErrorKeepsWhatWasRead();
};

// The rows fix how the markers turn into text: 0xBB gives two line ends, 0xA4 gives one, and 0xB6
// gives two followed by END OF FILE.
void tst_recovery::texts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QStringList ann{QString(), QString(), QStringLiteral("Ann"), QStringLiteral("555-1234")};
    for (int i = 0; i < 12; ++i)
        ann << QString();
    // The three line ends between the stamp and END OF FILE are one from the stamp's 0xA4 and two
    // from 0xB6.
    ann << QStringLiteral("7/4/97 02:05 PM") << QString() << QString() << QStringLiteral("END OF FILE");
    QTest::newRow("one record") << annBook() << lines(ann);

    QTest::newRow("header only") << QByteArray(NewFileHeader) << QStringLiteral("This file created by Duvarev Erad v 1.4");

    // Save as over a longer file: the old bytes after the new data end.
    const QByteArray old = bytesOf({0xBB}) + "Zed" + bytesOf({0xA4}) + "Old phone" + bytesOf({0xA4});
    // The new data is 5 bytes long and covers the first 5 of the old file, which is why old.mid(5)
    // follows. The scan does not stop at the end marker, so the old phone number is still
    // recovered.
    QTest::newRow("saved over a longer file")
        << bytesOf({0xBB}) + "Bo" + bytesOf({0xA4, 0xB6}) + old.mid(5)
        << lines({QString(), QString(), QStringLiteral("Bo"), QString(), QString(),
                  QStringLiteral("END OF FILEOld phone"), QString()});

    // Cut inside a record: the last field without its line end, no end.
    QTest::newRow("cut inside a record") << bytesOf({0xBB}) + "Ann" + bytesOf({0xA4}) + "555-12"
                                         << lines({QString(), QString(), QStringLiteral("Ann"), QStringLiteral("555-12")});
    QTest::newRow("empty") << QByteArray() << QString();
}

// Runs the same bytes through the conversion in memory and through a real file, which must give
// the same text.
void tst_recovery::texts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(recoveryText(bytes), text);

    ProgramFixture fx;
    fx.writeFile(QStringLiteral("book.adr"), bytes);
    const RecoveryScan scan = scanFileForRecovery(fx.path(QStringLiteral("book.adr")));
    QCOMPARE(scan.text, text);
    // Complete means that the file was read to its end. It holds even for the row cut inside a
    // record, where no end marker was found.
    QVERIFY(scan.complete);
}

// Leaves out the three markers and feeds the other 253 byte values. Equal sizes show that no byte
// is dropped or widened, control characters and zero included.
void tst_recovery::everyOtherByteIsItsCharacter()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != 0xA4 && b != 0xBB && b != 0xB6)
            all.append(char(b));
    const QString text = recoveryText(all);
    QCOMPARE(text.size(), all.size());
    // Nothing is left out below 0xA4, so up to there a character's index equals its byte value.
    QCOMPARE(text.at(0x80), QChar(u'€')); // the markers all lie above 0x80
    QCOMPARE(text.at(0x41), QChar(u'A'));
    QCOMPARE(text.at(0x0D), QChar(u'\r'));
}

// Scanning a path where no file exists creates an empty file and counts as a complete scan, not as
// an error.
void tst_recovery::missingFileIsCreatedEmpty()
{
    ProgramFixture fx;
    const QString path = fx.path(QStringLiteral("none.adr"));
    const RecoveryScan scan = scanFileForRecovery(path);
    QCOMPARE(scan.text, QString());
    QVERIFY(scan.complete);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFile(path).size(), 0);
}

void tst_recovery::unreadableFileSaysWhereAndWhy()
{
    ProgramFixture fx;
    // A folder where the file should be, and a file in a missing folder.
    QVERIFY(QDir(fx.dir()).mkdir(QStringLiteral("folder.adr")));
    // Neither path can be opened or created, in contrast to the missing file above, so both scans
    // stop before the first byte.
    for (const QString &path : {fx.path(QStringLiteral("folder.adr")), fx.path(QStringLiteral("no/such.adr"))}) {
        const RecoveryScan scan = scanFileForRecovery(path);
        QVERIFY(!scan.complete);
        QCOMPARE(scan.text, QString());
        QCOMPARE(scan.stoppedAt, 0);
        QVERIFY2(recoveryStopText(scan).startsWith(QStringLiteral("Recovery stopped at byte 0: ")),
                 qPrintable(recoveryStopText(scan)));
    }
}

void tst_recovery::readErrorKeepsWhatWasRead()
{
    // Byte 5 is the first after 0xBB, "Ann" and 0xA4, so the text kept is two line ends, the name
    // and one more line end.
    FailingDevice device(annBook(), 5);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const RecoveryScan scan = scanForRecovery(device);
    QVERIFY(!scan.complete);
    QCOMPARE(scan.text, QStringLiteral("\r\n\r\nAnn\r\n"));
    // The position is the number of bytes read before the failure, and the reason is the device's
    // own error text.
    QCOMPARE(recoveryStopText(scan), QStringLiteral("Recovery stopped at byte 5: Input/output error."));
}

// The scan needs no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_recovery)
#include "tst_recovery.moc"
