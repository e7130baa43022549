// oskelo-convert IN OUT: converts contacts between the address file (.adr),
// vCard (.vcf), CSV (.csv) and, for output, .xlsx. "-" is standard input or
// output. Exit status: 0 converted; 1 the input could not be read or
// converted, or the output not written (nothing is written then); 2 a
// wrong command line or a format this build cannot handle.

#include "convert/XlsxOutput.h"
#include "core/AddressFile.h"
#include "core/DurableWrite.h"
#include "core/InputFile.h"
#include "interchange/ImportPlan.h"
#include "interchange/Interchange.h"
#include "interchange/VCard.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <unistd.h>

using namespace oskelo;

namespace {

constexpr int Converted = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

const char UsageText[] =
    "usage: oskelo-convert [--from FORMAT] [--to FORMAT] [--vcard-version 3.0|4.0] [--skip-unholdable] IN OUT\n"
    "Converts contacts between formats, chosen by the files' extensions:\n"
    "  adr   Oskelo address file\n"
    "  vcf   vCard (written as 3.0, or 4.0 with --vcard-version 4.0; 2.1, 3.0 and\n"
    "        4.0 are read)\n"
    "  csv   CSV, UTF-8, with a header row naming the fields\n"
    "  xlsx  spreadsheet (output only)\n"
    "--from and --to name the format of IN and OUT when their extensions do not.\n"
    "IN or OUT \"-\" is standard input or standard output.\n"
    "--skip-unholdable leaves out, with a note naming them, the contacts with\n"
    "characters an address file cannot hold, instead of failing on them.\n"
    "The output is written only when the whole input converts, and replaces\n"
    "OUT in one step. Exit status: 0 converted, 1 conversion failed, 2 usage.\n";

void say(const QString &line)
{
    const QByteArray bytes = QStringLiteral("oskelo-convert: %1\n").arg(line).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

int fail(int code, const QString &line)
{
    say(line);
    return code;
}

// A path as the messages name it; "-" is standard input or output.
QString shown(const QString &path, const QString &stream = QStringLiteral("standard input"))
{
    return path == u"-" ? stream : path;
}

// The most bytes read from an input, whatever its format: the address
// file's own limit. A full book of ordinary contacts takes about 7 MB as an
// address file and some 20 MB as vCard, so nothing real comes near it, while
// /dev/zero or an endless pipe is stopped before it takes the machine's memory.
constexpr qint64 InputLimit = AddressFileLimit;

bool readInput(const QString &path, QByteArray &bytes, QString &error)
{
    // As the program reads its own files: only a regular file, so that a
    // device or a FIFO is refused at once instead of read for ever or
    // waited on, and a file over the limit before a byte of it is read.
    if (path == u"-")
        return readInputDescriptor(STDIN_FILENO, InputLimit, bytes, error);
    return readInputFile(path, InputLimit, bytes, error);
}

bool writeOutput(const QString &path, const QByteArray &bytes, QString &error)
{
    if (path != u"-")
        return replaceFileDurably(path, bytes, &error);
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        error = QStringLiteral("could not write to standard output");
        return false;
    }
    return true;
}

// Tells what the reader left out, so that nothing goes missing unnoticed.
void reportWhatWasLeftOut(const ImportResult &read)
{
    if (!read.notKept.isEmpty()) {
        std::vector<std::pair<QString, int>> counts(read.notKept.keyValueBegin(), read.notKept.keyValueEnd());
        std::stable_sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        int total = 0;
        QStringList parts;
        for (const auto &[name, count] : counts) {
            total += count;
            parts << QStringLiteral("%1 %2").arg(name).arg(count);
        }
        say(QStringLiteral("note: %1 %2 not kept, no field holds %3: %4")
                .arg(total)
                .arg(total == 1 ? QStringLiteral("value") : QStringLiteral("values"))
                .arg(total == 1 ? QStringLiteral("it") : QStringLiteral("them"))
                .arg(parts.join(QStringLiteral(", "))));
    }
    if (read.namedFromN > 0)
        say(QStringLiteral("note: %1 contact(s) had no FN; the name was made from N").arg(read.namedFromN));
    if (read.unnamed > 0)
        say(QStringLiteral("note: %1 contact(s) had neither FN nor N and have no name").arg(read.unnamed));
}

struct Arguments
{
    QString from, to; // format names as given
    bool skipUnholdable = false;
    VCardVersion vcardVersion = VCardVersion::V3;
    QStringList files;
};

// Parses the command line; on an error returns its text.
QString parseArguments(int argc, char **argv, Arguments &args, bool &help)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QFile::decodeName(argv[i]);
        if (optionsEnded || a == u"-" || !a.startsWith(u'-')) {
            args.files << a;
        } else if (a == u"--") {
            optionsEnded = true;
        } else if (a == u"-h" || a == u"--help") {
            help = true;
        } else if (a == u"--from" || a == u"--to") {
            if (i + 1 >= argc)
                return QStringLiteral("%1 needs a format (adr, vcf, csv, xlsx)").arg(a);
            (a == u"--from" ? args.from : args.to) = QString::fromLocal8Bit(argv[++i]);
        } else if (a == u"--vcard-version" || a.startsWith(u"--vcard-version=")) {
            QString v;
            if (a.contains(u'='))
                v = a.sliced(a.indexOf(u'=') + 1);
            else if (i + 1 < argc)
                v = QString::fromLocal8Bit(argv[++i]);
            if (v == u"3.0" || v == u"3")
                args.vcardVersion = VCardVersion::V3;
            else if (v == u"4.0" || v == u"4")
                args.vcardVersion = VCardVersion::V4;
            else
                return QStringLiteral("--vcard-version takes 3.0 or 4.0");
        } else if (a == u"--skip-unholdable") {
            args.skipUnholdable = true;
        } else if (a.startsWith(u"--from=")) {
            args.from = a.sliced(7);
        } else if (a.startsWith(u"--to=")) {
            args.to = a.sliced(5);
        } else {
            return QStringLiteral("unknown option %1 (see --help)").arg(a);
        }
    }
    if (!help && args.files.size() != 2)
        return QStringLiteral("give an input and an output file (usage: oskelo-convert [--from FORMAT] [--to FORMAT] IN OUT)");
    return {};
}

// The format of `path`, from `forced` when given, else from its extension.
std::optional<ContactFormat> formatOf(const QString &forced, const QString &path, const char *option, QString &error)
{
    if (!forced.isEmpty()) {
        if (const auto f = contactFormatNamed(forced))
            return f;
        error = QStringLiteral("unknown format \"%1\" (adr, vcf, csv or xlsx)").arg(forced);
        return std::nullopt;
    }
    if (path == u"-") {
        error = QStringLiteral("give %1 adr|vcf|csv for standard %2")
                    .arg(QString::fromLatin1(option),
                         std::strcmp(option, "--from") == 0 ? QStringLiteral("input") : QStringLiteral("output"));
        return std::nullopt;
    }
    if (const auto f = contactFormatOfPath(path))
        return f;
    error = QStringLiteral("cannot tell the format of %1 from its name; give %2 adr|vcf|csv")
                .arg(path, QString::fromLatin1(option));
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    Arguments args;
    bool help = false;
    if (const QString error = parseArguments(argc, argv, args, help); !error.isEmpty())
        return fail(Usage, error);
    if (help) {
        std::fputs(UsageText, stdout);
        return Converted;
    }
    const QString &in = args.files[0];
    const QString &out = args.files[1];
    QString error;
    const auto from = formatOf(args.from, in, "--from", error);
    if (!from)
        return fail(Usage, error);
    const auto to = formatOf(args.to, out, "--to", error);
    if (!to)
        return fail(Usage, error);
    if (*from == ContactFormat::Xlsx)
        return fail(Usage, QStringLiteral("xlsx input is not supported; save the sheet as CSV and convert that"));

    QByteArray input;
    if (!readInput(in, input, error))
        return fail(Failed, QStringLiteral("cannot read %1: %2").arg(shown(in), error));
    ImportResult read = readContacts(*from, input);
    input.clear();
    if (!read.ok())
        return fail(Failed, QStringLiteral("%1: %2").arg(shown(in), read.error));
    // Pictures embedded in the cards have no file to go to here.
    if (!read.pictures.empty())
        read.notKept[QStringLiteral("PHOTO")] += int(read.pictures.size());
    reportWhatWasLeftOut(read);
    if (args.skipUnholdable && *to == ContactFormat::AddressFile) {
        std::vector<UnholdableContact> left;
        std::erase_if(read.contacts, [&, i = qsizetype(0)](const ContactRecord &r) mutable {
            auto bad = firstUnholdable(r);
            if (bad) {
                bad->index = i;
                left.push_back(std::move(*bad));
            }
            ++i;
            return bad.has_value();
        });
        if (!left.empty())
            say(QStringLiteral("note: %1 contact(s) left out, not altered: they hold characters an address file "
                               "cannot keep: %2")
                    .arg(left.size())
                    .arg(unholdableList(left)));
    }

    QByteArray output;
    bool encoded = true;
    if (*to == ContactFormat::Xlsx)
        encoded = writeXlsxContacts(read.contacts, output, error);
    else if (*to == ContactFormat::VCard)
        output = writeVCards(read.contacts, args.vcardVersion);
    else
        encoded = writeContacts(*to, read.contacts, output, error);
    const QString target = shown(out, QStringLiteral("standard output"));
    if (!encoded)
        return fail(Failed, QStringLiteral("%1: %2; nothing was written").arg(target, error));
    if (!writeOutput(out, output, error))
        return fail(Failed, error);
    return Converted;
}
