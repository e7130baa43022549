// A program that saves the address book, or runs the shut-down (settings
// file, notes, topic), over and over, flipping between two versions of each
// file, so that a test can kill it at any moment. The program directory is
// DIR; the book is DIR/book.adr.
//
//   crash_writer address|shutdown DIR [COUNT]   COUNT saves (0: until killed);
//                                               prints "saving" once the first
//                                               save is done
//   crash_writer restart DIR                    the start-up, as the program
//                                               runs it when it starts again
#include "core/AddressFile.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/Startup.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace oskelo;

namespace {

// Version 0 and version 1 of everything, told apart by their texts and by
// the number of contacts.
void setTable(int version)
{
    ProgramState &st = state();
    st.Records.assign(1, ContactRecord());
    const int count = 40 + version;
    for (int i = 0; i < count; ++i) {
        ContactRecord r;
        r.setName(QStringLiteral("Contact %1 of version %2").arg(i).arg(version));
        r.setPhone(QStringLiteral("+1 555 %1").arg(1000 + i));
        r.setRemarks(QString(200 + 50 * version, QChar(u'a' + version)));
        st.Records.push_back(r);
    }
    st.RecordCount = std::int16_t(count);
}

class Window final : public MainWindowPort
{
public:
    int version = 0;
    QString notesText() const override { return QStringLiteral("Notes of version %1").arg(version).repeated(50 + version); }
    QString currentTopic() const override { return QStringLiteral("Topic"); }
    bool topicChanged() const override { return true; }
    QString topicText() const override { return QStringLiteral("Topic text %1\r\n").arg(version).repeated(80 + version); }
    Geometry geometryTwips() const override { return {1000.0 + version, 2000.0 + version, 6000.0 + version, 4000.0}; }
    double columnWidthTwips(int column) const override { return 1000.0 * column + version; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args[1];
    const QString dir = args[2];
    const long count = args.size() > 3 ? args[3].toLong() : 0;
    testing::setProgramDirectory(dir);
    ProgramState &st = state();
    st.SettingsPath = QDir(dir).filePath(QStringLiteral("oskelo.ini"));
    st.CurrentFilePath = QDir(dir).filePath(QStringLiteral("book.adr"));

    if (mode == u"restart") {
        Window window;
        return RunStartup({dir, {}}, window, nullptr) ? 0 : 1;
    }
    Window window;
    for (long i = 0; count == 0 || i < count; ++i) {
        const int version = int(i % 2);
        if (mode == u"address") {
            setTable(version);
            if (!WriteAddressFile(st.CurrentFilePath))
                return 1;
        } else {
            window.version = version;
            RunShutdown(window);
        }
        if (i == 0) {
            std::puts("saving");
            std::fflush(stdout);
        }
    }
    return 0;
}
