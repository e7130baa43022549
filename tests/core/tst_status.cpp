#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace oskelo;
using namespace oskelo::testing;

class tst_status : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void messageGivesWayToTheFileLine();
    void refreshDuringTheWaitKeepsItsLine();
    void nestedMessages();
    void realWaitLetsEventsRunAndLastsItsLength();
    void programEndCutsTheWaitShort();
    void stamp_data();
    void stamp();
    void cuesFollowTheSoundSetting();

private:
    ProgramFixture *fx = nullptr;
};

void tst_status::init()
{
    fx = new ProgramFixture;
    state().CurrentFilePath = "/books/a.adr";
}
void tst_status::cleanup()
{
    delete fx;
    fx = nullptr;
}

void tst_status::messageGivesWayToTheFileLine()
{
    QString duringWait;
    fx->setStatusWait([&](std::chrono::milliseconds length) {
        QCOMPARE(length, std::chrono::milliseconds(4000));
        duringWait = statusPanels().panelText(1);
    });
    ShowStatusMessage("Search complete!");
    QCOMPARE(duringWait, QStringLiteral("Search complete!"));
    QCOMPARE(statusPanels().panelText(1), QStringLiteral("File: /books/a.adr"));
}

void tst_status::refreshDuringTheWaitKeepsItsLine()
{
    fx->setStatusWait([](std::chrono::milliseconds) { statusPanels().setPanelText(1, "Sort complete!"); });
    ShowStatusMessage("Right mouse click on a name.");
    QCOMPARE(statusPanels().panelText(1), QStringLiteral("Sort complete!"));
}

void tst_status::nestedMessages()
{
    // The second message comes while the first one waits, from an event the
    // wait delivers; the first call returns only after the second.
    QStringList order;
    int depth = 0;
    fx->setStatusWait([&](std::chrono::milliseconds) {
        ++depth;
        if (depth == 1) {
            ShowStatusMessage("second");
            order << "inner returned:" + statusPanels().panelText(1);
        }
    });
    ShowStatusMessage("first");
    order << "outer returned:" + statusPanels().panelText(1);
    QCOMPARE(order, (QStringList{"inner returned:File: /books/a.adr", "outer returned:File: /books/a.adr"}));
    QCOMPARE(fx->statusWaits(), 2);

    // While the second shows, the first cannot put the file line back over it.
    depth = 0;
    fx->setStatusWait([&](std::chrono::milliseconds) {
        if (++depth == 1)
            statusPanels().setPanelText(1, "later text");
    });
    ShowStatusMessage("first");
    QCOMPARE(statusPanels().panelText(1), QStringLiteral("later text"));
}

void tst_status::realWaitLetsEventsRunAndLastsItsLength()
{
    oskelo::testing::setStatusWait({}); // the program's own wait
    bool ran = false;
    QTimer::singleShot(20, [&] { ran = true; });
    QElapsedTimer clock;
    clock.start();
    waitLettingEventsRun(std::chrono::milliseconds(150));
    QVERIFY(ran);
    QVERIFY(clock.elapsed() >= 150);
}

void tst_status::programEndCutsTheWaitShort()
{
    // Exit chosen during a message, here during a second message shown
    // while the first one waits: the process must end at once, not four
    // seconds after its window went. The messages run from the event loop,
    // as the program's handlers do, and exec() resets the end once it returns.
    oskelo::testing::setStatusWait({});
    qint64 outer = -1;
    qint64 inner = -1;
    qint64 afterTheEnd = -1;
    QTimer::singleShot(0, [&] {
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(10, [&] {
            QElapsedTimer innerClock;
            innerClock.start();
            QTimer::singleShot(10, [] { QCoreApplication::exit(0); });
            ShowStatusMessage("second");
            inner = innerClock.elapsed();
        });
        ShowStatusMessage("first");
        outer = clock.elapsed();
        clock.restart();
        ShowStatusMessage("once the end has begun");
        afterTheEnd = clock.elapsed();
    });
    QCoreApplication::exec();
    const qint64 half = StatusMessageLength.count() / 2;
    QVERIFY2(inner >= 0 && inner < half, qPrintable(QString::number(inner)));
    QVERIFY2(outer >= 0 && outer < half, qPrintable(QString::number(outer)));
    QVERIFY2(afterTheEnd >= 0 && afterTheEnd < half, qPrintable(QString::number(afterTheEnd)));

    // The end was only this loop's: a later wait lasts its length again.
    QElapsedTimer clock;
    clock.start();
    waitLettingEventsRun(std::chrono::milliseconds(50));
    QVERIFY(clock.elapsed() >= 50);
}

void tst_status::stamp_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon") << QDateTime(QDate(1997, 7, 4), QTime(14, 5)) << "7/4/97 02:05 PM";
    QTest::newRow("just after midnight") << QDateTime(QDate(2026, 12, 22), QTime(0, 7)) << "12/22/26 12:07 AM";
    QTest::newRow("noon") << QDateTime(QDate(2000, 1, 1), QTime(12, 0)) << "1/1/00 12:00 PM";
    QTest::newRow("morning") << QDateTime(QDate(1999, 10, 31), QTime(9, 59)) << "10/31/99 09:59 AM";
}

void tst_status::stamp()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(formatStamp(when), text);
    fx->setNow(when);
    QCOMPARE(currentStamp(), text);
}

void tst_status::cuesFollowTheSoundSetting()
{
    PlaySoundCue("done.wav");
    PlaySoundAlways("denied.wav");
    state().Settings.Sound = "1";
    PlaySoundCue("buzzer.wav");
    QCOMPARE(fx->sounds.files(), (QStringList{"denied.wav", "buzzer.wav"}));
    QCOMPARE(fx->sounds.played().constLast().mode, SoundMode::Asynchronous);
}

QTEST_GUILESS_MAIN(tst_status)
#include "tst_status.moc"
