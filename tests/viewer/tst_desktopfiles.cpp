/*
 * Checks the desktop entries and the MIME package first as source text and then as an installed
 * set. install() runs CMake's install step into a folder under tmp_, and the later tests point
 * child processes at that folder through XDG_DATA_HOME. There typesOf() asks Qt and gioTypesOf()
 * asks GLib for the types of sample files, and the last test has gio start a stub viewer. Tests
 * skip themselves, or leave out single checks, when an optional tool is absent.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The freedesktop files that make a profile file open in the viewer: valid,
// installed where the desktop looks, and giving profile files (and only
// them) the profile type.
class tst_desktopfiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void entriesAreValid_data();
    void entriesAreValid();
    void mimePackageIsValid();
    void viewerOpensTheProfileType();
    void installPutsThemWhereTheDesktopLooks();
    void profileFilesGetTheirType();
    void otherProFilesKeepTheirType();
    void openingAProfileStartsTheViewerWithItsPath();

private:
    struct Run
    {
        // Stays -1 unless the program ended normally, so a timeout, a failed start or a crash
        // cannot pass for exit code 0.
        int code = -1;
        QString out, err;
    };
    static Run run(const QString &program, const QStringList &args,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    static QString tool(const QString &name);
    QString install(const QString &prefix) const;
    // The types Qt's database gives, then those GLib's gives when its gio
    // tool is there (the desktops built on GTK ask GLib).
    QStringList typesOf(const QString &dataHome, const QStringList &files) const;
    QStringList gioTypesOf(const QString &dataHome, const QStringList &files) const;
    QString file(const QString &name) const { return QString(OSKELO_DESKTOP_SOURCE_DIR) + "/" + name; }
    static QString readText(const QString &path);
    static QString profileType(const QString &xml);

    // Each installing test takes its own subfolder as prefix (install, alone, shared, open), so
    // the types one test adds cannot change what another sees.
    QTemporaryDir tmp_;
};

tst_desktopfiles::Run tst_desktopfiles::run(const QString &program, const QStringList &args,
                                            const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    // waitForFinished() also gives false for a program that never started, so that case returns
    // here too, with code still -1. After kill() the second wait lets the child end before p is
    // destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString tst_desktopfiles::tool(const QString &name) { return QStandardPaths::findExecutable(name); }

QString tst_desktopfiles::readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString tst_desktopfiles::profileType(const QString &xml)
{
    // The group catches what stands between the quotes, so type="a/b" gives a/b. Only the first
    // match counts, and text without one, such as that of an unreadable file, gives an empty
    // string.
    const QRegularExpressionMatch m = QRegularExpression("<mime-type type=\"([^\"]+)\"").match(xml);
    return m.hasMatch() ? m.captured(1) : QString();
}

void tst_desktopfiles::initTestCase() { QVERIFY(tmp_.isValid()); }

void tst_desktopfiles::entriesAreValid_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("oskelo") << "oskelo.desktop";
    QTest::newRow("viewer") << "viewer.desktop";
}

void tst_desktopfiles::entriesAreValid()
{
    QFETCH(QString, name);
    const QString validate = tool("desktop-file-validate");
    if (validate.isEmpty())
        QSKIP("needs desktop-file-validate (Debian desktop-file-utils)");
    const Run r = run(validate, {file(name)});
    // Hints and warnings count too: the output must be empty.
    QCOMPARE(r.out + r.err, QString());
    QCOMPARE(r.code, 0);
}

void tst_desktopfiles::mimePackageIsValid()
{
    const QString xmllint = tool("xmllint");
    if (xmllint.isEmpty())
        QSKIP("needs xmllint (Debian libxml2-utils)");
    const Run r = run(xmllint, {"--noout", file("oskelo-profile.xml")});
    QCOMPARE(r.out + r.err, QString());
    QCOMPARE(r.code, 0);
    const QString xml = readText(file("oskelo-profile.xml"));
    QVERIFY(xml.contains("xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\""));
    // A glob without a weight has 50, so this pattern ties with another program's plain "*.pro"
    // instead of beating it. The tie lets the contents decide, which otherProFilesKeepTheirType()
    // relies on.
    QVERIFY(xml.contains("<glob pattern=\"*.pro\" weight=\"50\"/>"));
    QVERIFY(xml.contains("<match type=\"byte\" value=\"0xbb\" offset=\"0\"/>"));
}

void tst_desktopfiles::viewerOpensTheProfileType()
{
    const QString entry = readText(file("viewer.desktop"));
    const QString type = profileType(readText(file("oskelo-profile.xml")));
    QCOMPARE(type, QString("application/x-oskelo-profile"));
    // The line breaks on both sides make these whole-line matches: Exec must be exactly this, with
    // %f for one file path, and MimeType must list the profile type and no other.
    QVERIFY(entry.contains("\nExec=viewer %f\n"));
    QVERIFY(entry.contains("\nMimeType=" + type + ";\n"));
    QVERIFY(readText(file("oskelo.desktop")).contains("\nExec=oskelo\n"));
}

QString tst_desktopfiles::install(const QString &prefix) const
{
    const Run r = run(QString(OSKELO_CMAKE_COMMAND),
                      {"--install", QString(OSKELO_BUILD_DIR), "--component", "desktop", "--prefix", prefix});
    // On failure the command's output is returned, so QCOMPARE(install(prefix), QString()) prints
    // the reason.
    return r.code == 0 ? QString() : r.out + r.err;
}

void tst_desktopfiles::installPutsThemWhereTheDesktopLooks()
{
    const QString prefix = tmp_.path() + "/install";
    QCOMPARE(install(prefix), QString());
    for (const char *name : {"oskelo.desktop", "viewer.desktop"})
        QCOMPARE(readText(prefix + "/share/applications/" + name), readText(file(name)));
    QCOMPARE(readText(prefix + "/share/mime/packages/oskelo-profile.xml"), readText(file("oskelo-profile.xml")));
    // The install rebuilt the caches, so the desktop knows the type and its program.
    if (!tool("update-mime-database").isEmpty())
        QVERIFY(QFile::exists(prefix + "/share/mime/mime.cache"));
    // mimeinfo.cache maps a type to the programs that open it. It is written by
    // update-desktop-database, so it is looked for only where that tool exists.
    if (!tool("update-desktop-database").isEmpty())
        QVERIFY(readText(prefix + "/share/applications/mimeinfo.cache")
                    .contains("application/x-oskelo-profile=viewer.desktop;"));
}

QStringList tst_desktopfiles::typesOf(const QString &dataHome, const QStringList &files) const
{
    // The lookup runs in a child process with its own environment, so each call sees the given
    // data home first. XDG_DATA_DIRS is fixed to the system folders so that the session's own
    // value does not change the answer.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    const Run r = run(QString(OSKELO_MIMETYPE_PROGRAM), files, env);
    // Each type ends with a line break, so without SkipEmptyParts two types would give three
    // entries, the last one empty.
    return r.out.split(u'\n', Qt::SkipEmptyParts);
}

QStringList tst_desktopfiles::gioTypesOf(const QString &dataHome, const QStringList &files) const
{
    const QString gio = tool("gio");
    if (gio.isEmpty())
        return {};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    env.insert("GIO_USE_VFS", "local");
    QStringList types;
    for (const QString &f : files) {
        const Run r = run(gio, {"info", "-a", "standard::content-type", f}, env);
        const QRegularExpressionMatch m = QRegularExpression("standard::content-type: (\\S+)").match(r.out);
        // A file without a type still adds an entry, the error text in parentheses, so the list
        // stays in step with files and a failed comparison shows the cause.
        types << (m.hasMatch() ? m.captured(1) : "(" + r.err.trimmed() + ")");
    }
    return types;
}

static void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed QVERIFY would return only from this function and let the test go on, so a failed
    // write ends the whole run instead.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// 0xBB opens the record, 0xA4 ends each field and 0xB6 ends the data: two filled fields and 13
// empty ones make 15. The literal is split because a hex escape takes in every hex digit that
// follows, so without the split the first escape would swallow the A of Ann and the second the
// fives.
static const QByteArray Profile = QByteArray("\xBB" "Ann\xA4" "555\xA4") + QByteArray(13, '\xA4') + "\xB6";
static const QByteArray QmakeProject = "TEMPLATE = app\nSOURCES += main.cpp\n";

void tst_desktopfiles::profileFilesGetTheirType()
{
    if (tool("update-mime-database").isEmpty())
        QSKIP("needs update-mime-database (Debian shared-mime-info)");
    const QString prefix = tmp_.path() + "/alone";
    QCOMPARE(install(prefix), QString());
    write(tmp_.path() + "/Ann Example.pro", Profile);
    // The first byte is 0xB6 and not 0xBB, so the byte match checked in mimePackageIsValid() does
    // not fit and the file's name has to give the type.
    write(tmp_.path() + "/empty contact.pro", "\xB6");
    const QStringList files = {tmp_.path() + "/Ann Example.pro", tmp_.path() + "/empty contact.pro"};
    const QStringList expected = {"application/x-oskelo-profile", "application/x-oskelo-profile"};
    QCOMPARE(typesOf(prefix + "/share", files), expected);
    if (!tool("gio").isEmpty())
        QCOMPARE(gioTypesOf(prefix + "/share", files), expected);
}

void tst_desktopfiles::otherProFilesKeepTheirType()
{
    const QString update = tool("update-mime-database");
    if (update.isEmpty())
        QSKIP("needs update-mime-database (Debian shared-mime-info)");
    // Another program's type for "*.pro" files that are text, installed as
    // such programs install theirs.
    const QString prefix = tmp_.path() + "/shared";
    QCOMPARE(install(prefix), QString());
    write(prefix + "/share/mime/packages/other-pro.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
          "  <mime-type type=\"text/x-qmake-project\">\n"
          "    <comment>qmake project</comment>\n"
          "    <sub-class-of type=\"text/plain\"/>\n"
          "    <glob pattern=\"*.pro\"/>\n"
          "  </mime-type>\n"
          "</mime-info>\n");
    // The package was added after install() had rebuilt the database, so it is rebuilt here.
    // update-mime-database warns about a folder outside the XDG search path, and the error output
    // must be empty, so the prefix is made the data home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", prefix + "/share");
    const Run r = run(update, {prefix + "/share/mime"}, env);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);

    write(tmp_.path() + "/Ann Example.pro", Profile);
    write(tmp_.path() + "/project.pro", QmakeProject);
    const QStringList files = {tmp_.path() + "/Ann Example.pro", tmp_.path() + "/project.pro"};
    const QStringList expected = {"application/x-oskelo-profile", "text/x-qmake-project"};
    QCOMPARE(typesOf(prefix + "/share", files), expected);
    if (!tool("gio").isEmpty())
        QCOMPARE(gioTypesOf(prefix + "/share", files), expected);
}

void tst_desktopfiles::openingAProfileStartsTheViewerWithItsPath()
{
    // What a file manager does on a double click, through GLib: the default
    // program for the file's type, started with the file's path. A stand-in
    // "viewer" early in PATH notes the arguments it was given.
    const QString gio = tool("gio");
    if (gio.isEmpty() || tool("update-mime-database").isEmpty() || tool("update-desktop-database").isEmpty())
        QSKIP("needs gio, update-mime-database and update-desktop-database");
    const QString prefix = tmp_.path() + "/open";
    QCOMPARE(install(prefix), QString());
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    const QString args = prefix + "/args";
    // The stub writes each argument on its own line, so a path broken at its blanks would show as
    // three lines instead of one. The shell creates the file before the loop writes to it, which
    // is why the wait below asks for text as well as for the file.
    write(prefix + "/bin/viewer",
          QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n").arg(args).toUtf8());
    QVERIFY(QFile::setPermissions(prefix + "/bin/viewer", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString profile = tmp_.path() + "/My Friends/Ann Example.pro";
    QVERIFY(QDir().mkpath(tmp_.path() + "/My Friends"));
    write(profile, Profile);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The entry names just "viewer", so the stub must come before an installed one in PATH.
    env.insert("PATH", prefix + "/bin:" + env.value("PATH"));
    env.insert("XDG_DATA_HOME", prefix + "/share");
    env.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    // A mimeapps.list among the user's settings could name another default program, so the
    // settings folder is moved into the prefix.
    env.insert("XDG_CONFIG_HOME", prefix + "/config");
    env.insert("GIO_USE_VFS", "local");
    const Run r = run(gio, {"open", profile}, env);
    QCOMPARE(r.code, 0);
    // The program is started in the background; give it a moment.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args) && !readText(args).isEmpty(), 10000);
    QCOMPARE(readText(args), profile + "\n");
}

QTEST_GUILESS_MAIN(tst_desktopfiles)
#include "tst_desktopfiles.moc"
