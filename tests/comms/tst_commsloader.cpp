// The program's side of the communication tools, as the program links it:
// where the module beside the program cannot be loaded (this test's folder
// holds none), each of its menu commands says which windows it stands
// behind, and opens none.

#include "tests/mainwindow/MainWindowHarness.h"

using namespace oskelo;
using namespace oskelo::testing;

class tst_commsloader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moduleMissing_data();
    void moduleMissing();
};

void tst_commsloader::moduleMissing_data()
{
    QTest::addColumn<QString>("item");
    for (const char *item : {"mnuDialer", "mnuEmailClient", "mnuFinger", "mnuSync"})
        QTest::newRow(item) << QString::fromLatin1(item);
}

void tst_commsloader::moduleMissing()
{
    QFETCH(QString, item);
    MainWindowHarness h;
    h.showWithTable({});
    const int windows = int(QApplication::topLevelWidgets().size());
    h.item(item.toLatin1().constData())->trigger();
    QCOMPARE(h.fixture.dialogs.messages(),
             QStringList{"The mail, finger, dialer and sync windows could not be opened: the module oskelo_comms "
                         "beside the program could not be loaded."});
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windows);
}

QTEST_MAIN(tst_commsloader)
#include "tst_commsloader.moc"
