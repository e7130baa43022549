/*
 * Drives the profile window through ShowProfile() and looks at the widgets that result. A test
 * fills the shared program state with a table and a current contact, calls ShowProfile(), then
 * reads labels, picture, title and recorded sounds. The window is reused from one call to the next
 * until it is closed, so some tests change the state and call ShowProfile() again to see what is
 * refreshed. Each test gets a new ProgramFixture, and the window is closed and deleted before that
 * fixture goes.
 */
#include "core/ProgramState.h"
#include "core/TextLines.h"
#include "profile/frmInfo.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileTexts.h"
#include "profile/ProfileView.h"
#include "tests/support/ProfileClicks.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// The address book's profile window, driven offscreen.
class tst_profilewindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void theWindowsFixedFace();
    void everyControlIsThere();
    void showProfileFillsTheTexts();
    void textsArePlainText();
    void pictureOrNotice();
    void unloadablePictureStillShowsTheTexts_data();
    void unloadablePictureStillShowsTheTexts();
    void centredOnFirstLoadAndReusedWithoutMoving();
    void clicks_data();
    void clicks();
    void pictureClickPlaysTheSoundOfTheContactSelectedNow();
    void freemanOnlyWhenCuesAreOn_data();
    void freemanOnlyWhenCuesAreOn();
    void noContactShowsAnEmptyProfile_data();
    void noContactShowsAnEmptyProfile();
    void hugeFieldsAreCutToWhatFits();

private:
    // Null while no window is open. view() and label() go through it unchecked, so call them after
    // ShowProfile() and not after closeAndForget().
    frmInfo *window() const { return frmInfo::openWindow(); }
    ProfileView *view() const { return window()->view(); }
    ProfileLabel *label(int n) const { return view()->label(n); }
    QString picture(const QString &name, const QSize &size = QSize(40, 30)) const;
    void closeAndForget();

    // Made in init() and deleted in cleanup(), so no test sees the files or recorded sounds of the
    // one before.
    ProgramFixture *fx = nullptr;
};

// A contact with its text fields set and remarks of two lines. The picture path is empty unless
// given, which is the case for the notice.
static ContactRecord ann(const QString &picture = QString())
{
    return makeRecord({"Ann Example", "555-1234", "ann@example.com", "12 Oak Lane", "Springfield", "IL", "62704",
                       "United States", "Paris", "1/2/60", "Pilot", "Likes tea\r\nand cake", picture,
                       "/sounds/ann.wav", "7/4/97 02:05 PM"});
}

// The counterpart with just name, phone, e-mail, sound and stamp, to show what empty fields look
// like and to tell a refill from Ann's profile.
static ContactRecord bob()
{
    return makeRecord({"Bob Other", "555-9876", "bob@example.org", "", "", "", "", "", "", "", "", "", "",
                       "/sounds/bob.wav", "1/1/01 09:00 AM"});
}

// Tests close the last visible window again and again; with the default setting that would ask the
// application to quit in the middle of the run.
void tst_profilewindow::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

void tst_profilewindow::init() { fx = new ProgramFixture; }

void tst_profilewindow::cleanup()
{
    // The window has to go while the fixture still exists, and the next test must start without
    // one.
    closeAndForget();
    delete fx;
    fx = nullptr;
}

void tst_profilewindow::closeAndForget()
{
    if (frmInfo *w = window())
        w->close();
    // Closing only schedules the deletion, and no event loop runs between these calls to carry it
    // out. Without this line the old window would still be there for the check below and for the
    // next ShowProfile().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window());
}

// Writes a BMP of a single colour into the fixture's folder and returns its path. The format keeps
// colours exact, so pictureOrNotice() can compare pixels for equality.
QString tst_profilewindow::picture(const QString &name, const QSize &size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    const QString path = fx->path(name);
    // QVERIFY returns without a value, which does not compile in a function that returns a string,
    // hence qFatal.
    if (!image.save(path, "BMP"))
        qFatal("cannot write the test picture");
    return path;
}

// Puts a table and a selection into the program state. The selection counts from 1: with {bob(),
// ann()} and 2, Ann is shown. Numbers outside the table are allowed and stand for no contact.
static void select(const QList<ContactRecord> &table, int current)
{
    setTable(table);
    // Set after the table, so that whatever setTable() leaves in CurrentRecord is overwritten.
    state().CurrentRecord = std::int16_t(current);
}

void tst_profilewindow::theWindowsFixedFace()
{
    select({ann()}, 1);
    ShowProfile();
    frmInfo *w = window();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QString("frmInfo"));
    QVERIFY(w->isVisible());
    // 7080 x 4530 twips outside on the desktop it was made for: 466 x 277
    // pixels inside a 3-pixel frame and a 19-pixel caption.
    QCOMPARE(ProfileView::clientSize(), QSize(466, 277));
    QCOMPARE(w->size(), QSize(466, 277));
    // Equal limits are what keeps the user from resizing the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(view()->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(view()->palette().color(QPalette::WindowText), QColor(Qt::black));

    const QFont title = label(1)->font();
    // family() gives the name that was asked for, not the face found for it, so this holds on a
    // machine without the font.
    QCOMPARE(title.family(), QString("Algerian"));
    QCOMPARE(title.pointSize(), 18);
    QVERIFY(title.underline());
    // alignment() also carries the vertical flags, so the horizontal part is masked out before
    // comparing.
    QCOMPARE(label(1)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(label(1)->width(), w->width());

    for (int n : {2, 3, 4, 6}) {
        const QFont f = label(n)->font();
        QCOMPARE(f.family(), QString("MS Sans Serif"));
        // The size is a fraction, which the integer pointSize() could not show.
        QCOMPARE(f.pointSizeF(), 9.75);
        QVERIFY(f.bold());
    }
    QCOMPARE(label(2)->text(), QString("Address"));
    QCOMPARE(label(3)->text(), QString("Phone"));
    QCOMPARE(label(4)->text(), QString("Email"));
    QCOMPARE(label(6)->text(), QString("Other Info"));

    ProfileLabel *notice = view()->Label5();
    QCOMPARE(notice->text(), QString("No Image on Record"));
    QCOMPARE(notice->font().family(), QString("MS Sans Serif"));
    QCOMPARE(notice->font().pointSize(), 24);
    QCOMPARE(notice->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    // The notice and the picture share one rectangle, so they must not be visible together;
    // pictureOrNotice() checks that.
    QCOMPARE(notice->geometry(), view()->Image1()->geometry());

    for (int n : {7, 8, 9, 10}) {
        QCOMPARE(label(n)->frameShape(), QFrame::Panel);
        QVERIFY(label(n)->wordWrap());
    }
    // Three lines of the address fit in its box, one line in phone and e-mail.
    const int line = label(8)->fontMetrics().lineSpacing();
    QVERIFY(label(8)->contentsRect().height() >= 3 * line);
    QVERIFY(label(9)->contentsRect().height() >= line && label(9)->contentsRect().height() < 2 * line);
    // Five lines are what Ann's text takes: birth, occupation, two lines of remarks and the stamp.
    QVERIFY(label(7)->contentsRect().height() >= 5 * line);
    // The picture on the left, the boxes to its right, "Other Info" below.
    QVERIFY(view()->Image1()->geometry().right() < label(2)->geometry().left());
    QVERIFY(label(8)->geometry().bottom() < label(9)->geometry().top());
    QVERIFY(label(9)->geometry().bottom() < label(10)->geometry().top());
    QVERIFY(view()->Image1()->geometry().bottom() < label(6)->geometry().top());
    QVERIFY(label(6)->geometry().right() < label(7)->geometry().left());
    QVERIFY(w->rect().contains(label(7)->geometry()));
}

void tst_profilewindow::everyControlIsThere()
{
    select({ann()}, 1);
    ShowProfile();
    // The lookup goes by object name and type together, so a renamed control or one of another
    // class gives null. The message names the number that failed.
    for (int n = 1; n <= 10; ++n)
        QVERIFY2(window()->findChild<QLabel *>(QString("Label%1").arg(n)), qPrintable(QString::number(n)));
    QVERIFY(window()->findChild<PictureFrame *>("Image1"));
}

void tst_profilewindow::showProfileFillsTheTexts()
{
    const ContactRecord r = ann();
    select({bob(), r}, 2);
    ShowProfile();
    QCOMPARE(window()->windowTitle(), QString("Ann Example"));
    QCOMPARE(label(1)->text(), QString("Ann Example"));
    // A label holds two strings: profileText() is the text as built, with CR LF, and text() is
    // what is drawn, with LF alone. Both are compared here.
    QCOMPARE(label(8)->profileText(), AddressBlock(r));
    QCOMPARE(label(8)->text(), QString("12 Oak Lane\nSpringfield, IL 62704\nUnited States"));
    QCOMPARE(label(9)->text(), QString("555-1234"));
    QCOMPARE(label(10)->text(), QString("ann@example.com"));
    QCOMPARE(label(7)->profileText(), OtherInfoText(r));
    QCOMPARE(label(7)->text(), QString("Born on 1/2/60 in Paris\nOccupation: Pilot\nLikes tea\nand cake\n"
                                       "This record was last modified on 7/4/97 02:05 PM"));
    // Empty fields simply show empty; the address keeps its separators.
    select({bob()}, 1);
    ShowProfile();
    QCOMPARE(label(8)->text(), QString("\n,  \n"));
    QCOMPARE(label(7)->text(), QString("Birth information not available\n\nOccupation is unknown.\n"
                                       "This record was last modified on 1/1/01 09:00 AM"));
}

// A QLabel left to guess the format would take such fields for markup. text() returns the source
// string under either format, so the check of textFormat() is the one that notices a label that
// would interpret it.
void tst_profilewindow::textsArePlainText()
{
    ContactRecord r = makeRecord({"<b>Ann</b> &amp;", "<i>555</i>", "<a href=\"x\">mail</a>"});
    select({r}, 1);
    ShowProfile();
    for (int n : {1, 7, 8, 9, 10})
        QCOMPARE(label(n)->textFormat(), Qt::PlainText);
    QCOMPARE(label(1)->text(), QString("<b>Ann</b> &amp;"));
    QCOMPARE(label(9)->text(), QString("<i>555</i>"));
    QCOMPARE(window()->windowTitle(), QString("<b>Ann</b> &amp;"));
}

void tst_profilewindow::pictureOrNotice()
{
    // The three steps go from no picture to a picture and back in the same window, so the pointer
    // to the frame stays valid and leftovers of the contact before would show.
    select({bob(), ann(picture("ann.bmp"))}, 1);
    ShowProfile();
    PictureFrame *image = view()->Image1();
    QVERIFY(!image->isVisible());
    QVERIFY(view()->Label5()->isVisible());

    state().CurrentRecord = 2;
    ShowProfile();
    QVERIFY(image->isVisible());
    QVERIFY(image->hasPicture());
    QVERIFY(!image->loadFailed());
    QVERIFY(!view()->Label5()->isVisible());
    // The picture is stretched over the whole frame.
    const QImage shown = image->grab().toImage();
    // The two points lie one pixel in from opposite corners. The colour reaches both only if the
    // picture covers the frame from end to end.
    QCOMPARE(shown.pixelColor(1, 1), QColor(200, 30, 30));
    QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), QColor(200, 30, 30));

    state().CurrentRecord = 1;
    ShowProfile();
    QVERIFY(!image->isVisible());
    QVERIFY(!image->hasPicture());
    QVERIFY(view()->Label5()->isVisible());
}

void tst_profilewindow::unloadablePictureStillShowsTheTexts_data()
{
    QTest::addColumn<QString>("path"); // in the program directory
    QTest::newRow("missing") << "gone.bmp";
    QTest::newRow("not a picture") << "notes.txt";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a Windows path") << "C:\\Pictures\\ann.bmp";
    QTest::newRow("markup in the name") << "<b>gone</b> & <i>lost</i>.bmp";
}

void tst_profilewindow::unloadablePictureStillShowsTheTexts()
{
    QFETCH(QString, path);
    // The text file and the folder are made for each row, though just the rows naming them need
    // them; the other paths lead to nothing.
    fx->writeFile("notes.txt", "just some text\r\n");
    QVERIFY(QDir(fx->dir()).mkdir("folder"));
    select({ann(path)}, 1);
    ShowProfile();
    PictureFrame *image = view()->Image1();
    QVERIFY(window()->isVisible());
    QVERIFY(image->isVisible());
    QVERIFY(!image->hasPicture());
    QVERIFY(image->loadFailed());
    // The reason holds the raw path, while the tool tip further down holds the escaped one.
    QVERIFY(image->failureReason().contains(path));
    // The tool tip names the path as written, never as markup.
    QVERIFY(image->toolTip().contains(PictureFrame::unloadableText()));
    QVERIFY(image->toolTip().contains(path.toHtmlEscaped()));
    // For a name such as gone.bmp the escaped and the raw form are equal, so this check would
    // contradict the one above it. It makes sense just for the row with markup.
    if (path.contains(u'<'))
        QVERIFY(!image->toolTip().contains(path));
    // There is a picture on record, so the notice for none stays hidden.
    QVERIFY(!view()->Label5()->isVisible());
    QCOMPARE(label(1)->text(), QString("Ann Example"));
    // The expected text comes from a contact without a picture path, as the path has no part in
    // it.
    QCOMPARE(label(7)->profileText(), OtherInfoText(ann()));
}

void tst_profilewindow::centredOnFirstLoadAndReusedWithoutMoving()
{
    select({ann(), bob()}, 1);
    ShowProfile();
    // Turns null by itself when the window is deleted, which the end of this test relies on.
    QPointer<frmInfo> first = window();
    const QRect screen = first->screen()->geometry();
    // The outer frame is centred on the full screen, not on the part left free by panels. For a
    // screen 800 wide starting at 0 and a frame 466 wide, x is (800 - 466) / 2 = 167.
    const QPoint centred(screen.x() + (screen.width() - first->frameGeometry().width()) / 2,
                         screen.y() + (screen.height() - first->frameGeometry().height()) / 2);
    QCOMPARE(first->frameGeometry().topLeft(), centred);

    // The user moves it; the next profile refills it where it is.
    first->move(centred + QPoint(-37, 25));
    // Read back instead of computed, since the window may not land exactly where move() put it.
    const QPoint moved = first->frameGeometry().topLeft();
    state().CurrentRecord = 2;
    ShowProfile();
    QCOMPARE(window(), first.data());
    QCOMPARE(first->frameGeometry().topLeft(), moved);
    QCOMPARE(label(1)->text(), QString("Bob Other"));
    QCOMPARE(first->windowTitle(), QString("Bob Other"));
    // The list includes hidden windows too, so a second profile window kept out of sight would be
    // counted.
    const QWidgetList tops = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(tops.begin(), tops.end(), [](QWidget *w) { return w->objectName() == "frmInfo"; }), 1);

    // A minimised window comes back. (Where exactly is the window manager's
    // business; the offscreen one shifts it by its frame.)
    first->showMinimized();
    ShowProfile();
    QVERIFY(!(first->windowState() & Qt::WindowMinimized));
    QCOMPARE(window(), first.data());

    // Closing discards it; the next one is new and centred again.
    closeAndForget();
    QVERIFY(!first);
    ShowProfile();
    QVERIFY(window());
    QCOMPARE(window()->frameGeometry().topLeft(), centred);
}

// The rows come from a shared helper, which has to supply the four columns fetched in clicks().
void tst_profilewindow::clicks_data() { addProfileClickRows(); }

void tst_profilewindow::clicks()
{
    QFETCH(QString, element);
    QFETCH(bool, withPicture);
    QFETCH(bool, closes);
    QFETCH(QStringList, sounds);

    select({ann(withPicture ? picture("ann.bmp") : QString())}, 1);
    ShowProfile();
    QPointer<frmInfo> w = window();
    // Drops what opening the profile may have played, so that the list holds just the sounds of
    // the click.
    fx->sounds.clear();

    const auto [target, at] = profileClickTarget(view(), element);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    // The pointer is still good after a closing click: the window is hidden at once but deleted
    // only when the deferred event is sent below.
    QCOMPARE(!w->isVisible(), closes);
    QCOMPARE(fx->sounds.files(), sounds);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.isNull(), closes);
    // A right click closes nothing.
    if (!closes) {
        QTest::mouseClick(target, Qt::RightButton, {}, at);
        QVERIFY(w->isVisible());
    }
}

void tst_profilewindow::pictureClickPlaysTheSoundOfTheContactSelectedNow()
{
    // Ann needs a picture, as Image1 is hidden without one.
    select({ann(picture("ann.bmp")), bob()}, 1);
    ShowProfile();
    // Another contact is selected in the list; the window still shows Ann.
    state().CurrentRecord = 2;
    QTest::mouseClick(view()->Image1(), Qt::LeftButton);
    QCOMPARE(label(1)->text(), QString("Ann Example"));
    // An empty stored path is passed as it is: the desktop's default sound.
    state().Records[2].setSoundPath(u"");
    QTest::mouseClick(view()->Image1(), Qt::LeftButton);
    // No contact selected any more.
    state().CurrentRecord = 9;
    QTest::mouseClick(view()->Image1(), Qt::LeftButton);
    QCOMPARE(fx->sounds.files(), QStringList({"/sounds/bob.wav", "", ""}));
    for (const SoundRecorder::Played &p : fx->sounds.played())
        QCOMPARE(p.mode, SoundMode::Asynchronous);
    QVERIFY(window()->isVisible());
}

void tst_profilewindow::freemanOnlyWhenCuesAreOn_data()
{
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QStringList>("played");
    QTest::newRow("no setting") << "" << QStringList();
    QTest::newRow("off") << "0" << QStringList();
    // Two entries, because the test shows two profiles and the cue sounds for each.
    QTest::newRow("on") << "1" << QStringList({"freeman.wav", "freeman.wav"});
    QTest::newRow("True") << "true" << QStringList({"freeman.wav", "freeman.wav"});
}

void tst_profilewindow::freemanOnlyWhenCuesAreOn()
{
    QFETCH(QString, sound);
    QFETCH(QStringList, played);
    state().Settings.Sound = sound;
    select({ann(picture("ann.bmp")), bob()}, 1);
    ShowProfile();
    state().CurrentRecord = 2;
    ShowProfile();
    QCOMPARE(fx->sounds.files(), played);
    // The contact's own sound plays whatever the setting.
    QTest::mouseClick(view()->Image1(), Qt::LeftButton);
    // Bob's sound and not Ann's: the selection is 2 by now.
    QCOMPARE(fx->sounds.files(), played + QStringList{"/sounds/bob.wav"});
}

void tst_profilewindow::noContactShowsAnEmptyProfile_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("slots"); // -1: no table at all, as at program start
    QTest::newRow("program start") << 0 << -1;
    QTest::newRow("0 in an empty book") << 0 << 0;
    QTest::newRow("0 in a full book") << 0 << 2;
    QTest::newRow("past the end after the table shrank") << 5 << 2;
    QTest::newRow("negative") << -3 << 2;
}

void tst_profilewindow::noContactShowsAnEmptyProfile()
{
    QFETCH(int, current);
    // Usable as a variable name only with Qt's lowercase keyword macros switched off; otherwise
    // slots would expand to nothing here. That is why the class says Q_SLOTS.
    QFETCH(int, slots);
    // With -1 the table is left as the fixture made it. Otherwise 0 gives an empty list and 2
    // gives Ann and Bob.
    if (slots >= 0)
        select(slots ? QList<ContactRecord>{ann(), bob()} : QList<ContactRecord>{}, current);
    else
        state().CurrentRecord = std::int16_t(current);
    state().Settings.Sound = "1";

    ShowProfile();
    QVERIFY(window()->isVisible());
    QCOMPARE(window()->windowTitle(), QString());
    QCOMPARE(label(1)->text(), QString());
    QCOMPARE(label(8)->text(), QString("\n,  \n"));
    QCOMPARE(label(9)->text(), QString());
    QCOMPARE(label(10)->text(), QString());
    QCOMPARE(label(7)->text(),
             QString("Birth information not available\n\nOccupation is unknown.\nThis record was last modified on "));
    QVERIFY(view()->Label5()->isVisible());
    // The cue depends on the setting alone, so it plays once even when there is no contact to
    // show.
    QCOMPARE(fx->sounds.files(), QStringList({"freeman.wav"}));
}

void tst_profilewindow::hugeFieldsAreCutToWhatFits()
{
    // 16 MB in the remarks, the name and the e-mail address.
    const qsizetype huge = 16 * 1024 * 1024;
    QString remarks;
    remarks.reserve(huge);
    // Whole lines of 35 characters are added, so the text ends a little over the limit: 479350
    // lines make 16777250 characters against 16777216.
    while (remarks.size() < huge)
        remarks += "A long remark that goes on and on\r\n";
    ContactRecord r = ann();
    r.setRemarks(remarks);
    // Name and e-mail are single runs without a blank or a break, so cutting at line ends alone
    // would not shorten them.
    r.setName(QString(huge, u'N'));
    r.setEmail(QString(huge, u'e'));
    select({r}, 1);

    QElapsedTimer t;
    t.start();
    ShowProfile();
    QVERIFY(window()->isVisible());
    // The full text stays available; the cut applies to what is laid out.
    QCOMPARE(label(7)->profileText(), OtherInfoText(r));
    QVERIFY(label(7)->profileText().size() > huge);
    // What the labels lay out is a few thousand characters, the start of the text.
    for (int n : {1, 7, 10}) {
        QVERIFY2(label(n)->text().size() < 20000, qPrintable(QString::number(label(n)->text().size())));
        // The full text has CR LF and the drawn one LF, so it is converted before the two are
        // compared. The cut may drop the end but change nothing before it.
        QVERIFY(crlfToLf(label(n)->profileText()).startsWith(label(n)->text()));
    }
    QVERIFY(window()->windowTitle().size() <= 1024);
    QVERIFY(window()->windowTitle().startsWith("NNNN"));
    // And it paints.
    QVERIFY(!window()->grab().isNull());
}

QTEST_MAIN(tst_profilewindow)
#include "tst_profilewindow.moc"
