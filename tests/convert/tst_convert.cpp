// The real oskelo-convert, run as a user runs it: files in a folder of its
// own, standard input and output, exit status and the one line on standard
// error.

#include "core/AddressFormat.h"
#include "tests/support/RoundTripTable.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces its address sanitizer with this macro, while Clang answers through __has_feature
// below. The question to Clang stands in an #if of its own because a compiler without
// __has_feature could not even parse it on the #elif line.
#define OSKELO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSKELO_UNDER_ASAN 1
#endif
#endif
#ifndef OSKELO_UNDER_ASAN
// The macro ends up as 0 or 1 and is never left undefined, so convert() can test its value with a
// plain #if.
#define OSKELO_UNDER_ASAN 0
#endif

using namespace oskelo;

// Each test puts its input files into a fresh folder, runs the program there through convert() and
// compares the exit status, both output streams and the files left behind. The exit codes expected
// are 0 for success, also when notes were printed, 1 for an input or output that fails, and 2 for
// a command line the program cannot act on.
class tst_convert : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one, so no
    // run sees the files of another.
    void init();
    void everyFormatGivesTheAddressFileBackUnchanged();
    void standardInputAndOutput();
    void badInputs_data();
    void badInputs();
    void inputsThatAreNoContactFile_data();
    void inputsThatAreNoContactFile();
    void notesWhatWasLeftOut();
    void skipsWhatAnAddressFileCannotHold();
    void xlsxOutputIsReadBackCellForCell();

private:
    // What one run left behind. The default exit code of -1 stands for a program that did not
    // start, and convert() also uses it for a crash; no test expects it.
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QString err;
    };
    // With inputFile set, the program reads its standard input from that file and input is not
    // used. Otherwise input is piped in, even when it is empty.
    Run convert(const QStringList &args, const QByteArray &input = {}, const QString &inputFile = {});
    void write(const QString &name, const QByteArray &bytes);
    QByteArray read(const QString &name) const;

    // Owns the test's folder. Assigning a new one in init() deletes the old folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> dir_;
};

void tst_convert::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Runs the program with the test's folder as working directory, so relative names in args, and the
// same names in the expected messages, refer to files there. QVERIFY cannot be used here, as it
// returns without a value; a program that does not start comes back as a default Run instead,
// whose exit code makes the caller's comparison fail.
tst_convert::Run tst_convert::convert(const QStringList &args, const QByteArray &input, const QString &inputFile)
{
    QProcess p;
    p.setWorkingDirectory(dir_->path());
#if !OSKELO_UNDER_ASAN
    // A converter that reads an endless input whole ends here with a failed
    // allocation, instead of taking the machine's memory. (The sanitizer's
    // shadow memory cannot live under such a limit.)
    p.setChildProcessModifier([] {
        // 3 GiB of address space, as soft and as hard limit. The cast comes before the shift
        // because 3 << 30 does not fit a 32-bit int. The modifier runs in the child before the
        // program is loaded, so the test process itself is not limited.
        const rlimit memory{rlim_t(3) << 30, rlim_t(3) << 30};
        ::setrlimit(RLIMIT_AS, &memory);
    });
#endif
    // Has to come before start(), since the redirection is set up when the child is launched.
    if (!inputFile.isEmpty())
        p.setStandardInputFile(inputFile);
    p.start(QStringLiteral(OSKELO_CONVERT_PROGRAM), args);
    if (!p.waitForStarted())
        return {};
    // Closing the channel is what gives the program its end of input; without it, a run that reads
    // "-" would go on waiting for more. With a redirected file there is no pipe to write to.
    if (inputFile.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    p.waitForFinished(60000);
    // exitCode() is only meaningful after a normal exit, so a crash is turned into -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

// The file is closed when f goes out of scope, so its bytes are there before the program is
// started. A check that fails marks the test as failed but returns only from this helper.
void tst_convert::write(const QString &name, const QByteArray &bytes)
{
    QFile f(dir_->filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that is missing or cannot be opened gives the same empty result as an empty file, so
// callers compare with bytes they expect to be there.
QByteArray tst_convert::read(const QString &name) const
{
    QFile f(dir_->filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The shared table of contacts, encoded in memory by the core code. It supplies the expected bytes
// without running the program.
static QByteArray roundTripBook()
{
    const QList<ContactRecord> table = roundTripTable();
    QByteArray bytes;
    encodeAddressBytes(std::vector<ContactRecord>(table.begin(), table.end()), bytes);
    return bytes;
}

// Sends one book through the chain adr, vcf, csv and back to adr. Comparing the last file with the
// first is enough for the whole chain, because a value dropped by any step would be missing at the
// end.
void tst_convert::everyFormatGivesTheAddressFileBackUnchanged()
{
    const QByteArray book = roundTripBook();
    write("book.adr", book);
    // Each step reads what the one before wrote, so the order of the pairs matters. The upper-case
    // name also checks that an extension is recognised whatever its case.
    for (const auto &[from, to] : {std::pair{"book.adr", "book.vcf"}, std::pair{"book.vcf", "BOOK.CSV"},
                                   std::pair{"BOOK.CSV", "again.adr"}}) {
        const Run r = convert({from, to});
        QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(r.err));
    }
    // Without --vcard-version the output is version 3.0.
    QVERIFY(read("book.vcf").startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    // And as 4.0, read back the same.
    QCOMPARE(convert({"--vcard-version", "4.0", "book.adr", "four.vcf"}).exitCode, 0);
    QVERIFY(read("four.vcf").startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\n"));
    QCOMPARE(convert({"four.vcf", "four.adr"}).exitCode, 0);
    QCOMPARE(read("four.adr"), book);
    // Taken away again, so that the count at the end covers just the files of the chain.
    QVERIFY(QFile::remove(dir_->filePath("four.vcf")) && QFile::remove(dir_->filePath("four.adr")));
    QVERIFY(read("BOOK.CSV").startsWith("Name,Phone,Email,"));
    QCOMPARE(read("again.adr"), book);
    // Nothing but the four files: no temporary file stays behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 4);
}

// The same chain through pipes: each run's standard output becomes the next one's input. The calls
// spell options both as "--to=vcf" and as "--to csv", and one puts an option between the two
// operands; the program has to accept all of these.
void tst_convert::standardInputAndOutput()
{
    const QByteArray book = roundTripBook();
    const Run vcf = convert({"--from", "adr", "--to=vcf", "-", "-"}, book);
    QCOMPARE(vcf.exitCode, 0);
    const Run csv = convert({"--from=vcf", "-", "--to", "csv", "-"}, vcf.out);
    QCOMPARE(csv.exitCode, 0);
    // --to wins over the extension.
    const Run adr = convert({"--from", "csv", "--to", "adr", "-", "book.vcf"}, csv.out);
    QCOMPARE(adr.exitCode, 0);
    QCOMPARE(read("book.vcf"), book);
    QVERIFY(vcf.err.isEmpty() && csv.err.isEmpty() && adr.err.isEmpty());
}

void tst_convert::badInputs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("inputName"); // written into the folder first unless empty; "x/" is a folder
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // the line on standard error, without the program's name

    QByteArray tooMany;
    for (int i = 0; i < 100000; ++i)
        tooMany += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Contact " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    const QByteArray garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xd8\x00\x10", 20);

    QTest::newRow("unreadable input") << QStringList{"missing.vcf", "out.adr"} << QString() << QByteArray() << 1
                                      << "cannot read missing.vcf: No such file or directory";
    QTest::newRow("a folder as input") << QStringList{"folder.vcf", "out.adr"} << "folder.vcf/" << QByteArray() << 1
                                       << "cannot read folder.vcf: it is a folder";
    // The literal is split so that the letters and digits after \xBB and \xA4 are not taken as
    // part of the escapes. Its eight bytes are a record start, "Ann" with its field end, and "555"
    // without one, so the input ends at offset 8.
    QTest::newRow("damaged address file")
        << QStringList{"in.adr", "out.vcf"} << "in.adr" << QByteArray("\xBB" "Ann\xA4" "555") << 1
        << "in.adr: byte 8: the file ends before its data-end byte (not an address file, or a damaged one)";
    QTest::newRow("vCard without END") << QStringList{"in.vcf", "out.adr"} << "in.vcf"
                                       << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n") << 1
                                       << "in.vcf: line 3: the contact begun on line 1 has no END:VCARD";
    // Each contact takes four lines and the book is full after 32767 of them, so the message names
    // the first line of contact 32768: 32767 * 4 + 1 = 131069.
    QTest::newRow("100,000 contacts") << QStringList{"in.vcf", "out.adr"} << "in.vcf" << tooMany << 1
                                      << "in.vcf: line 131069: more than 32767 contacts; an address book holds at most "
                                         "32767";
    // \xC5\x84 is U+0144 in UTF-8. It stands in the fourth part of ADR, the locality, which
    // becomes the field "City". The first contact could be written, but one that cannot be stops
    // the whole file.
    QTest::newRow("a character an address file cannot hold")
        << QStringList{"in.vcf", "out.adr"} << "in.vcf"
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bo\r\nADR:;;;Gda\xC5\x84sk;;;\r\nEND:VCARD\r\n")
        << 1
        << "out.adr: contact 2 (\"Bo\"): the field \"City\" holds the character \"ń\" (U+0144), which an address file "
           "cannot hold; nothing was written";
    QTest::newRow("binary garbage as vCard") << QStringList{"in.vcf", "out.csv"} << "in.vcf" << garbage << 1
                                             << "in.vcf: line 1: not a vCard (BEGIN:VCARD expected)";
    QTest::newRow("binary garbage as CSV") << QStringList{"in.csv", "out.vcf"} << "in.csv" << garbage << 1
                                           << "in.csv: line 1: the text is not UTF-8";
    // A row needs exactly as many fields as the header: this one has 1 against 2, the next case 3
    // against 2.
    QTest::newRow("CSV with a missing column") << QStringList{"in.csv", "out.vcf"} << "in.csv"
                                               << QByteArray("Name,Phone\r\nAnn\r\n") << 1
                                               << "in.csv: line 2: 1 fields where the header row has 2";
    QTest::newRow("CSV with an extra column") << QStringList{"in.csv", "out.vcf"} << "in.csv"
                                              << QByteArray("Name,Phone\r\nAnn,1,2\r\n") << 1
                                              << "in.csv: line 2: 3 fields where the header row has 2";
    // The open quote takes in everything up to the end of the input, so the message points to the
    // line where it was opened.
    QTest::newRow("CSV with an unclosed quote") << QStringList{"in.csv", "out.vcf"} << "in.csv"
                                                << QByteArray("Name,Phone\r\n\"Ann,1\r\n") << 1
                                                << "in.csv: line 2: a quoted field opened here is never closed";
    QTest::newRow("output in a missing folder") << QStringList{"in.csv", "no/such/out.vcf"} << "in.csv"
                                                << QByteArray("Name\r\nAnn\r\n") << 1
                                                << "Could not save no/such/out.vcf: No such file or directory";
    QTest::newRow("xlsx input") << QStringList{"in.xlsx", "out.csv"} << "in.xlsx" << QByteArray("PK") << 2
                                << "xlsx input is not supported; save the sheet as CSV and convert that";
    // An output format has to come from a known extension or from --to; there is no default.
    QTest::newRow("unknown extension") << QStringList{"in.csv", "out.txt"} << "in.csv" << QByteArray("Name\r\n") << 2
                                       << "cannot tell the format of out.txt from its name; give --to adr|vcf|csv";
    QTest::newRow("unknown format") << QStringList{"--to", "pdf", "in.csv", "out"} << "in.csv" << QByteArray("Name\r\n")
                                    << 2 << "unknown format \"pdf\" (adr, vcf, csv or xlsx)";
    // Standard input has no file name to take a format from, so --from is required.
    QTest::newRow("standard input without --from") << QStringList{"-", "out.vcf"} << QString() << QByteArray() << 2
                                                   << "give --from adr|vcf|csv for standard input";
    QTest::newRow("one file only") << QStringList{"in.csv"} << QString() << QByteArray() << 2
                                   << "give an input and an output file (usage: oskelo-convert [--from FORMAT] [--to "
                                      "FORMAT] IN OUT)";
    QTest::newRow("unknown option") << QStringList{"--fast", "a.vcf", "b.csv"} << QString() << QByteArray() << 2
                                    << "unknown option --fast (see --help)";
}

// Runs one row and checks that the failure gives its one line on standard error, puts nothing on
// standard output and leaves the folder as it was.
void tst_convert::badInputs()
{
    QFETCH(QStringList, args);
    QFETCH(QString, inputName);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    if (inputName.endsWith(u'/'))
        QVERIFY(QDir(dir_->path()).mkdir(inputName.chopped(1)));
    else if (!inputName.isEmpty())
        write(inputName, input);
    // An output from an earlier run, which a failed conversion leaves alone.
    const QString out = args.constLast();
    // An earlier output is planted only where the last argument is a plain file name: not an
    // option, not the input itself, not a path into another folder, and not the dotless "out" of
    // the unknown-format row. In the row with one file only, it is that file that receives the
    // text.
    const bool hadOutput = !out.startsWith(u'-') && out != inputName && out.contains(u'.') && !out.contains(u'/');
    if (hadOutput)
        write(out, "earlier output");
    // Taken after the earlier output is in place, so the same list after the run shows that no
    // file was added or removed.
    const QStringList before = QDir(dir_->path()).entryList(QDir::Files);

    const Run r = convert(args);
    QCOMPARE(r.err, "oskelo-convert: " + message + "\n");
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), before);
    if (hadOutput)
        QCOMPARE(read(out), QByteArray("earlier output"));
}

// Inputs that no reader should take whole: each is refused, at once and
// without reading more than the limit, and nothing is written.
void tst_convert::inputsThatAreNoContactFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("kind"); // what the test makes in the folder first: "fifo", "sparse" or ""
    QTest::addColumn<QString>("standardInput"); // a file to read standard input from, or empty
    QTest::addColumn<QString>("message");

    // The wording for standard input, used also where it comes from a regular file. A file given
    // by name is reported as "larger than" the limit instead.
    const QString past = "more than 256 MB, more than any address book takes";
    QTest::newRow("a device") << QStringList{"--from", "adr", "/dev/zero", "out.csv"} << "" << ""
                              << "cannot read /dev/zero: it is not a regular file";
    // An ordinary open of a FIFO for reading blocks until a writer comes, and none ever does here,
    // so a program that did not look at the file type would hang.
    QTest::newRow("a FIFO") << QStringList{"in.vcf", "out.csv"} << "fifo" << ""
                            << "cannot read in.vcf: it is not a regular file";
    QTest::newRow("a sparse file past the limit") << QStringList{"in.adr", "out.csv"} << "sparse" << ""
                                                  << "cannot read in.adr: it is larger than 256 MB, more than any "
                                                     "address book takes";
    QTest::newRow("endless standard input") << QStringList{"--from", "adr", "-", "out.csv"} << "" << "/dev/zero"
                                            << "cannot read standard input: it holds " + past;
    QTest::newRow("standard input from a file past the limit")
        << QStringList{"--from", "vcf", "-", "out.csv"} << "sparse" << "in.adr"
        << "cannot read standard input: it holds " + past;
}

void tst_convert::inputsThatAreNoContactFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, kind);
    QFETCH(QString, standardInput);
    QFETCH(QString, message);
    const QByteArray fifo = QFile::encodeName(dir_->filePath("in.vcf"));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    if (kind == "sparse") {
        // One byte past the limit, and no room taken on the disk.
        QFile big(dir_->filePath("in.adr"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // (256 << 20) + 1 is 268,435,457 bytes. resize() only extends the file, leaving a hole
        // that reads as zeros.
        QVERIFY(big.resize((qint64(256) << 20) + 1));
    }
    write("out.csv", "earlier output");

    // Only a relative name is placed in the test's folder. "/dev/zero" and the empty string, which
    // means no redirection, are passed on unchanged.
    const Run r = convert(args, {}, standardInput.startsWith(u'/') || standardInput.isEmpty()
                                        ? standardInput
                                        : dir_->filePath(standardInput));
    QCOMPARE(r.err, "oskelo-convert: " + message + "\n");
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(read("out.csv"), QByteArray("earlier output"));
}

// A PHOTO in each contact and one X-ABUID make the 3 values of the first note. The first contact
// has N but no FN, so "Smith;Ann" becomes "Ann Smith"; the second has neither. Notes are not
// failures, so the exit code is 0. The output is compared split at line feeds: the three lines
// inside the quoted Remarks appear as separate pieces, and the final line feed leaves an empty
// last one.
void tst_convert::notesWhatWasLeftOut()
{
    write("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Ann;;;\r\nORG:Acme\r\nURL:http://a.example\r\n"
                    "URL:http://b.example\r\nTEL:1\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/\r\nX-ABUID:7\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:2\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/\r\nEND:VCARD\r\n");
    const Run r = convert({"in.vcf", "out.csv"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QStringLiteral("oskelo-convert: note: 3 values not kept, no field holds them: PHOTO 2, X-ABUID 1\n"
                                   "oskelo-convert: note: 1 contact(s) had no FN; the name was made from N\n"
                                   "oskelo-convert: note: 1 contact(s) had neither FN nor N and have no name\n"));
    // What a person typed and no field holds is in Remarks, labelled.
    QCOMPARE(read("out.csv").split('\n').mid(1),
             (QList<QByteArray>{"Ann Smith,1,,,,,,,,,,\"Organization: Acme\r", "Web: http://a.example\r",
                                "Web: http://b.example\",,,\r", ",2,,,,,,,,,,,,,\r", ""}));
}

// In badInputs() one such contact stops the whole file. With --skip-unholdable only that contact
// is left out and the others are written.
void tst_convert::skipsWhatAnAddressFileCannotHold()
{
    write("in.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bo\r\nADR:;;;Gda\xC5\x84sk;;;\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Cy\r\nEND:VCARD\r\n");
    const Run r = convert({"--skip-unholdable", "in.vcf", "out.adr"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QStringLiteral("oskelo-convert: note: 1 contact(s) left out, not altered: they hold characters an "
                                   "address file cannot keep: \"Bo\" (City: \"\u0144\", U+0144)\n"));
    std::vector<ContactRecord> back;
    // Room for 10 records is more than the file needs, so the stop value shows that the data-end
    // byte was reached and not a limit.
    QCOMPARE(parseAddressBytes(read("out.adr"), back, 10).stop, ParseResult::Stop::Complete);
    QCOMPARE(back.size(), 2u);
    QCOMPARE(back[1].Name(), QStringLiteral("Cy"));
    // Into any other format every contact goes as it is.
    QCOMPARE(convert({"--skip-unholdable", "in.vcf", "out.csv"}).err, QString());
    // One header line and three contacts without line breaks, so Bo is among them.
    QCOMPARE(read("out.csv").count('\n'), 4);
}

void tst_convert::xlsxOutputIsReadBackCellForCell()
{
    // The name holds a comma and a non-ASCII letter and the remarks a line break, so both have to
    // be quoted in the CSV and must come through as single cells.
    write("in.csv", "Name,Phone,Remarks\r\n\"Zo\xc3\xab, Ann\",+1 555,\"two\r\nlines\"\r\n");
    const Run run = convert({"in.csv", "out.xlsx"});
    QCOMPARE(run.exitCode, 0);
    const testing::SheetReadBack back = testing::readSheet(dir_->filePath("out.xlsx"));
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    // The header row names every field; the contact's cells are texts, the
    // phone number too, and the line break stays inside its cell.
    QVERIFY(back.rows.size() >= 2);
    // The input has no Email column, so the header row has to come from the full list of fields
    // and not from the CSV's own header.
    QCOMPARE(back.rows[0].mid(0, 3), (QStringList{"Name", "Phone", "Email"}));
    QCOMPARE(back.rows[1].mid(0, 2), (QStringList{QString::fromUtf8("Zo\xc3\xab, Ann"), "+1 555"}));
    QVERIFY2(back.rows[1].contains("two\r\nlines"), qPrintable(back.rows[1].join(u'|')));
    QCOMPARE(back.nontext, 0);
}

// Gives a main() with a QCoreApplication, so the test needs no display. The .moc file is included
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_convert)
#include "tst_convert.moc"
