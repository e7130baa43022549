// Our vCards as other address books read them: python3-vobject, khard (a
// contact list of the exported folder) and abook's converter, each of 3.0
// and 4.0, with every name, phone and e-mail there.

#include "interchange/VCard.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// Writes the same four contacts with writeVCards, gives the file to a foreign program in a child
// process, and looks for each contact's values in the text that program prints. initTestCase runs
// first, so a missing khard or abook stops the run before any row. The data function then crosses
// two versions with three readers, and the test branches on the reader's name to prepare its files
// and arguments. The rows share one temporary directory, where each works in a folder of its own.
class tst_vcardreaders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readersFindEveryContact_data();
    void readersFindEveryContact();

private:
    QTemporaryDir dir_;
};

namespace {

struct Person
{
    // UTF-16 literals that end in a null, as QString::fromUtf16 needs when it gets no length. The
    // same texts are exported and later searched for, so the two sides can't drift apart.
    const char16_t *name, *phone, *email;
};
// Names as address books meet them: accents, an apostrophe, a single word.
// (abook shows a comma of a name with the backslash that escapes it.)
const Person People[] = {
    {u"Ann Smith", u"+1 555 0100", u"ann@example.com"},
    {u"Zoë Ødegård", u"+47 22 12 34 56", u"zoe@example.no"},
    {u"Bob O'Brien Jr.", u"(555) 0101", u"bob@example.org"},
    {u"Madonna", u"555-0102", u"m@example.net"},
};

// Gives each record a remark of two lines as well. The test doesn't look for the remark in the
// output.
std::vector<ContactRecord> people()
{
    std::vector<ContactRecord> out;
    for (const Person &p : People) {
        ContactRecord r;
        r.setName(QString::fromUtf16(p.name));
        r.setPhone(QString::fromUtf16(p.phone));
        r.setEmail(QString::fromUtf16(p.email));
        r.setRemarks(u"line 1\r\nline 2");
        out.push_back(r);
    }
    return out;
}

// Runs a program to its end and returns its standard output followed by its standard error, so a
// warning or a traceback can be searched and shows up in the failure text. The exit code is not
// looked at.
QString run(const QString &program, const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables point into the test's folder, so the tool doesn't pick up the settings or
    // address book of whoever runs the test.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Also true when the program could not be started. The text returned then holds none of the
    // contacts' values, so the caller's search fails and prints it.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("(%1 did not finish)").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

void tst_vcardreaders::initTestCase()
{
    QVERIFY(dir_.isValid());
    for (const char *tool : {"khard", "abook"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is needed (scripts/install-deps.sh)").arg(QString::fromLatin1(tool))));
}

void tst_vcardreaders::readersFindEveryContact_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("reader");
    for (const int v : {3, 4}) {
        for (const char *reader : {"vobject", "khard", "abook"})
            QTest::newRow(qPrintable(QStringLiteral("%1.0 %2").arg(v).arg(QString::fromLatin1(reader))))
                << v << QString::fromLatin1(reader);
    }
}

void tst_vcardreaders::readersFindEveryContact()
{
    QFETCH(int, version);
    QFETCH(QString, reader);
    // For example "v3-khard". The folder also serves as the child's home, and only its "book"
    // subfolder holds cards.
    const QString folder = QDir(dir_.path()).filePath(QStringLiteral("v%1-%2").arg(version).arg(reader));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/book")));
    const QString vcf = folder + QStringLiteral("/book/all.vcf");
    const QByteArray bytes = writeVCards(people(), version == 3 ? VCardVersion::V3 : VCardVersion::V4);
    {
        // The inner scope closes the file, which flushes it, before a reader opens it.
        QFile f(vcf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QString seen;
    if (reader == u"vobject") {
        // Prints one line per card. A card without a UID raises an error at c.uid.value, while
        // missing phones or e-mails just print as nothing.
        const QString script = QStringLiteral(
            "import sys, vobject\n"
            "for c in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
            "    print(c.fn.value, '|', c.uid.value, '|', ' '.join(t.value for t in c.contents.get('tel', [])), '|',\n"
            "          ' '.join(e.value for e in c.contents.get('email', [])))\n");
        seen = run(systemPython(), {QStringLiteral("-c"), script, vcf}, folder);
        // One "urn:uuid:" per person, four in all.
        QCOMPARE(seen.count(QStringLiteral("urn:uuid:")), int(std::size(People)));
    } else if (reader == u"khard") {
        // khard keeps a contact a file, as a synced folder does: the export
        // is cut into its cards.
        QVERIFY(QFile::remove(vcf));
        // Splitting at "\n" leaves any "\r" at the end of its line, and the loop puts the "\n"
        // back, so each card keeps its bytes. That is also why the end is found with startsWith
        // and not by equality.
        const QList<QByteArray> cards = bytes.split('\n');
        QByteArray card;
        int n = 0;
        for (const QByteArray &line : cards) {
            card += line + '\n';
            if (line.startsWith("END:VCARD")) {
                QFile f(QStringLiteral("%1/book/%2.vcf").arg(folder).arg(++n));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(card);
                card.clear();
            }
        }
        const QString config = folder + QStringLiteral("/khard.conf");
        QFile c(config);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write(QStringLiteral("[addressbooks]\n[[oskelo]]\npath = %1/book\n").arg(folder).toUtf8());
        // khard reads this file next, so it must be flushed by now.
        c.close();
        // Two runs, one listing phones and one e-mails; the search below needs both.
        seen = run(QStringLiteral("khard"), {QStringLiteral("-c"), config, QStringLiteral("phone"), QStringLiteral("--parsable")},
                   folder)
               + run(QStringLiteral("khard"), {QStringLiteral("-c"), config, QStringLiteral("email"), QStringLiteral("--parsable")},
                     folder);
        QVERIFY2(!seen.contains(QStringLiteral("no UID")), qPrintable(seen));
    } else {
        // No output file is named, so the converted book arrives on standard output, where run()
        // collects it.
        seen = run(QStringLiteral("abook"),
                   {QStringLiteral("--convert"), QStringLiteral("--informat"), QStringLiteral("vcard"),
                    QStringLiteral("--infile"), vcf, QStringLiteral("--outformat"), QStringLiteral("abook")},
                   folder);
    }
    // Searches the whole text, because each reader lays its output out differently.
    for (const Person &p : People) {
        for (const char16_t *value : {p.name, p.phone, p.email})
            QVERIFY2(seen.contains(QString::fromUtf16(value)),
                     qPrintable(QStringLiteral("%1 not in what %2 read:\n%3").arg(QString::fromUtf16(value), reader, seen)));
    }
}

QTEST_GUILESS_MAIN(tst_vcardreaders)
#include "tst_vcardreaders.moc"
