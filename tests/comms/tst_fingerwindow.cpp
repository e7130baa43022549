// The finger window, driven offscreen: its controls, how it opens, and
// whole queries against the real in.fingerd (served by socat) and scripted
// servers on a private loopback: a bare query, an answer in pieces, a
// server that never stops, and the failures of lookup and connect.

#include "tests/comms/NetworkTestSupport.h"

#include "comms/FingerText.h"
#include "comms/CommsCommands.h"
#include "comms/frmFinger.h"
#include "core/ProgramState.h"
#include "tests/support/TestSupport.h"
#include "widgets/WindowPlacement.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <memory>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// Each server binds an address of its own in the loopback range, so that the real one and the
// scripted one can both use port 79. Nothing listens on the third, and a connection to it is
// refused.
const QString FingerServer = QStringLiteral("127.0.0.1"); // the real one
const QString Scripted = QStringLiteral("127.0.0.2");
const QString Nobody = QStringLiteral("127.0.0.3");
// Qt's error text for a connection the other side has ended. A finger server closes when its
// answer is complete, so in these tests this status marks a query that went well.
const QString PeerClosed = QStringLiteral("The remote host closed the connection");

// The real server's answer to `user`, straight from the socket.
QByteArray askDirectly(const QByteArray &user)
{
    // Blocking calls, so no event loop is needed. The loop ends when the server closes or is
    // silent for five seconds, and the last readAll takes what arrived together with the close. A
    // failed connection gives an empty answer.
    QTcpSocket s;
    s.connectToHost(QHostAddress(FingerServer), 79);
    if (!s.waitForConnected(5000))
        return {};
    s.write(user + "\r\n");
    QByteArray answer;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        answer += s.readAll();
    return answer + s.readAll();
}

} // namespace

// Drives one finger window per test, from the query field to the status line and the answer box.
// init() gives every test a new fixture with two contacts, and cleanup() takes the windows and the
// fixture away again, while the real finger server runs from initTestCase() to cleanupTestCase().
// The tests before the servers' section need no network; those in it begin with
// REQUIRE_PRIVATE_NETWORK. Scripted servers live inside the test that needs them.
class tst_fingerwindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controls();
    void openingFillsTheQuery();
    void noContactClosesTheWindow();
    void focusSelectsTheQuery();
    void failuresBeforeConnecting_data();
    void failuresBeforeConnecting();

    void realServerAnswers();
    void queryWithoutUserSendsBareLine();
    void answerInPiecesDecodedOnce();
    void hourglassWhileWaiting();
    void refusedConnectionKeepsTheAnswer();
    void unresolvableHost();
    void endlessAnswerIsCut();
    void answerReordersNothing_data();
    void answerReordersNothing();
    void closingDuringAQuery();

private:
    frmFinger *open();
    template <class T = QWidget>
    T *find(const char *name) const
    {
        return controlIn<T>(frmFinger::openWindow(), name);
    }
    // Returns as soon as the click is handled, while the lookup and the answer are still to come.
    // Callers therefore wait with QTRY_COMPARE for a status or a message.
    void query(const QString &text)
    {
        find<QLineEdit>("tFinger")->setText(text);
        QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    }

    std::unique_ptr<ProgramFixture> fixture;
    std::unique_ptr<ServerProcess> fingerd;
};

void tst_fingerwindow::initTestCase()
{
    if (!privateNetworkMissing().isEmpty()) {
        // A plain return and no skip: a skip here would also leave out the tests that need no
        // server.
        qInfo("The tests that ask a finger server will skip: %s", qPrintable(privateNetworkMissing()));
        return;
    }
    // in.fingerd talks over its standard input and output, so socat does the listening: "fork"
    // gives each connection a process, and "nofork" lets the daemon take that process over.
    fingerd = std::make_unique<ServerProcess>(
        QStringLiteral("socat"), QStringList{"TCP-LISTEN:79,bind=127.0.0.1,reuseaddr,fork",
                                             "EXEC:/usr/sbin/in.fingerd,nofork"});
    QVERIFY2(fingerd->started(), "cannot start socat");
    // A started process has not necessarily opened its port yet, so the first test must not run
    // before this.
    QVERIFY2(waitForListener(FingerServer, 79), "nothing listens on port 79");
}

void tst_fingerwindow::cleanupTestCase() { fingerd.reset(); }

void tst_fingerwindow::init()
{
    fixture = std::make_unique<ProgramFixture>();
    setTable({makeRecord({"Root", "", "root@127.0.0.1"}), makeRecord({"Cy", "", "cy@example.org"})});
    // Records count from 1, so this is Root; 0 stands for no contact.
    state().CurrentRecord = 1;
}

void tst_fingerwindow::cleanup()
{
    // The windows go first, so that none outlives the fixture it was opened under.
    deleteAllWindows();
    fixture.reset();
}

frmFinger *tst_fingerwindow::open()
{
    ShowFingerWindow();
    return onScreen(frmFinger::openWindow());
}

void tst_fingerwindow::controls()
{
    frmFinger *w = open();
    QCOMPARE(w->objectName(), QStringLiteral("frmFinger"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Finger"));
    QCOMPARE(find<QPushButton>("Command1")->text(), QStringLiteral("Finger"));
    QVERIFY(find("Command1")->x() > find("tFinger")->x());
    QVERIFY(find("Text2")->y() > find("tFinger")->y());
    auto *text2 = find<QPlainTextEdit>("Text2");
    // Truly fixed-pitch, also where fontconfig's "monospace" is a face it
    // does not mark monospaced (ctest runs this test once more so).
    QVERIFY2(QFontInfo(text2->font()).fixedPitch(), qPrintable(QFontInfo(text2->font()).family()));
    const QFontMetrics metrics(text2->font());
    // Compares real widths as well, four narrow letters against four wide ones, so that the font's
    // own flag is not trusted alone.
    QCOMPARE(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("WWWW"));
    QCOMPARE(text2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(text2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w->statusText(), QStringLiteral("Idle"));
    QVERIFY(find<QStatusBar>("StatusBar1")->geometry().bottom() >= w->height() - 1);
    QVERIFY(find<QTcpSocket>("dsSocket1"));

    // Resize: the answer box follows the window.
    w->resize(800, 500);
    QTRY_COMPARE(w->size(), QSize(800, 500));
    const QRect frame = w->frameGeometry();
    // The box is measured from the outer frame, title bar and borders included: 100 twips less in
    // width and 1290 less in height, converted back to pixels.
    QCOMPARE(text2->size(), QSize(twipsToPixels(pixelsToTwips(frame.width()) - 100),
                                  twipsToPixels(pixelsToTwips(frame.height()) - 1290)));
}

void tst_fingerwindow::openingFillsTheQuery()
{
    frmFinger *w = open();
    QCOMPARE(find<QLineEdit>("tFinger")->text(), QStringLiteral("root@127.0.0.1"));
    // Opening starts nothing.
    QCOMPARE(w->statusText(), QStringLiteral("Idle"));
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
    state().CurrentRecord = 2;
    // A second opening reuses the window and fills in the contact that is current now.
    QCOMPARE(open(), w);
    QCOMPARE(find<QLineEdit>("tFinger")->text(), QStringLiteral("cy@example.org"));
    QVERIFY(fixture->dialogs.shown().isEmpty());
}

void tst_fingerwindow::noContactClosesTheWindow()
{
    state().CurrentRecord = 0;
    ShowFingerWindow();
    QCOMPARE(fixture->dialogs.messages(), QStringList{"No contact is selected."});
    // A widget given to deleteLater goes when its deferred delete event is handled. Sending just
    // those events makes the window disappear before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmFinger::openWindow());
}

void tst_fingerwindow::focusSelectsTheQuery()
{
    frmFinger *w = open();
    // A field gets its focus event only in the active window. The button takes the focus first,
    // because setFocus on a field that already has it sends no event.
    QApplication::setActiveWindow(w);
    find("Command1")->setFocus();
    find("tFinger")->setFocus();
    QTRY_COMPARE(find<QLineEdit>("tFinger")->selectedText(), QStringLiteral("root@127.0.0.1"));
}

void tst_fingerwindow::failuresBeforeConnecting_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("message");
    QTest::newRow("ends with at sign") << "root@" << "No host name is given after the \"@\".";
    QTest::newRow("empty") << "" << "No host name is given after the \"@\".";
    // The host of this query is a good one, so nothing but the check for control characters can
    // stop it.
    QTest::newRow("line break") << "root\r\nadmin@127.0.0.1" << "The query holds a line break or another control character.";
}

void tst_fingerwindow::failuresBeforeConnecting()
{
    QFETCH(QString, query);
    QFETCH(QString, message);
    frmFinger *w = open();
    find<QLineEdit>("tFinger")->setText(query);
    QTest::keyClick(find("tFinger"), Qt::Key_Return);
    QCOMPARE(fixture->dialogs.messages(), QStringList{message});
    QCOMPARE(w->statusText(), QStringLiteral("Idle"));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(find<QLineEdit>("tFinger")->text(), query); // Enter was not typed into it
}

// ---- with servers

void tst_fingerwindow::realServerAnswers()
{
    REQUIRE_PRIVATE_NETWORK();
    // The expected text comes from the same server moments before, as the user's data differs from
    // machine to machine.
    const QByteArray direct = askDirectly("root");
    QVERIFY2(direct.contains("Login: root"), direct.constData());
    frmFinger *w = open();
    QTest::keyClick(find("tFinger"), Qt::Key_Return);
    QCOMPARE(w->FingerQuery(), QStringLiteral("root"));
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), PeerClosed, 10000);
    QCOMPARE(w->FingerReply(), set_lf_to_crlf(QString::fromUtf8(direct)));
    QVERIFY(w->FingerReply().contains(u"Login: root"));
    // The box gives its lines back with bare line feeds, so the CRs are taken out of the direct
    // answer before comparing.
    QCOMPARE(find<QPlainTextEdit>("Text2")->toPlainText(), QString::fromUtf8(direct).remove(u'\r'));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(fixture->dialogs.shown().isEmpty());
}

void tst_fingerwindow::queryWithoutUserSendsBareLine()
{
    REQUIRE_PRIVATE_NETWORK();
    ScriptedServer server;
    server.onData = [](QTcpSocket *s, const QByteArray &all) {
        // TCP may deliver a line in pieces, so the server answers once the line is complete. The
        // answer mixes both line ends and holds markup, which has to appear as plain characters.
        if (all.endsWith("\r\n")) {
            s->write("\nusers:\nA\nB\r\n<b>bold</b>");
            s->disconnectFromHost();
        }
    };
    QVERIFY(server.listen(Scripted, 79));
    frmFinger *w = open();
    query(Scripted);
    QTRY_COMPARE(w->statusText(), PeerClosed);
    QCOMPARE(server.received(), QByteArray("\r\n"));
    QCOMPARE(w->FingerReply(), QStringLiteral("\r\nusers:\r\nA\r\nB\r\n<b>bold</b>"));
    QCOMPARE(find<QPlainTextEdit>("Text2")->toPlainText(), QStringLiteral("\nusers:\nA\nB\n<b>bold</b>"));
}

void tst_fingerwindow::answerInPiecesDecodedOnce()
{
    REQUIRE_PRIVATE_NETWORK();
    ScriptedServer server;
    server.onData = [](QTcpSocket *s, const QByteArray &all) {
        if (!all.endsWith("\r\n"))
            return;
        // The two bytes of "ü" are sent apart. Decoded piece by piece, neither half would be valid
        // UTF-8, so the right name shows that the bytes are gathered first.
        s->write("Name: J\xc3");
        s->flush();
        QTimer::singleShot(50, s, [s] {
            s->write("\xbcrgen\n");
            s->disconnectFromHost();
        });
    };
    QVERIFY(server.listen(Scripted, 79));
    frmFinger *w = open();
    query(QStringLiteral("j@a@") + Scripted); // the first "@" splits
    QTRY_COMPARE(fixture->dialogs.messages().size(), 1); // host "a@127.0.0.2" does not resolve
    QCOMPARE(w->statusText(), QStringLiteral("Idle"));
    query(QStringLiteral("jurgen@") + Scripted);
    QTRY_COMPARE(w->statusText(), PeerClosed);
    QCOMPARE(server.received(), QByteArray("jurgen\r\n"));
    QCOMPARE(w->FingerReply(), QStringLiteral("Name: Jürgen\r\n"));
}

void tst_fingerwindow::hourglassWhileWaiting()
{
    REQUIRE_PRIVATE_NETWORK();
    ScriptedServer server; // says nothing
    QVERIFY(server.listen(Scripted, 79));
    frmFinger *w = open();
    query(QStringLiteral("root@") + Scripted);
    // Compared at once, without waiting: the cursor must change before the click returns.
    QCOMPARE(w->cursor().shape(), Qt::WaitCursor);
    QTRY_COMPARE(w->statusText(), QStringLiteral("Waiting for reply..."));
    QTRY_COMPARE(server.received(), QByteArray("root\r\n"));
    QCOMPARE(w->cursor().shape(), Qt::WaitCursor);
    server.client()->write("partial");
    QTRY_COMPARE(w->statusText(), QStringLiteral("Receiving data..."));
    QCOMPARE(find<QPlainTextEdit>("Text2")->toPlainText(), QString()); // not before the answer is complete
    server.client()->disconnectFromHost();
    QTRY_COMPARE(w->statusText(), PeerClosed);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(find<QPlainTextEdit>("Text2")->toPlainText(), QStringLiteral("partial"));
}

void tst_fingerwindow::refusedConnectionKeepsTheAnswer()
{
    REQUIRE_PRIVATE_NETWORK();
    frmFinger *w = open();
    query(QStringLiteral("root@") + FingerServer);
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), PeerClosed, 10000);
    const QString shown = find<QPlainTextEdit>("Text2")->toPlainText();
    QVERIFY(!shown.isEmpty());
    query(QStringLiteral("root@") + Nobody);
    QTRY_COMPARE(w->statusText(), QStringLiteral("Connection refused"));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(find<QPlainTextEdit>("Text2")->toPlainText(), shown);
    // A refused connection is told in the status line alone, unlike a failed lookup, which opens a
    // message.
    QVERIFY(fixture->dialogs.shown().isEmpty());
}

void tst_fingerwindow::unresolvableHost()
{
    REQUIRE_PRIVATE_NETWORK(); // no name server answers in the private network
    frmFinger *w = open();
    query(QStringLiteral("root@no-such-host.invalid"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture->dialogs.messages().size(), 1, 10000);
    // The wording depends on the system's resolver, so the test asks for no more than some text.
    QVERIFY(!fixture->dialogs.messages().constFirst().isEmpty());
    QCOMPARE(w->statusText(), QStringLiteral("Idle"));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
}

void tst_fingerwindow::endlessAnswerIsCut()
{
    REQUIRE_PRIVATE_NETWORK();
    ScriptedServer server;
    QTimer flood;
    // Lines of exactly 64 bytes, so that the number of line feeds in the cut answer can be worked
    // out.
    const QByteArray line = QByteArray(63, 'x') + '\n';
    server.onData = [&](QTcpSocket *s, const QByteArray &) {
        QObject::connect(&flood, &QTimer::timeout, s, [s, &line] {
            // Each turn adds 4096 lines, 256 KiB, and pauses while 4 MiB are still unsent, so that
            // the flood does not fill the test's own memory.
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * 1024 * 1024)
                s->write(line.repeated(4096));
        });
        flood.start(0);
    };
    QVERIFY(server.listen(Scripted, 79));
    frmFinger *w = open();
    query(QStringLiteral("root@") + Scripted);
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), frmFinger::cutNotice(), 30000);
    flood.stop();
    // The limit counts the answer before the line ends are converted. Each 64 bytes then gain one
    // CR: a limit of 1 MiB, for example, would give 16,384 characters more.
    QCOMPARE(w->FingerReply().size(), FingerAnswerLimit + FingerAnswerLimit / 64);
    QVERIFY(w->FingerReply().startsWith(u"xxx"));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
}

void tst_fingerwindow::answerReordersNothing_data()
{
    QTest::addColumn<QChar>("control");
    for (const char16_t c : {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068,
                             0x2069}) {
        QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(quint16(c), 4, 16, QChar(u'0')).toUpper())) << QChar(c);
    }
}

// A bidirectional control in an answer would show "evil.exe" as "exe.live":
// Text2 shows it as a box, as wide as the box of another control character,
// and every character stands where it comes in the text.
void tst_fingerwindow::answerReordersNothing()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QChar, control);
    // Position 0 holds U+0001, whose box serves as the measure, 1 a blank, 2 the control under
    // test, and the name begins at 3.
    const QString line = QStringLiteral("\x01 ") + control + QStringLiteral("evil.exe");
    ScriptedServer server;
    server.onData = [&line](QTcpSocket *s, const QByteArray &all) {
        if (all.endsWith("\r\n")) {
            s->write(line.toUtf8() + "\n");
            s->disconnectFromHost();
        }
    };
    QVERIFY(server.listen(Scripted, 79));
    frmFinger *w = open();
    query(QStringLiteral("root@") + Scripted);
    QTRY_COMPARE(w->statusText(), PeerClosed);
    QCOMPARE(w->FingerReply(), line + QStringLiteral("\r\n")); // the answer itself is kept

    auto *text2 = find<QPlainTextEdit>("Text2");
    const QTextBlock block = text2->document()->firstBlock();
    // The block's length counts its separator too, hence the 1. Equal lengths show that the
    // control was replaced by one character and not removed.
    QCOMPARE(block.length() - 1, line.size());
    text2->document()->documentLayout()->blockBoundingRect(block); // lays the block out
    const QTextLine shown = block.layout()->lineAt(0);
    QVERIFY(shown.isValid());
    QCOMPARE(shown.textLength(), line.size());
    const auto x = [&shown](int position) { return shown.cursorToX(position); };
    const qreal otherControl = x(1) - x(0);
    QVERIFY(otherControl > 0);
    QCOMPARE(x(3) - x(2), otherControl);
    // In text that runs left to right each position lies further right than the one before. An
    // override still at work would make some of these steps go backwards.
    for (int i = 0; i < line.size(); ++i)
        QVERIFY2(x(i) < x(i + 1), qPrintable(QStringLiteral("position %1 of %2").arg(i).arg(line)));
}

void tst_fingerwindow::closingDuringAQuery()
{
    REQUIRE_PRIVATE_NETWORK();
    ScriptedServer server;
    QVERIFY(server.listen(Scripted, 79));
    frmFinger *w = open();
    query(QStringLiteral("root@") + Scripted);
    // Waits for the query to arrive, so that the window closes while it is truly waiting for an
    // answer.
    QTRY_COMPARE(server.received(), QByteArray("root\r\n"));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmFinger::openWindow());
    QTRY_VERIFY(server.client()->state() != QAbstractSocket::ConnectedState);

    // Closed while the lookup runs: nothing arrives at a window that is gone.
    w = open();
    query(QStringLiteral("root@") + FingerServer);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives a late result of the lookup time to arrive. It would show up as a message here or as a
    // crash.
    QTest::qWait(100);
    QVERIFY(fixture->dialogs.shown().isEmpty());
}

OSKELO_NETWORK_TEST_MAIN(tst_fingerwindow)
#include "tst_fingerwindow.moc"
