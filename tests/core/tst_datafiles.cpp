// The comma-separated reader of codes.txt and zipcodes.txt, fed from memory.

#include "core/DataFiles.h"

#include <QBuffer>
#include <QTest>

using namespace oskelo;

namespace {

using Entries = QList<QStringList>;

// What one whole pass leaves behind: the entries in file order, then the reader's state after the
// call that ended the loop. Status starts as Entry, a value a finished pass cannot leave there.
struct ReadOutcome
{
    Entries entries;
    DataFileReader::Status status = DataFileReader::Status::Entry;
    QString error;
    int line = 0;
};

// Calls next() until it gives something other than Entry and keeps that last status. Entries read
// before an error stay in the outcome, which is how the tests check that damage costs no earlier
// record.
ReadOutcome readAll(QIODevice &device, int fieldCount)
{
    DataFileReader reader(device, QStringLiteral("test.txt"));
    ReadOutcome out;
    while ((out.status = reader.next(fieldCount)) == DataFileReader::Status::Entry) {
        QStringList fields;
        // Fields are numbered from 0 here, while the reader's messages count them from 1.
        for (int i = 0; i < fieldCount; ++i)
            fields << reader.text(i);
        out.entries << fields;
    }
    out.error = reader.errorText();
    out.line = reader.lineNumber();
    return out;
}

// QBuffer keeps a pointer to the array, not a copy, so the bytes need a local that outlives it:
// data is declared first and therefore destroyed last.
ReadOutcome readBytes(const QByteArray &bytes, int fieldCount)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return readAll(buffer, fieldCount);
}

// Gives its bytes, then fails the read.
class FailingDevice final : public QIODevice
{
public:
    // Opens itself, because readAll() expects a device that is ready to read.
    explicit FailingDevice(QByteArray head) : head_(std::move(head)) { open(QIODevice::ReadOnly); }

protected:
    // Hands out at most maxSize bytes from where the last call stopped, then fails. With a head of
    // 27 bytes and a larger maxSize, the first call gives 27 and the second gives -1.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (given_ >= head_.size()) {
            // Set before returning, since the reader quotes this text in its own message.
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = std::min<qint64>(maxSize, head_.size() - given_);
        memcpy(data, head_.constData() + given_, size_t(n));
        given_ += n;
        return n;
    }
    // Pure virtual in QIODevice, so it has to be defined even though the device is opened for
    // reading only.
    qint64 writeData(const char *, qint64) override { return -1; }
    // QIODevice keeps no position for a sequential device, which is why given_ counts the bytes
    // here.
    bool isSequential() const override { return true; }

private:
    QByteArray head_;
    // Stays between 0 and head_.size(); reaching the size is what turns the next read into a
    // failure.
    qint64 given_ = 0;
};

} // namespace

// The macro specialises a Qt template, so it must stand at global scope, after the unnamed
// namespace has closed.
Q_DECLARE_METATYPE(DataFileReader::Status)

class tst_datafiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs a slot once for each row its namesake ending in _data adds, so the two names
    // must change together.
    void fields_data();
    void fields();
    void damage_data();
    void damage();
    void numbers_data();
    void numbers();
    void failedReadKeepsWhatCameBefore();
    void fieldsAndLineEndsAcrossBlocks();
    void endAndErrorAreFinal();
};

// Rows that must read through to End without an error. Expected values are text throughout, since
// text() does no conversion.
void tst_datafiles::fields_data()
{
    // QFETCH finds a column by this name and type at run time, so a renamed or retyped column
    // needs the same change in fields().
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<Entries>("expected");

    QTest::newRow("quoted, number, quoted") << QByteArray("\"Afghanistan\",93,\"af\"\r\n") << 3
                                           << Entries{{"Afghanistan", "93", "af"}};
    // The comma between quotes does not separate, so this line holds 4 fields and not 5. The
    // leading zeros of 00501 survive because the field stays text.
    QTest::newRow("comma inside quotes") << QByteArray("\"00501\",40.8154,-73.0451,\"Holtsville, NY\"\r\n") << 4
                                         << Entries{{"00501", "40.8154", "-73.0451", "Holtsville, NY"}};
    QTest::newRow("spaces before fields are skipped") << QByteArray("   \"a\",    1,  b\r\n") << 3
                                                      << Entries{{"a", "1", "b"}};
    QTest::newRow("spaces inside quotes are kept") << QByteArray("\"  a  \",\" \"\r\n") << 2
                                                   << Entries{{"  a  ", " "}};
    // Trailing spaces belong to a bare field, while the next row shows them dropped after a
    // closing quote.
    QTest::newRow("trailing spaces of a bare field are kept") << QByteArray("a  ,b \r\n") << 2
                                                              << Entries{{"a  ", "b "}};
    QTest::newRow("spaces after a closing quote") << QByteArray("\"a\"   ,\"b\"  \r\n") << 2
                                                  << Entries{{"a", "b"}};
    // Each of the three line ends is used once, and the fourth line ends with the file. CR LF must
    // count as one end.
    QTest::newRow("LF, CR and CR LF all end a line") << QByteArray("a,1\nb,2\rc,3\r\nd,4") << 2
                                                     << Entries{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}};
    QTest::newRow("last line without a line end") << QByteArray("\"x\",\"y\"") << 2 << Entries{{"x", "y"}};
    // A blank line must not be taken for a line with one empty field, which would be an error
    // where 2 are expected.
    QTest::newRow("blank and space-only lines are skipped")
        << QByteArray("\r\na,b\r\n\r\n    \r\n\nc,d\r\n\r\n") << 2 << Entries{{"a", "b"}, {"c", "d"}};
    // Two commas make three empty fields. Unlike a blank line, such a line is an entry.
    QTest::newRow("empty fields") << QByteArray(",,\r\n\"\",x,\"\"\r\n") << 3
                                  << Entries{{"", "", ""}, {"", "x", ""}};
    // A quote opens a quoted field only at the field's start; here it is text, so the comma after
    // c still separates.
    QTest::newRow("a quote inside a bare field is text") << QByteArray("ab\"c,d\r\n") << 2
                                                          << Entries{{"ab\"c", "d"}};
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this row
    // tells the two decodings apart.
    QTest::newRow("Windows-1252 bytes") << QByteArray("\"Z\xfcrich\",\x80 \xa4\r\n") << 2
                                        << Entries{{QString::fromUtf8("Zürich"), QString::fromUtf8("€ ¤")}};
    QTest::newRow("a quoted field may be followed by a line end") << QByteArray("\"a\"\r\n\"b\"\n") << 1
                                                                   << Entries{{"a"}, {"b"}};
    QTest::newRow("empty file") << QByteArray() << 3 << Entries{};
    QTest::newRow("only a line end") << QByteArray("\r\n") << 3 << Entries{};
}

void tst_datafiles::fields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, fieldCount);
    QFETCH(Entries, expected);
    const ReadOutcome out = readBytes(bytes, fieldCount);
    // Compared first, because a failing QCOMPARE leaves the function: a bad row then prints the
    // reader's message instead of a bare status.
    QCOMPARE(out.error, QString());
    QCOMPARE(out.status, DataFileReader::Status::End);
    QCOMPARE(out.entries, expected);
}

// Rows that must end in Error. The column "says" need only be part of the message, "line" is where
// the reader must stand, and "readBefore" holds the entries given before the damage.
void tst_datafiles::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Entries>("readBefore");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");

    // Three fields a line, as in the country file.
    QTest::newRow("a line with too few fields")
        << QByteArray("\"A\",1,\"a\"\r\n\"B\",2\r\n\"C\",3,\"c\"\r\n") << Entries{{"A", "1", "a"}} << 2
        << "test.txt, line 2: the line holds 2 field(s) where 3 are expected.";
    // Counting goes on to the end of the line, so the message says 4 and does not stop at the
    // first field too many.
    QTest::newRow("a line with too many fields")
        << QByteArray("\"A\",1,\"a\"\r\n\"B\",2,\"b\",\"x\"\r\n") << Entries{{"A", "1", "a"}} << 2
        << "test.txt, line 2: the line holds 4 field(s) where 3 are expected.";
    QTest::newRow("the last line short, without a line end") << QByteArray("\"A\",1,\"a\"\r\n\"B\"")
                                                             << Entries{{"A", "1", "a"}} << 2
                                                             << "the line holds 1 field(s)";
    // A quoted field may not run over a line end. Otherwise the quote before B on the second line
    // would close it, and the error would be a different one on another line.
    QTest::newRow("a quote never closed") << QByteArray("\"A,1,a\r\n\"B\",2,\"b\"\r\n") << Entries{} << 1
                                          << "test.txt, line 1: a quoted field has no closing quote.";
    QTest::newRow("a quote open at the end of the file") << QByteArray("\"A\",1,\"a") << Entries{} << 1
                                                         << "no closing quote";
    // The message counts fields from 1: field 1 is the one text(0) would give.
    QTest::newRow("text after a closing quote") << QByteArray("\"A\",1,\"a\"\r\n\"B\"x,2,\"b\"\r\n")
                                                << Entries{{"A", "1", "a"}} << 2
                                                << "test.txt, line 2: field 1 has more text after its closing quote.";
    // Lines far longer than any block of the reader: the report still names
    // the line they are on, the records before them are kept, and every
    // field of the line is counted, however many blocks it spans.
    QTest::newRow("a line of 64 MB") << QByteArray("\"A\",1,\"a\"\r\n") + QByteArray(64 << 20, 'x') + "\r\n"
                                     << Entries{{"A", "1", "a"}} << 2
                                     << "test.txt, line 2: the line holds 1 field(s) where 3 are expected.";
    // 8,000,000 commas separate 8,000,001 empty fields.
    QTest::newRow("8 million fields on one line") << QByteArray(8'000'000, ',') << Entries{} << 1
                                                  << "the line holds 8000001 field(s) where 3 are expected.";
    QTest::newRow("line numbers count blank lines") << QByteArray("\r\n\r\n\"A\",1\r\n") << Entries{} << 3
                                                    << "test.txt, line 3:";
}

void tst_datafiles::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Entries, readBefore);
    QFETCH(int, line);
    QFETCH(QString, says);
    const ReadOutcome out = readBytes(bytes, 3);
    QCOMPARE(out.status, DataFileReader::Status::Error);
    QCOMPARE(out.entries, readBefore);
    QCOMPARE(out.line, line);
    // The second argument prints the actual message when the expected part is not in it.
    QVERIFY2(out.error.contains(says), qPrintable(out.error));
}

// The range is that of a signed 16-bit number, -32768 to 32767, tried on both sides of each end.
// Where "ok" is false, "value" is not compared.
void tst_datafiles::numbers_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");

    QTest::newRow("plain") << QByteArray("93") << true << 93;
    QTest::newRow("negative") << QByteArray("-5") << true << -5;
    QTest::newRow("plus sign") << QByteArray("+7") << true << 7;
    // The reader skips the blanks in front but keeps those behind a bare field, so the conversion
    // itself has to accept trailing blanks.
    QTest::newRow("blanks around") << QByteArray("   42   ") << true << 42;
    QTest::newRow("quoted") << QByteArray("\"12\"") << true << 12;
    QTest::newRow("largest") << QByteArray("32767") << true << 32767;
    QTest::newRow("smallest") << QByteArray("-32768") << true << -32768;
    QTest::newRow("one past the largest") << QByteArray("32768") << false << 0;
    QTest::newRow("one below the smallest") << QByteArray("-32769") << false << 0;
    // Twenty digits exceed even 64 bits, so a conversion that computes first and checks the range
    // afterwards would overflow.
    QTest::newRow("far too long") << QByteArray("99999999999999999999") << false << 0;
    QTest::newRow("a fraction") << QByteArray("1.5") << false << 0;
    QTest::newRow("a word") << QByteArray("one") << false << 0;
    // Gives "Land",,"ld", which still has three fields: next() succeeds and only number16()
    // refuses.
    QTest::newRow("empty") << QByteArray("") << false << 0;
    QTest::newRow("a sign alone") << QByteArray("-") << false << 0;
    QTest::newRow("a blank inside") << QByteArray("1 2") << false << 0;
    QTest::newRow("hexadecimal") << QByteArray("0x10") << false << 0;
}

void tst_datafiles::numbers()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // The field under test stands in the middle of a sound line. The second line is there to show
    // whether the reader goes on after the conversion.
    QByteArray data = "\"Land\"," + field + ",\"ld\"\r\n\"Next\",1,\"nx\"\r\n";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    DataFileReader reader(buffer, QStringLiteral("codes.txt"));
    QCOMPARE(reader.next(3), DataFileReader::Status::Entry);
    std::int16_t got = 0;
    // Index 1 is the second field, hence "field 2" in the message checked below.
    QCOMPARE(reader.number16(1, got), ok);
    if (ok) {
        QCOMPARE(int(got), value);
        QCOMPARE(reader.errorText(), QString());
        QCOMPARE(reader.next(3), DataFileReader::Status::Entry);
    } else {
        QVERIFY2(reader.errorText().startsWith("codes.txt, line 1: field 2 "), qPrintable(reader.errorText()));
        // The reader stays failed: a caller that goes on gets no more entries.
        QCOMPARE(reader.next(3), DataFileReader::Status::Error);
    }
}

// The head is two whole lines of 11 bytes and 5 bytes of a third. Taking the failed read for the
// end of the file would report a line with 2 fields and hide the device's error.
void tst_datafiles::failedReadKeepsWhatCameBefore()
{
    FailingDevice device("\"A\",1,\"a\"\r\n\"B\",2,\"b\"\r\n\"C\",3");
    const ReadOutcome out = readAll(device, 3);
    QCOMPARE(out.status, DataFileReader::Status::Error);
    // The device fails at the first read after the bytes it had, which
    // comes while the third line is still open.
    QCOMPARE(out.entries, (Entries{{"A", "1", "a"}, {"B", "2", "b"}}));
    QCOMPARE(out.error, "test.txt could not be read to its end: Input/output error.");
}

void tst_datafiles::fieldsAndLineEndsAcrossBlocks()
{
    // The reader takes the file in blocks of 64 KiB; a field, a quote or a
    // CR LF pair cut by a block's end must read as if it were whole.
    const int block = 64 * 1024;
    QByteArray bytes;
    // At 65,636 characters the name is longer than one block, so the quoted field is cut by the
    // end of the first.
    const QByteArray longName(block + 100, 'x');
    bytes += "\"" + longName + "\",1\r\n";
    // Pad so that the CR of the next line is the last byte of the second block.
    const QByteArray pad(2 * block - 1 - bytes.size() - 2, 'p');
    // The first line takes 65,642 bytes and the pad 65,427; with ",2" behind it the CR lands at
    // offset 131,071 and its LF opens the third block.
    bytes += pad + ",2\r\n";
    // Guards the arithmetic above: with other lengths the CR LF pair would no longer be cut and
    // the test would prove nothing.
    QCOMPARE(bytes.at(2 * block - 1), '\r');
    // Has one field where 2 are expected, so the reader stops here and its line number shows how
    // the cut pair was counted.
    bytes += "short\r\n";
    const ReadOutcome out = readBytes(bytes, 2);
    QCOMPARE(out.status, DataFileReader::Status::Error);
    QCOMPARE(out.entries.size(), 2);
    QCOMPARE(out.entries.at(0).at(0), QString::fromLatin1(longName));
    QCOMPARE(out.entries.at(1), (QStringList{QString::fromLatin1(pad), "2"}));
    // One line break, not a CR and then an LF: the short line is line 3.
    QCOMPARE(out.line, 3);
}

void tst_datafiles::endAndErrorAreFinal()
{
    QByteArray data = "a,b\r\n";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    DataFileReader reader(buffer, QStringLiteral("t"));
    QCOMPARE(reader.next(2), DataFileReader::Status::Entry);
    QCOMPARE(reader.next(2), DataFileReader::Status::End);
    // Asking again after End must give End again, not an error or a repeated entry.
    QCOMPARE(reader.next(2), DataFileReader::Status::End);

    // The first line is a field short and the second is sound. The second call must not move on to
    // it, so the line number stays 1.
    QByteArray bad = "a\r\nb,c\r\n";
    QBuffer badBuffer(&bad);
    badBuffer.open(QIODevice::ReadOnly);
    DataFileReader failed(badBuffer, QStringLiteral("t"));
    QCOMPARE(failed.next(2), DataFileReader::Status::Error);
    QCOMPARE(failed.next(2), DataFileReader::Status::Error);
    QCOMPARE(failed.lineNumber(), 1);
}

// The reader needs no window, so the main function made here has only a QCoreApplication.
QTEST_GUILESS_MAIN(tst_datafiles)
#include "tst_datafiles.moc"
