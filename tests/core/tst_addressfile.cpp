/*
 * Checks the way of an address book between disk and the program's global state, and that a book
 * on disk survives when something goes wrong. A test puts bytes into a file or a table into
 * state(), calls ReadAddressFile or WriteAddressFile, and compares state(), the bytes on disk and
 * the messages the fixture's dialogs collected. Order matters within a test, because an incomplete
 * read changes what the next write does with the old file. The parser is also run directly, on
 * whole inputs and in pieces, to reach its limits with small data.
 */
#include "core/AddressFile.h"
#include "core/AddressFormat.h"
#include "core/Cp1252.h"
#include "core/ProgramState.h"
#include "tests/support/RoundTripTable.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

// The format as these tests build it: a record is byte 0xBB followed by fifteen fields, each
// closed by 0xA4, and byte 0xB6 ends the data. So recordBytes({"A"}) takes 1 + 1 + 15 = 17 bytes,
// the figure behind the offsets further down. In state().Records slot 0 is spare and contacts
// start at 1, while an empty vector handed to the parser is filled from 0.
class tst_addressfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void everyByteButFieldEndRoundTrips();
    void theFortyThreeByteExample();
    void longFieldsRoundTripAndAreChecked();
    void emptyTableIsOneByte();
    void readerSkipsLeadInAndGapsAndStopsAtDataEnd();
    void piecesFindWhatTheWholeInputFinds_data();
    void piecesFindWhatTheWholeInputFinds();
    void recordsOfOneLoadChangeApart();
    void preloadedBookIsTakenOnlyWhileUnchanged();
    void readFailures_data();
    void readFailures();
    void missingFileIsCreatedAndBound();
    void unopenableFilesLeaveTheStateAlone_data();
    void unopenableFilesLeaveTheStateAlone();
    void countStopsAtTheLargest16BitValue();
    void recordLargerThanItsOffsetsIsRefused_data();
    void recordLargerThanItsOffsetsIsRefused();
    void writerRefusesWhatTheFormatCannotCarry_data();
    void writerRefusesWhatTheFormatCannotCarry();
    void failedWriteKeepsTheOldFile();
    void readOnlyFolderKeepsTheOldFile();
    void folderRefusingNewFilesKeepsTheOldBook();
    void writeKeepsPermissions();
    void bookCutShortWhileBeingReadIsSurvived();
    void incompleteLoadKeepsTheOldBytesBeforeTheFirstWrite_data();
    void incompleteLoadKeepsTheOldBytesBeforeTheFirstWrite();
    void backupThatCannotBeMadeStopsTheWrite();

private:
    // Made by init() and deleted by cleanup() around each test function and each data row. Qt Test
    // calls cleanup() after a failed or skipped test too.
    ProgramFixture *fx = nullptr;
};

void tst_addressfile::init() { fx = new ProgramFixture; }
void tst_addressfile::cleanup()
{
    delete fx;
    fx = nullptr;
}

// Compares in both directions: the table with what is read back from its file, then the file with
// what is written from the table just read.
void tst_addressfile::everyByteButFieldEndRoundTrips()
{
    const QList<ContactRecord> contacts = roundTripTable();
    setTable(contacts);
    const QString path = fx->path(QStringLiteral("all.adr"));
    QVERIFY(WriteAddressFile(path));

    // Clears the state, so that what is compared next can only have come from the file.
    state() = ProgramState();
    QVERIFY(ReadAddressFile(path));
    QCOMPARE(state().RecordCount, 4);
    // A read that succeeds makes the last contact the current one.
    QCOMPARE(state().CurrentRecord, 4);
    QCOMPARE(state().CurrentFilePath, path);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(state().Records[std::size_t(k + 1)], contacts[k]);
    QVERIFY(fx->dialogs.shown().isEmpty());

    // And the bytes written the second time are the bytes read.
    const QByteArray first = fx->readFile(QStringLiteral("all.adr"));
    QVERIFY(WriteAddressFile(path));
    QCOMPARE(fx->readFile(QStringLiteral("all.adr")), first);
}

// Pins the layout byte by byte: 1 for the record start, 3 + 1 for the name and its end, 8 for the
// phone, 13 field ends (the phone's own and those of twelve empty fields), 15 for date and time,
// then the last field end and the data end, 43 in all.
void tst_addressfile::theFortyThreeByteExample()
{
    setTable({makeRecord({QStringLiteral("Ann"), QStringLiteral("555-1234"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                          {}, {}, QStringLiteral("7/4/97 02:05 PM")})});
    QVERIFY(WriteAddressFile(fx->path(QStringLiteral("ann.adr"))));
    QByteArray expected = bytesOf({0xBB}) + "Ann" + bytesOf({0xA4}) + "555-1234" + QByteArray(13, char(0xA4))
                          + "7/4/97 02:05 PM" + bytesOf({0xA4, 0xB6});
    QCOMPARE(expected.size(), 43);
    QCOMPARE(fx->readFile(QStringLiteral("ann.adr")), expected);
}

void tst_addressfile::longFieldsRoundTripAndAreChecked()
{
    // Long enough to cross every block boundary of the reader and the writer.
    QString remarks;
    // Eight characters repeated, each one byte in Windows-1252, make a field of 300,000 bytes.
    // Among them are the euro sign, which lies outside Latin-1, and U+00BB and U+00B6, whose bytes
    // mark a record start and the data end elsewhere but are plain text inside a field.
    for (int i = 0; i < 300000; ++i)
        remarks.append(QChar(u"ab\u00E9\u20AC\r\n\u00BB\u00B6"[i % 8]));
    ContactRecord r = makeRecord({QStringLiteral("Long")});
    r.setRemarks(remarks);
    // The second contact shows that the reader finds the next record again after the long field.
    setTable({r, makeRecord({QStringLiteral("After")})});
    const QString path = fx->path(QStringLiteral("long.adr"));
    QVERIFY(WriteAddressFile(path));
    QVERIFY(ReadAddressFile(path));
    QCOMPARE(state().Records[1].Remarks(), remarks);
    QCOMPARE(state().Records[2].Name(), QStringLiteral("After"));

    // The field-end character sits deep in the text, so the writer has to check the field
    // throughout and not just its beginning.
    remarks[250000] = QChar(0x00A4);
    r.setRemarks(remarks);
    setTable({r});
    QVERIFY(!WriteAddressFile(path));
    QVERIFY(fx->dialogs.messages().constLast().contains(QStringLiteral("\"Remarks\"")));
}

void tst_addressfile::emptyTableIsOneByte()
{
    setTable({});
    QVERIFY(WriteAddressFile(fx->path(QStringLiteral("empty.adr"))));
    QCOMPARE(fx->readFile(QStringLiteral("empty.adr")), bytesOf({0xB6}));
    // Also from the spare-slot table of a start without a start-up file.
    state().Records.assign(2, ContactRecord());
    // Two slots but a count of 0: the writer must go by RecordCount and not by the size of the
    // vector, or an empty contact would be written.
    state().RecordCount = 0;
    QVERIFY(WriteAddressFile(fx->path(QStringLiteral("empty.adr"))));
    QCOMPARE(fx->readFile(QStringLiteral("empty.adr")), bytesOf({0xB6}));
}

void tst_addressfile::readerSkipsLeadInAndGapsAndStopsAtDataEnd()
{
    // The header text before the first record start and the line break between records are passed
    // over. Inside a field 0xBB and 0xB6 are text, so it is the lone 0xB6 after the second record
    // that ends the data, and what follows it does not reach the table.
    const QByteArray file = QByteArray(NewFileHeader) + recordBytes({"A"}) + "\r\n"
                            + recordBytes({"B" + bytesOf({0xBB, 0xB6})}) + bytesOf({0xB6})
                            + recordBytes({"never read"}) + "tail";
    fx->writeFile(QStringLiteral("x.adr"), file);
    QVERIFY(ReadAddressFile(fx->path(QStringLiteral("x.adr"))));
    QCOMPARE(tableNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B\u00BB\u00B6")}));

    // A data-end byte in a gap ends the data there.
    fx->writeFile(QStringLiteral("y.adr"), recordBytes({"A"}) + bytesOf({0xB6}) + recordBytes({"B"}) + bytesOf({0xB6}));
    QVERIFY(ReadAddressFile(fx->path(QStringLiteral("y.adr"))));
    QCOMPARE(tableNames(), QStringList{QStringLiteral("A")});
}

void tst_addressfile::piecesFindWhatTheWholeInputFinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("maxRecords");
    QTest::addColumn<qsizetype>("maxRecordBytes");
    // Bytes from 0x80 to 0x9F are where Windows-1252 departs from Latin-1: 0x80 is the euro sign,
    // 0x8A and 0x9C are S with caron and the oe ligature, 0x93 and 0x94 are curly quotes.
    const QByteArray windows = recordBytes({"\x80uro \x8a\x9c", "\x93q\x94"}) + recordBytes({"plain"});
    QTest::newRow("lead-in, gaps, data end, tail")
        << QByteArray(NewFileHeader) + recordBytes({"A"}) + "\r\n" + windows + bytesOf({0xB6}) + recordBytes({"never"})
               + "tail"
        << qsizetype(MaxRecordCount) << MaxRecordBytes;
    QTest::newRow("cut short in a field")
        << recordBytes({"A"}) + recordBytes({"B"}) + bytesOf({0xBB}) + "Bo" + char(0xA4) + "55"
        << qsizetype(MaxRecordCount) << MaxRecordBytes;
    QTest::newRow("cut short after a record start")
        << recordBytes({"A"}) + bytesOf({0xBB}) << qsizetype(MaxRecordCount) << MaxRecordBytes;
    QTest::newRow("no data end") << recordBytes({"A"}) + recordBytes({"B"}) << qsizetype(MaxRecordCount)
                                 << MaxRecordBytes;
    // Three records against a limit of two, so the parse has to stop although the data is well
    // formed.
    QTest::newRow("too many") << recordBytes({"A"}) + recordBytes({"B"}) + recordBytes({"C"}) + bytesOf({0xB6})
                              << qsizetype(2) << MaxRecordBytes;
    // Text and field ends of the second record take 10 + 15 = 25 bytes, one more than allowed;
    // those of the first take 16.
    QTest::newRow("too large") << recordBytes({"A"}) + recordBytes({"0123456789"}) + bytesOf({0xB6})
                               << qsizetype(MaxRecordCount) << qsizetype(24);
    QTest::newRow("nothing") << QByteArray() << qsizetype(MaxRecordCount) << MaxRecordBytes;
}

// The reader's loop: each piece holds what the last one left over, then up
// to `size` new bytes.
static ParseResult parseInPieces(const QByteArray &bytes, qsizetype size, std::vector<ContactRecord> &records,
                                 qsizetype maxRecords, qsizetype maxRecordBytes)
{
    AddressParser parser(records, maxRecords, bytes.size(), maxRecordBytes);
    // Bytes before offset are consumed and bytes from end on have not been handed over yet, so a
    // piece is the range between the two.
    qsizetype offset = 0;
    qsizetype end = 0;
    for (;;) {
        // end moves on by size each time, whatever was consumed, so a record longer than one piece
        // is offered again with more of it until it is complete. With size 5, a first call that
        // consumes nothing is followed by a piece of bytes 0 to 9.
        end = std::min(bytes.size(), end + size);
        // Starts at -1, so that a feed() that asks for more without setting a count is caught
        // below.
        qsizetype consumed = -1;
        // The parser is told where the piece lies in the input and whether it is the last. For the
        // last one it has to return a result, since nothing else ends this loop.
        const auto stopped = parser.feed(QByteArrayView(bytes).sliced(offset, end - offset), offset,
                                         end == bytes.size(), consumed);
        if (stopped)
            return *stopped;
        // A count outside the piece would put offset past end and make the next slice invalid.
        // qFatal() is used because this function returns a value, which QVERIFY does not allow.
        if (consumed < 0 || consumed > end - offset)
            qFatal("a piece consumed %lld of %lld bytes", qlonglong(consumed), qlonglong(end - offset));
        offset += consumed;
    }
}

void tst_addressfile::piecesFindWhatTheWholeInputFinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, maxRecords);
    QFETCH(qsizetype, maxRecordBytes);
    std::vector<ContactRecord> whole;
    // The parse of the whole input is the measure: each piece size has to give the same stop, the
    // same offset and the same records.
    const ParseResult expected = parseAddressBytes(bytes, whole, maxRecords, maxRecordBytes);
    // With 1, a piece boundary falls after each byte. 17 is the length of recordBytes({"A"}), so
    // in the rows that begin with it the first piece ends exactly with the record, and with 16
    // just before its last field end. 100000 takes these short inputs in one piece.
    for (qsizetype size : {1, 5, 16, 17, 64, 100000}) {
        std::vector<ContactRecord> pieces;
        const ParseResult got = parseInPieces(bytes, size, pieces, maxRecords, maxRecordBytes);
        QCOMPARE(int(got.stop), int(expected.stop));
        QCOMPARE(got.offset, expected.offset);
        QCOMPARE(pieces.size(), whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k)
            QCOMPARE(pieces[k], whole[k]);
    }
    // The comparisons above would also pass if both parses decoded a character wrongly in the same
    // way, so the row with the header text is checked against the expected characters as well.
    if (!whole.empty() && bytes.startsWith(NewFileHeader))
        QCOMPARE(whole[1].Name(), QStringLiteral("\u20ACuro \u0160\u0153"));
}

void tst_addressfile::recordsOfOneLoadChangeApart()
{
    // The records of one load share their text; each must still change on
    // its own, also the last one left of a load.
    fx->writeFile(QStringLiteral("x.adr"),
                  recordBytes({"Ann", "1"}) + recordBytes({"Bob", "2"}) + recordBytes({"Cy", "3"}) + bytesOf({0xB6}));
    QVERIFY(ReadAddressFile(fx->path(QStringLiteral("x.adr"))));
    std::vector<ContactRecord> &r = state().Records;
    // Taken before the changes, so its phone must still be "1" after r[1] is given "11".
    const ContactRecord copy = r[1];
    // 500 characters in place of three cannot be fitted into the old text, so this change needs
    // new room and must not disturb the records before and after it.
    r[2].setName(QString(500, u'b'));
    r[1].setPhone(QStringLiteral("11"));
    QCOMPARE(r[1].Name(), QStringLiteral("Ann"));
    QCOMPARE(r[1].Phone(), QStringLiteral("11"));
    QCOMPARE(copy.Phone(), QStringLiteral("1"));
    QCOMPARE(r[2].Name(), QString(500, u'b'));
    QCOMPARE(r[3].Name(), QStringLiteral("Cy"));
    QCOMPARE(r[3].Phone(), QStringLiteral("3"));

    QVERIFY(ReadAddressFile(fx->path(QStringLiteral("x.adr"))));
    // Taken by value: a reference would point into the table that the next line destroys.
    ContactRecord last = state().Records[3];
    state() = ProgramState(); // the other records of the load are gone
    last.setName(QStringLiteral("Cyrus the Great"));
    // The field was empty in the file, so this also gives text to a field that had none.
    last.setZip(QStringLiteral("12345"));
    QCOMPARE(last.Name(), QStringLiteral("Cyrus the Great"));
    QCOMPARE(last.Phone(), QStringLiteral("3"));
    QCOMPARE(last.Zip(), QStringLiteral("12345"));
    QCOMPARE(last.view(Field::LastModified), QStringView());
}

void tst_addressfile::preloadedBookIsTakenOnlyWhileUnchanged()
{
    const QString path = fx->path(QStringLiteral("x.adr"));
    const QByteArray ab = recordBytes({"Ann"}) + recordBytes({"Bob"}) + bytesOf({0xB6});
    fx->writeFile(QStringLiteral("x.adr"), ab);
    {
        // The preload reads the book ahead of the load. The load may use that result only if the
        // file under this name is still the one that was read.
        BookPreload preload(path);
        QVERIFY(ReadAddressFile(path, &preload));
        QCOMPARE(tableNames(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
        QCOMPARE(state().CurrentRecord, 2);
    }
    // Changed after the early read: grown, or replaced by a file of the same size.
    for (const QByteArray &now : {recordBytes({"Ann"}) + recordBytes({"Bob"}) + recordBytes({"Cy"}) + bytesOf({0xB6}),
                                  recordBytes({"Abe"}) + recordBytes({"Bea"}) + bytesOf({0xB6})}) {
        // Written anew in each round, because the round before left the other book under this
        // name.
        fx->writeFile(QStringLiteral("x.adr"), ab);
        BookPreload preload(path);
        // The other book is made beside the first and renamed into place. The one in the second
        // round takes 39 bytes like the original, two records of 1 + 3 + 15 and the data end, so
        // its size alone cannot reveal the change.
        fx->writeFile(QStringLiteral("y.adr"), now);
        QVERIFY(QFile::remove(path) && QFile::rename(fx->path(QStringLiteral("y.adr")), path));
        QVERIFY(ReadAddressFile(path, &preload));
        // One empty slot at the front stands for the spare slot 0 of state().Records. The parser
        // appends after it, so the two vectors can be compared whole.
        std::vector<ContactRecord> expected(1);
        parseAddressBytes(now, expected, MaxRecordCount);
        QCOMPARE(state().Records, expected);
    }
    // A book cut short is reported at the load, once, as if read there.
    fx->writeFile(QStringLiteral("x.adr"), recordBytes({"Ann"}) + bytesOf({0xBB}) + "Bo");
    {
        BookPreload preload(path);
        QVERIFY(!ReadAddressFile(path, &preload));
    }
    // "Bo" is kept as a contact although the file ends before its first field end.
    QCOMPARE(tableNames(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")}));
    QCOMPARE(fx->dialogs.messages(), QStringList{QStringLiteral(" 62 - Input past end of file")});
    QCOMPARE(state().IncompleteLoadFile, QFileInfo(path).absoluteFilePath());
    // A missing book is made by the load, not by the early read.
    const QString missing = fx->path(QStringLiteral("new.adr"));
    {
        BookPreload preload(missing);
        // Gives the early read time to run, so that a file it had made would be seen by the next
        // check.
        QTest::qWait(20);
        QVERIFY(!QFileInfo::exists(missing));
        // The result is not checked: a missing book is created empty and then reads as cut short,
        // so the call returns false, as in missingFileIsCreatedAndBound().
        ReadAddressFile(missing, &preload);
    }
    QVERIFY(QFileInfo(missing).isFile());
    QCOMPARE(state().CurrentFilePath, missing);
}

void tst_addressfile::readFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");       // what the table holds afterwards
    QTest::addColumn<QString>("lastPhone");       // the phone field of the last record read
    QTest::newRow("empty file") << QByteArray() << QStringList() << QString();
    QTest::newRow("only the header text") << QByteArray(NewFileHeader) << QStringList() << QString();
    // What was read before the input ran out stays in the table: two whole records here, and in
    // the next row also one that breaks off in its phone field.
    QTest::newRow("no data end") << recordBytes({"A"}) + recordBytes({"B", "12"}) << QStringList{"A", "B"}
                                 << QStringLiteral("12");
    QTest::newRow("cut in a field") << recordBytes({"A"}) + bytesOf({0xBB}) + "Bo" + char(0xA4) + "55"
                                    << QStringList{"A", "Bo"} << QStringLiteral("55");
    // chopped(1) takes away the end of the fifteenth field. The record is kept, but the read still
    // fails.
    QTest::newRow("last field end missing") << recordBytes({"A"}).chopped(1) << QStringList{"A"} << QString();
}

void tst_addressfile::readFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QString, lastPhone);
    // None of the rows holds seven contacts, so a read that set the current contact would show.
    state().CurrentRecord = 7;
    fx->writeFile(QStringLiteral("bad.adr"), bytes);
    QVERIFY(!ReadAddressFile(fx->path(QStringLiteral("bad.adr"))));
    QCOMPARE(fx->dialogs.messages(), QStringList{QStringLiteral(" 62 - Input past end of file")});
    QCOMPARE(fx->statusWaits(), 1);
    QCOMPARE(statusPanels().panelText(1), QStringLiteral("File: ") + fx->path(QStringLiteral("bad.adr")));
    QCOMPARE(tableNames(), names);
    QCOMPARE(int(state().RecordCount), names.size());
    QCOMPARE(state().CurrentRecord, 7); // not changed on a failed read
    // The path is bound to the file although the read failed. Files that cannot be opened at all
    // leave it alone, see unopenableFilesLeaveTheStateAlone().
    QCOMPARE(state().CurrentFilePath, fx->path(QStringLiteral("bad.adr")));
    if (!names.isEmpty())
        QCOMPARE(state().Records.back().Phone(), lastPhone);
}

// A missing file is created empty and becomes the current one, yet the read returns false, because
// an empty file lacks the data-end byte.
void tst_addressfile::missingFileIsCreatedAndBound()
{
    const QString path = fx->path(QStringLiteral("new.adr"));
    QVERIFY(!ReadAddressFile(path));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(fx->dialogs.messages(), QStringList{QStringLiteral(" 62 - Input past end of file")});
    QCOMPARE(state().CurrentFilePath, path);
    QCOMPARE(state().RecordCount, 0);
}

void tst_addressfile::unopenableFilesLeaveTheStateAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/x.adr") << QStringLiteral(" 76 - Path not found");
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral(" 75 - Path/File access error (it is a folder)");
    // Neither waits for a writer nor reads without end.
    QTest::newRow("a FIFO") << QStringLiteral("fifo.adr")
                            << QStringLiteral(" 75 - Path/File access error (it is not a regular file)");
    QTest::newRow("a device") << QStringLiteral("/dev/zero")
                              << QStringLiteral(" 75 - Path/File access error (it is not a regular file)");
    QTest::newRow("a link to nothing") << QStringLiteral("dangling.adr")
                                       << QStringLiteral(" 75 - Path/File access error (it is a symbolic link to "
                                                         "%1/nowhere/book.adr, which does not exist)");
    QTest::newRow("links in a loop") << QStringLiteral("loop.adr")
                                     << QStringLiteral(" 75 - Path/File access error (it is a symbolic link that "
                                                       "leads round in a loop)");
    QTest::newRow("a file over the limit")
        << QStringLiteral("big.adr")
        << QStringLiteral(" 7 - Out of memory (the file is larger than 256 MB, the most an address file may take)");
}

void tst_addressfile::unopenableFilesLeaveTheStateAlone()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Each row gets the folder, the FIFO, the links and the big file, and its name picks the path
    // to open.
    QDir(fx->dir()).mkdir(QStringLiteral("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(fx->path(QStringLiteral("fifo.adr"))).constData(), 0600), 0);
    QVERIFY(QFile::link(fx->path(QStringLiteral("nowhere/book.adr")), fx->path(QStringLiteral("dangling.adr"))));
    // The two links point at each other. QFile::link() takes the target first and does not need it
    // to exist, which is also what allows the dangling link above.
    QVERIFY(QFile::link(fx->path(QStringLiteral("loop2.adr")), fx->path(QStringLiteral("loop.adr"))));
    QVERIFY(QFile::link(fx->path(QStringLiteral("loop.adr")), fx->path(QStringLiteral("loop2.adr"))));
    fx->writeFile(QStringLiteral("big.adr"), QByteArray());
    QVERIFY(QFile::resize(fx->path(QStringLiteral("big.adr")), AddressFileLimit + 1)); // sparse: no disk used
    // A table and a path that the refused read has to leave as they are.
    setTable({makeRecord({QStringLiteral("Kept")})});
    state().CurrentFilePath = QStringLiteral("/old.adr");
    QVERIFY(!ReadAddressFile(fx->path(name)));
    // Only the link's row names a path, and that inside the program folder;
    // arg() on the other rows would warn of a missing %1.
    QCOMPARE(fx->dialogs.messages(), QStringList{QString(message).replace(QStringLiteral("%1"), fx->dir())});
    QCOMPARE(tableNames(), QStringList{QStringLiteral("Kept")});
    QCOMPARE(state().CurrentFilePath, QStringLiteral("/old.adr"));
    // A missing file is created by a read, but the folders leading to it are not.
    QVERIFY(!QFileInfo::exists(fx->path(QStringLiteral("no"))));
    QVERIFY(!QFileInfo::exists(fx->path(QStringLiteral("nowhere")))); // nothing made where a link points
}

void tst_addressfile::countStopsAtTheLargest16BitValue()
{
    QByteArray file;
    // Two records more than fit, named by their position from 0. The read keeps the first 32767,
    // so the last name is "32766", and returns false with a single overflow message.
    for (int i = 0; i < MaxRecordCount + 2; ++i)
        file += recordBytes({QByteArray::number(i)});
    file += bytesOf({0xB6});
    fx->writeFile(QStringLiteral("big.adr"), file);
    QVERIFY(!ReadAddressFile(fx->path(QStringLiteral("big.adr"))));
    QCOMPARE(state().RecordCount, MaxRecordCount);
    QCOMPARE(state().Records.back().Name(), QString::number(MaxRecordCount - 1));
    QCOMPARE(fx->dialogs.messages().size(), 1);
    QVERIFY(fx->dialogs.messages().constFirst().startsWith(QStringLiteral(" 6 - Overflow")));

    // Exactly the largest count reads completely.
    file.clear();
    for (int i = 0; i < MaxRecordCount; ++i)
        file += recordBytes({"n"});
    file += bytesOf({0xB6});
    fx->writeFile(QStringLiteral("full.adr"), file);
    QVERIFY(ReadAddressFile(fx->path(QStringLiteral("full.adr"))));
    QCOMPARE(state().RecordCount, MaxRecordCount);
    QCOMPARE(state().CurrentRecord, MaxRecordCount);
}

void tst_addressfile::recordLargerThanItsOffsetsIsRefused_data()
{
    // A record's field ends are 32-bit offsets from its start; the limit,
    // at most 4 GiB less one, is made small here to reach it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<int>("stop");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<QStringList>("names");
    // 16 + 25 bytes of fields and their ends
    const QByteArray big = recordBytes({"A"}) + recordBytes({"0123456789"}) + bytesOf({0xB6});
    // With a limit of 25 the second record just fits. The parse ends at the data-end byte, at
    // offset 17 + 26 = 43, the last of 44 bytes.
    QTest::newRow("every record within") << big << qsizetype(25) << int(ParseResult::Stop::Complete)
                                         << big.size() - 1 << QStringList{"A", "0123456789"};
    // With one byte less the parse stops at the start of the record that is too large, offset 17,
    // and does not add it.
    QTest::newRow("one byte over") << big << qsizetype(24) << int(ParseResult::Stop::RecordTooLarge)
                                   << qsizetype(17) << QStringList{"A"};
    // No field end comes within the limit, so the parser has to apply the limit to an unfinished
    // field as well.
    QTest::newRow("over in its first field")
        << recordBytes({"A"}) + bytesOf({0xBB}) + QByteArray(100, 'x') << qsizetype(50)
        << int(ParseResult::Stop::RecordTooLarge) << qsizetype(17) << QStringList{"A"};
    // The input ends at 17 + 1 + 2 = 20. A record cut short is kept with what it has, unlike one
    // that is too large.
    QTest::newRow("cut short within the limit") << recordBytes({"A"}) + bytesOf({0xBB}) + "Bo" << qsizetype(50)
                                                << int(ParseResult::Stop::EndOfInput) << qsizetype(20)
                                                << QStringList{"A", "Bo"};
}

void tst_addressfile::recordLargerThanItsOffsetsIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, limit);
    QFETCH(int, stop);
    QFETCH(qsizetype, offset);
    QFETCH(QStringList, names);
    std::vector<ContactRecord> records;
    const ParseResult result = parseAddressBytes(bytes, records, MaxRecordCount, limit);
    QCOMPARE(int(result.stop), stop);
    QCOMPARE(result.offset, offset);
    QStringList read;
    for (const ContactRecord &r : records)
        read << r.Name();
    QCOMPARE(read, names);
}

void tst_addressfile::writerRefusesWhatTheFormatCannotCarry_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    // U+00A4 does have a byte in the code page, 0xA4, but that byte closes a field, so the text
    // would be read back as two fields.
    QTest::newRow("field end in remarks") << int(Field::Remarks) << QStringLiteral("price \u00A4 5") << QStringLiteral("Remarks");
    QTest::newRow("outside the code page") << int(Field::City) << QStringLiteral("Gda\u0144sk") << QStringLiteral("City");
    // In Windows-1252 byte 0x80 is the euro sign, which leaves the control character U+0080
    // without a byte.
    QTest::newRow("C1 control without a byte") << int(Field::Zip) << QStringLiteral("\u0080") << QStringLiteral("Zip");
}

void tst_addressfile::writerRefusesWhatTheFormatCannotCarry()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, named);
    const QString path = fx->path(QStringLiteral("book.adr"));
    // A good book is on disk first, to show that the refused write leaves it as it was.
    setTable({makeRecord({QStringLiteral("Ann")})});
    QVERIFY(WriteAddressFile(path));
    const QByteArray before = fx->readFile(QStringLiteral("book.adr"));

    ContactRecord bad = makeRecord({QStringLiteral("Bob")});
    bad.set(Field(field), text);
    // The contact that cannot be written comes second, so the refusal has to spare the old file
    // even though the first contact could have been written.
    setTable({makeRecord({QStringLiteral("Ann")}), bad});
    QVERIFY(!WriteAddressFile(path));
    QCOMPARE(fx->readFile(QStringLiteral("book.adr")), before);
    QCOMPARE(fx->dialogs.messages().size(), 1);
    const QString message = fx->dialogs.messages().constFirst();
    // The message has to name both the contact and the field, so that the user can find the text
    // to change.
    QVERIFY2(message.contains(QStringLiteral("\"Bob\"")) && message.contains(u'"' + named + u'"'), qPrintable(message));

    // Characters of the code page outside Latin-1 are fine.
    bad.set(Field(field), QStringLiteral("\u20AC 5 \u2019"));
    setTable({bad});
    QVERIFY(WriteAddressFile(path));
    QVERIFY(ReadAddressFile(path));
    QCOMPARE(state().Records[1], bad);
}

void tst_addressfile::failedWriteKeepsTheOldFile()
{
    // A file-size limit makes the write fail part-way, as a full disk would.
    const QString path = fx->path(QStringLiteral("book.adr"));
    setTable({makeRecord({QStringLiteral("Ann")})});
    QVERIFY(WriteAddressFile(path));
    const QByteArray before = fx->readFile(QStringLiteral("book.adr"));

    QList<ContactRecord> many;
    // Each record takes at least 1 + 9 + 8 + 15 = 33 bytes, so 2000 of them need 66,000 bytes or
    // more, far past the limit of 4096.
    for (int i = 0; i < 2000; ++i)
        many << makeRecord({QStringLiteral("Contact %1").arg(i), QStringLiteral("555-0000")});
    setTable(many);

    bool written = false;
    {
        // The limit holds only inside the braces. The result is kept in a variable and checked
        // after the limit is gone.
        const FileSizeLimit limit(4096);
        written = WriteAddressFile(path);
    }

    QVERIFY(!written);
    QCOMPARE(fx->readFile(QStringLiteral("book.adr")), before);
    QCOMPARE(fx->dialogs.messages().size(), 1);
    QCOMPARE(QDir(fx->dir()).entryList(QDir::Files), (QStringList{QStringLiteral("book.adr")})); // no leftovers
}

void tst_addressfile::readOnlyFolderKeepsTheOldFile()
{
    // As root, permissions do not stop a write: use a read-only mount there.
    const QString folder = fx->path(QStringLiteral("ro"));
    QDir(fx->dir()).mkdir(QStringLiteral("ro"));
    const QString path = folder + QStringLiteral("/book.adr");
    setTable({makeRecord({QStringLiteral("Ann")})});
    QVERIFY(WriteAddressFile(path));
    const QByteArray before = fx->readFile(QStringLiteral("ro/book.adr"));

    bool mounted = false;
    if (geteuid() == 0) {
        const QByteArray f = QFile::encodeName(folder);
        // First a bind mount of the folder onto itself, then a remount that makes it read-only. It
        // takes two calls because Linux ignores MS_RDONLY in the one that creates the bind.
        if (mount(f.constData(), f.constData(), nullptr, MS_BIND, nullptr) != 0
            || mount(nullptr, f.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            // The first call may have succeeded where the second failed, so the mount is undone
            // before QSKIP leaves the function.
            umount(f.constData());
            QSKIP("cannot make a read-only bind mount here");
        }
        mounted = true;
    } else {
        // Without write permission on the folder no file can be made or renamed in it, while the
        // book itself stays readable.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    setTable({makeRecord({QStringLiteral("Bob")})});
    // The result is only stored here. A check that fails returns at once, so the folder has to be
    // made writable again first, or it would stay locked after the test.
    const bool written = WriteAddressFile(path);
    if (mounted)
        umount(QFile::encodeName(folder).constData());
    else
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(!written);
    QCOMPARE(fx->readFile(QStringLiteral("ro/book.adr")), before);
    QCOMPARE(fx->dialogs.messages().size(), 1);
}

void tst_addressfile::folderRefusingNewFilesKeepsTheOldBook()
{
    // The file itself could be overwritten, but a write cut short there
    // would leave a broken book: the address book is only ever replaced.
    QDir(fx->dir()).mkdir(QStringLiteral("shared"));
    const QString path = fx->path(QStringLiteral("shared/book.adr"));
    setTable({makeRecord({QStringLiteral("Ann")})});
    QVERIFY(WriteAddressFile(path));
    const QByteArray before = fx->readFile(QStringLiteral("shared/book.adr"));
    setTable({makeRecord({QStringLiteral("Bob")})});
    bool written = true;
    {
        FolderRefusingNewFiles refusing(fx->path(QStringLiteral("shared")));
        // A reason that is not empty means the folder could not be made to refuse new files here,
        // so there is nothing to test.
        if (!refusing.reason().isEmpty())
            QSKIP(qPrintable(refusing.reason()));
        written = WriteAddressFile(path);
    }
    QVERIFY(!written);
    QCOMPARE(fx->readFile(QStringLiteral("shared/book.adr")), before);
    QCOMPARE(fx->dialogs.messages().size(), 1);
    QVERIFY2(fx->dialogs.messages().constFirst().contains(QStringLiteral("book.adr")),
             qPrintable(fx->dialogs.messages().constFirst()));
}

void tst_addressfile::writeKeepsPermissions()
{
    const QString path = fx->path(QStringLiteral("book.adr"));
    setTable({makeRecord({QStringLiteral("Ann")})});
    QVERIFY(WriteAddressFile(path));
    // Only the owner's access is required of a new file, as the other bits can depend on the
    // umask.
    const auto fresh = QFileInfo(path).permissions();
    QVERIFY(fresh & QFileDevice::ReadOwner);
    QVERIFY(fresh & QFileDevice::WriteOwner);

    // Mode 0640, or 0x6040 in Qt's flags. A write puts a new file in the old one's place, so the
    // old permissions have to be carried over, or the group could lose its access.
    const auto chosen = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(path, chosen);
    QVERIFY(WriteAddressFile(path));
    // Owner, group and others; the "user" bits repeat the owner's for us.
    QCOMPARE(QFileInfo(path).permissions() & 0x7077, chosen);
}

void tst_addressfile::bookCutShortWhileBeingReadIsSurvived()
{
    // Another program cuts the file in half and writes the rest again, over
    // and over, while the book is read: each read must end, with the whole book
    // or with its error, never with the program killed.
    QList<ContactRecord> many;
    // Each record takes at least 60 bytes, which makes a book of over a million bytes and gives
    // the cutter time to strike in the middle of a read.
    for (int i = 0; i < 20000; ++i)
        many << makeRecord({QStringLiteral("Contact %1").arg(i), QStringLiteral("555-0100"),
                            QStringLiteral("c%1@example.org").arg(i), QStringLiteral("12 Oak Street")});
    setTable(many);
    const QString path = fx->path(QStringLiteral("book.adr"));
    QVERIFY(WriteAddressFile(path));
    const QByteArray full = fx->readFile(QStringLiteral("book.adr"));

    // Writing through this descriptor changes the same file in place. A reader that had mapped the
    // file into memory would get SIGBUS on touching a page past the shortened end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    std::atomic<bool> stop{false};
    std::thread cutter([&] {
        while (!stop.load()) {
            // Cuts off the second half and puts the same bytes back, so at any moment the file
            // holds the whole book or a beginning of it.
            const qsizetype half = full.size() / 2;
            if (::ftruncate(fd, half) != 0
                || ::pwrite(fd, full.constData() + half, std::size_t(full.size() - half), half) < 0)
                break;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Either answer is right, depending on when the cut falls, so the result is ignored and
        // only the count is checked.
        ReadAddressFile(path);
        QVERIFY(state().RecordCount <= many.size());
    }
    stop = true;
    // The flag is looked at only between rounds, so join() returns after the cutter has finished
    // putting the second half back.
    cutter.join();
    ::close(fd);
    QVERIFY(ReadAddressFile(path)); // left whole by the cutter's last write
    QCOMPARE(state().RecordCount, many.size());
}

void tst_addressfile::incompleteLoadKeepsTheOldBytesBeforeTheFirstWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("existing"); // backups there before
    QTest::addColumn<QString>("kept");         // where the old bytes go; empty: no copy, no message
    QByteArray full;
    // The <= makes one record more than the table can take, so the load stops with contacts still
    // unread.
    for (int i = 0; i <= MaxRecordCount; ++i)
        full += recordBytes({"n"});
    full += bytesOf({0xB6});
    const QByteArray cut = recordBytes({"A"}) + bytesOf({0xBB}) + "Bo" + char(0xA4) + "55";
    QTest::newRow("cut short") << cut << QStringList() << "book.adr.bak";
    QTest::newRow("more than 32767 contacts") << full << QStringList() << "book.adr.bak";
    // A backup name that is taken is not used again: with .bak and .1.bak there, the next copy
    // becomes .2.bak.
    QTest::newRow("backups there already") << cut << QStringList{"book.adr.bak", "book.adr.1.bak"} << "book.adr.2.bak";
    QTest::newRow("loaded completely") << recordBytes({"A"}) + bytesOf({0xB6}) << QStringList() << "";
    // Without bytes the test writes no file, so the read itself creates it. There is nothing in it
    // to keep.
    QTest::newRow("missing, made empty") << QByteArray() << QStringList() << "";
    // This read fails as well, for want of a data-end byte, but the file holds no contact that a
    // write could destroy.
    QTest::newRow("only New's header") << QByteArray(NewFileHeader) << QStringList() << "";
}

void tst_addressfile::incompleteLoadKeepsTheOldBytesBeforeTheFirstWrite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, existing);
    QFETCH(QString, kept);
    const QString path = fx->path(QStringLiteral("book.adr"));
    if (!bytes.isEmpty())
        fx->writeFile(QStringLiteral("book.adr"), bytes);
    for (const QString &name : existing)
        fx->writeFile(name, "older backup " + name.toLatin1());
    // The answer differs from row to row and is not checked. What counts here is how the next
    // write treats the file after such a load.
    ReadAddressFile(path);
    // Drops the messages of the read, so that the count below covers the writes alone.
    fx->dialogs.clear();

    // The first change writes the table, which holds less than the file.
    setTable({makeRecord({QStringLiteral("Changed")})});
    QVERIFY(WriteAddressFile(path));
    // The old bytes are set aside by now and the file holds the table, so this write must make no
    // second copy.
    QVERIFY(WriteAddressFile(path));
    const QByteArray written = fx->readFile(QStringLiteral("book.adr"));
    QCOMPARE(written, recordBytes({"Changed"}) + bytesOf({0xB6}));
    for (const QString &name : existing)
        QCOMPARE(fx->readFile(name), "older backup " + name.toLatin1());
    QStringList expectedFiles = existing + QStringList{QStringLiteral("book.adr")};
    if (kept.isEmpty()) {
        QCOMPARE(fx->dialogs.messages(), QStringList());
    } else {
        expectedFiles << kept;
        QCOMPARE(fx->readFile(kept), bytes);
        QCOMPARE(fx->dialogs.messages().size(), 1); // once, though written twice
        QVERIFY2(fx->dialogs.messages().constFirst().contains(fx->path(kept)),
                 qPrintable(fx->dialogs.messages().constFirst()));
    }
    expectedFiles.sort();
    // Hidden files are listed too, so a leftover temporary file whose name begins with a dot would
    // be found.
    QCOMPARE(QDir(fx->dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);
}

// When the old bytes cannot be set aside, the write must not go ahead, since it would replace the
// only copy of what the load did not take in.
void tst_addressfile::backupThatCannotBeMadeStopsTheWrite()
{
    QDir(fx->dir()).mkdir(QStringLiteral("shared"));
    const QString path = fx->path(QStringLiteral("shared/book.adr"));
    const QByteArray cut = recordBytes({"A"}) + bytesOf({0xBB}) + "Bo";
    fx->writeFile(QStringLiteral("shared/book.adr"), cut);
    // The book is cut short in its second record, which is what makes the next write want a copy
    // first.
    QVERIFY(!ReadAddressFile(path));
    fx->dialogs.clear();
    setTable({makeRecord({QStringLiteral("Changed")})});
    bool written = true;
    {
        FolderRefusingNewFiles refusing(fx->path(QStringLiteral("shared")));
        if (!refusing.reason().isEmpty())
            QSKIP(qPrintable(refusing.reason()));
        written = WriteAddressFile(path);
    }
    QVERIFY(!written);
    QCOMPARE(fx->readFile(QStringLiteral("shared/book.adr")), cut);
    QCOMPARE(fx->dialogs.messages().size(), 1);
    // The message is about the backup that could not be made, so it names that file.
    QVERIFY2(fx->dialogs.messages().constFirst().contains(QStringLiteral("book.adr.bak")),
             qPrintable(fx->dialogs.messages().constFirst()));
    // Once the folder takes files again, the copy is made and the write goes ahead.
    QVERIFY(WriteAddressFile(path));
    QCOMPARE(fx->readFile(QStringLiteral("shared/book.adr.bak")), cut);
}

QTEST_GUILESS_MAIN(tst_addressfile)
#include "tst_addressfile.moc"
