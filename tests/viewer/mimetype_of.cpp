// Prints the MIME type that Qt's database gives each file named on the
// command line, one a line, as a desktop built on Qt would see it.

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QMimeDatabase db;
    for (const QString &file : app.arguments().mid(1))
        out << db.mimeTypeForFile(file).name() << '\n';
    return 0;
}
