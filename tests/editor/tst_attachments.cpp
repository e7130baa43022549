// The record editor's third tab: choosing a picture and a sound, the
// preview, the loudspeaker, and the program directory after each dialog.

#include "core/ContactRecord.h"
#include "core/ProgramState.h"
#include "tests/editor/EditorHarness.h"
#include "tests/support/TestSupport.h"
#include "widgets/WindowPlacement.h"

#include <QDir>
#include <QImage>
#include <QLabel>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// Hands every question to the scripted dialogs, but leaves the process in
// another folder after a file dialog, as a real one may.
class WanderingDialogs final : public Dialogs
{
public:
    // Keeps only a reference to `inner`, so the scripted dialogs must outlive this object. The
    // test that uses it makes it a local, gone before cleanup() deletes the fixture that owns
    // them.
    WanderingDialogs(Dialogs &inner, QString elsewhere) : inner_(inner), elsewhere_(std::move(elsewhere))
    {
        installDialogs(this);
    }
    // Puts the wrapped dialogs back in place; otherwise dialogs opened later, while the fixture is
    // still alive, would be sent to a destroyed object.
    ~WanderingDialogs() override { installDialogs(&inner_); }
    void message(const QString &text) override { inner_.message(text); }
    bool askYesNo(const QString &text) override { return inner_.askYesNo(text); }
    QString inputBox(const QString &p, const QString &t, const QString &s) override { return inner_.inputBox(p, t, s); }
    // The folder changes before the scripted answer is fetched, so a chosen file and a cancelled
    // dialog both return with the process in `elsewhere_`.
    std::optional<QString> chooseFile(const FileRequest &request) override
    {
        QDir::setCurrent(elsewhere_);
        return inner_.chooseFile(request);
    }

private:
    Dialogs &inner_;
    QString elsewhere_;
};

QLabel *preview() { return control<QLabel>("Image1"); }

// Samples the centre pixel, which is enough because the test pictures are filled with one colour.
// An empty preview gives an invalid QColor, which equals the `QColor()` that the tests expect for
// it.
QColor previewColour()
{
    const QImage image = preview()->pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

QPoint placeOf(QWidget *w) { return w->pos(); }

} // namespace

class tst_attachments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void choosePicture_data();
    void choosePicture();
    void notAPictureKeepsThePreview();
    void chooseSound();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void pathsTheFileCannotHoldAreRefused_data();
    void pathsTheFileCannotHoldAreRefused();
    void programDirectoryIsCurrentAfterEveryDialog_data();
    void programDirectoryIsCurrentAfterEveryDialog();
    void typingAPathLeavesThePreview();
    void changeModeLoadsThePicture_data();
    void changeModeLoadsThePicture();

    void speakerLooksPressed_data();
    void speakerLooksPressed();
    void speakerPlaysTheBoxWhateverTheSetting_data();
    void speakerPlaysTheBoxWhateverTheSetting();

private:
    QString picture(const QString &name, const QColor &colour, const char *format);

    ProgramFixture *fx = nullptr;
    QString red, blue, notPicture;
};

// Writes a 40 x 20 picture of a single colour into the fixture's "pictures" folder and returns its
// path. A failed save aborts the run, because every later check on that path would mislead.
QString tst_attachments::picture(const QString &name, const QColor &colour, const char *format)
{
    // QImage::save() does not create folders, so the folder has to exist first.
    QDir(fx->dir()).mkpath("pictures");
    const QString path = fx->path("pictures/" + name);
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path, format))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Runs before each data row. The fixture comes first, as everything after it writes through it,
// and picture() has made the "pictures" folder by the time notes.bmp is written there.
void tst_attachments::init()
{
    fx = new ProgramFixture;
    fx->writeFile("codes.txt", "\"United States\",1,\"us\"\r\n");
    // Looked for by its bare name in programDirectoryIsCurrentAfterEveryDialog(), which needs the
    // file to exist, not to hold a playable sound.
    fx->writeFile("done.wav", "RIFF");
    state().CurrentFilePath = fx->path("book.adr");
    red = picture("red.bmp", Qt::red, "BMP");
    blue = picture("blue.png", Qt::blue, "PNG");
    // Named like a bitmap but filled with plain text, so the name passes and only reading the file
    // as a picture fails.
    notPicture = fx->path("pictures/notes.bmp");
    fx->writeFile("pictures/notes.bmp", "These are notes, not a picture.\r\n");
}

void tst_attachments::cleanup()
{
    // The editor is closed while the fixture and its scripted dialogs still exist; the fixture
    // goes last.
    closeEditorForGood();
    delete fx;
    fx = nullptr;
}

void tst_attachments::choosePicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QColor>("colour");
    // A _data() function runs before init() has set `red` and `blue`, so the rows carry a key
    // instead of a path. Here, anything but "png" stands for the red bitmap.
    QTest::newRow("a bitmap") << QString() << QColor(Qt::red);
    QTest::newRow("a PNG picture") << QString("png") << QColor(Qt::blue);
}

void tst_attachments::choosePicture()
{
    QFETCH(QString, file);
    QFETCH(QColor, colour);
    const QString path = file == "png" ? blue : red;
    OpenEditorForAdd();
    // The answer is queued before the click, because the dialog opens and returns within the click
    // itself.
    fx->dialogs.answerFile(path);
    QTest::mouseClick(button("Command4"), Qt::LeftButton);

    QCOMPARE(fx->dialogs.shown().size(), 1);
    const Dialogs::FileRequest request = fx->dialogs.shown().at(0).request;
    QCOMPARE(request.mode, Dialogs::FileRequest::Open);
    QCOMPARE(request.title, "Select Picture");
    QCOMPARE(request.filter, "Bitmaps (*.bmp)");
    QCOMPARE(request.fileName, "*.bmp");
    QVERIFY(request.mustExist);

    QCOMPARE(box("Text8")->text(), path);
    QCOMPARE(fx->dialogs.messages(), QStringList());
    // Stretched to the frame: the 40 x 20 picture fills all of it.
    QCOMPARE(preview()->size(), QSize(twipsToPixels(1590), twipsToPixels(2025)));
    QVERIFY(preview()->hasScaledContents());
    // Compared in device-independent pixels, so the check also holds on a screen where the pixmap
    // has more real pixels than the label has units.
    QCOMPARE(preview()->pixmap().deviceIndependentSize().toSize(), preview()->contentsRect().size());
    QCOMPARE(previewColour(), colour);
}

// The first choice puts red in the preview, so there is something to keep. The second goes into
// the box although it cannot be shown, and the user gets one message about it.
void tst_attachments::notAPictureKeepsThePreview()
{
    OpenEditorForAdd();
    fx->dialogs.answerFile(red);
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    fx->dialogs.answerFile(notPicture);
    QTest::mouseClick(button("Command4"), Qt::LeftButton);

    QCOMPARE(box("Text8")->text(), notPicture);
    QCOMPARE(previewColour(), QColor(Qt::red));
    QCOMPARE(fx->dialogs.messages().size(), 1);
    const QString message = fx->dialogs.messages().at(0);
    QVERIFY2(message.startsWith("The file " + notPicture + " cannot be shown as a picture: "), qPrintable(message));
    // The same sentence with nothing between the colon and the full stop is the shortest possible
    // message; a longer one proves that a reason was given.
    QVERIFY(message.size() > QString("The file " + notPicture + " cannot be shown as a picture: .").size());

    // The path it kept is what an Add stores.
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    // Records are counted from 1, so the first entry added to an empty book lands in slot 1.
    QCOMPARE(state().Records[1].PicturePath(), notPicture);
}

void tst_attachments::chooseSound()
{
    OpenEditorForAdd();
    // No such file is written: the scripted dialog hands the path back as it stands, and choosing
    // a sound must neither play it nor touch the preview.
    const QString sound = fx->path("pictures/hello.wav");
    fx->dialogs.answerFile(sound);
    QTest::mouseClick(button("Command3"), Qt::LeftButton);

    const Dialogs::FileRequest request = fx->dialogs.shown().at(0).request;
    QCOMPARE(request.mode, Dialogs::FileRequest::Open);
    QCOMPARE(request.title, "Select Sound");
    QCOMPARE(request.filter, "Waveform files (*.wav)");
    QCOMPARE(request.fileName, "*.wav");
    QVERIFY(request.mustExist);
    QCOMPARE(box("Text10")->text(), sound);
    QCOMPARE(fx->dialogs.messages(), QStringList());
    QVERIFY(preview()->pixmap().isNull());
    QCOMPARE(fx->sounds.files(), QStringList());
}

void tst_attachments::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::newRow("Picture") << "Command4";
    QTest::newRow("Sound") << "Command3";
}

void tst_attachments::cancelChangesNothing()
{
    QFETCH(QString, buttonName);
    OpenEditorForAdd();
    fx->dialogs.answerFile(red);
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    box("Text10")->setText("/sounds/kept.wav");
    // Forgets the dialog that chose the red picture, so the count below covers just the cancelled
    // one.
    fx->dialogs.clear();

    fx->dialogs.answerFileCancel();
    QTest::mouseClick(button(qPrintable(buttonName)), Qt::LeftButton);
    QCOMPARE(fx->dialogs.shown().size(), 1);
    QCOMPARE(fx->dialogs.messages(), QStringList());
    QCOMPARE(box("Text8")->text(), red);
    QCOMPARE(box("Text10")->text(), "/sounds/kept.wav");
    QCOMPARE(previewColour(), QColor(Qt::red));
}

void tst_attachments::pathsTheFileCannotHoldAreRefused_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("boxName");
    QTest::newRow("Picture") << "Command4" << "Text8";
    QTest::newRow("Sound") << "Command3" << "Text10";
}

void tst_attachments::pathsTheFileCannotHoldAreRefused()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, boxName);
    // A Linux file name may hold any character; the address file cannot.
    const QString cyrillic = picture(QString::fromUtf8("фото.bmp"), Qt::green, "BMP");
    OpenEditorForAdd();
    // A marker that shows whether the refused path replaced what the box held before.
    box(qPrintable(boxName))->setText("/before");
    fx->dialogs.answerFile(cyrillic);
    QTest::mouseClick(button(qPrintable(buttonName)), Qt::LeftButton);

    QCOMPARE(box(qPrintable(boxName))->text(), "/before");
    // The refused file is a real green bitmap, so an empty preview means that it was not loaded,
    // rather than that it could not be.
    QVERIFY(preview()->pixmap().isNull());
    QCOMPARE(fx->dialogs.messages().size(), 1);
    const QString message = fx->dialogs.messages().at(0);
    QVERIFY2(message.contains(QString::fromUtf8("\"ф\"")), qPrintable(message));
    QVERIFY(message.contains(cyrillic));
}

void tst_attachments::programDirectoryIsCurrentAfterEveryDialog_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("answer"); // empty: cancel

    QTest::newRow("Picture, chosen") << "Command4" << "red";
    QTest::newRow("Picture, not a picture") << "Command4" << "notPicture";
    QTest::newRow("Picture, cancelled") << "Command4" << QString();
    // The sound rows reuse the red bitmap's path, since only the current directory after the
    // dialog is checked.
    QTest::newRow("Sound, chosen") << "Command3" << "red";
    QTest::newRow("Sound, cancelled") << "Command3" << QString();
}

void tst_attachments::programDirectoryIsCurrentAfterEveryDialog()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, answer);
    OpenEditorForAdd();
    WanderingDialogs wandering(fx->dialogs, fx->path("pictures"));
    if (answer.isEmpty())
        fx->dialogs.answerFileCancel();
    else
        fx->dialogs.answerFile(answer == "red" ? red : notPicture);
    QTest::mouseClick(button(qPrintable(buttonName)), Qt::LeftButton);

    // Canonical paths on both sides, so a temporary folder reached through a symbolic link still
    // compares equal.
    QCOMPARE(QDir::current().canonicalPath(), QDir(fx->dir()).canonicalPath());
    // The cue sounds are played by their bare names, from there.
    QVERIFY(QFile::exists("done.wav"));
}

// The typed path names a valid blue picture, so a preview that stays red shows that typing alone
// loads nothing.
void tst_attachments::typingAPathLeavesThePreview()
{
    OpenEditorForAdd();
    fx->dialogs.answerFile(red);
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    // The box lies on the third tab, and a widget on a hidden page cannot take the focus.
    tabs()->setCurrentIndex(2);
    box("Text8")->setFocus();
    box("Text8")->selectAll();
    QTest::keyClicks(box("Text8"), blue);
    QCOMPARE(box("Text8")->text(), blue);
    QCOMPARE(previewColour(), QColor(Qt::red));
}

void tst_attachments::changeModeLoadsThePicture_data()
{
    QTest::addColumn<QString>("stored"); // "red", "blue", "missing", "notPicture" or empty
    QTest::addColumn<QColor>("shown");   // invalid: empty preview

    QTest::newRow("a picture") << "blue" << QColor(Qt::blue);
    QTest::newRow("no picture empties the preview") << "" << QColor();
    QTest::newRow("a missing file keeps the preview") << "missing" << QColor(Qt::red);
    QTest::newRow("not a picture keeps the preview") << "notPicture" << QColor(Qt::red);
}

void tst_attachments::changeModeLoadsThePicture()
{
    QFETCH(QString, stored);
    QFETCH(QColor, shown);
    // "missing" names a file that init() never writes. An empty key falls through to the empty
    // path, meaning a contact without a picture.
    const QString path = stored == "blue"         ? blue
                         : stored == "missing"    ? fx->path("pictures/gone.bmp")
                         : stored == "notPicture" ? notPicture
                                                  : QString();
    ContactRecord r = makeRecord({"Ann"});
    r.setPicturePath(path);
    r.setLastModified(u"1/2/03 04:05 AM");
    setTable({r});
    state().CurrentRecord = 1;

    // The preview shows a picture already, chosen in add mode.
    OpenEditorForAdd();
    // With red in the preview beforehand, "kept" (still red) and "emptied" (invalid colour) can be
    // told apart.
    fx->dialogs.answerFile(red);
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    OpenEditorForChange();

    QCOMPARE(box("Text8")->text(), path);
    QCOMPARE(previewColour(), shown);
    QCOMPARE(control<QLabel>("Label8")->text(), "1/2/03 04:05 AM");
    // Unlike choosing a file in the dialog, filling the window from a contact reports no
    // unreadable or missing picture.
    QCOMPARE(fx->dialogs.messages(), QStringList());
}

void tst_attachments::speakerLooksPressed_data()
{
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    QTest::addColumn<bool>("plays");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << false;
    QTest::newRow("middle") << Qt::MiddleButton << false;
}

// Any of the three buttons shifts the speaker by 30 twips right and down while held, and the
// release moves it back. Only a left click plays, and not before the release.
void tst_attachments::speakerLooksPressed()
{
    QFETCH(Qt::MouseButton, mouseButton);
    QFETCH(bool, plays);
    OpenEditorForAdd();
    QVERIFY(QTest::qWaitForWindowExposed(editor()));
    tabs()->setCurrentIndex(2);
    QWidget *speaker = control<QWidget>("Image2");
    QVERIFY(speaker->isVisible());
    QCOMPARE(speaker->size(), QSize(32, 32));
    const QPoint resting(twipsToPixels(3600), twipsToPixels(1965));
    QCOMPARE(placeOf(speaker), resting);

    box("Text10")->setText("/sounds/ann.wav");
    QTest::mousePress(speaker, mouseButton, {}, QPoint(16, 16));
    QCOMPARE(placeOf(speaker), resting + QPoint(twipsToPixels(30), twipsToPixels(30)));
    QCOMPARE(fx->sounds.files(), QStringList());
    QTest::mouseRelease(speaker, mouseButton, {}, QPoint(16, 16));
    QCOMPARE(placeOf(speaker), resting);
    QCOMPARE(fx->sounds.files(), plays ? QStringList{"/sounds/ann.wav"} : QStringList());
    QCOMPARE(fx->dialogs.messages(), QStringList());
}

void tst_attachments::speakerPlaysTheBoxWhateverTheSetting_data()
{
    QTest::addColumn<QString>("soundSetting");
    QTest::addColumn<QString>("path");
    QTest::newRow("sounds off") << "0" << "/sounds/ann.wav";
    QTest::newRow("sounds on") << "1" << "/sounds/ann.wav";
    // A relative path must reach the player unchanged, without being joined to a folder.
    QTest::newRow("no setting, relative path") << "" << "ann.wav";
    QTest::newRow("empty box: the default sound") << "0" << "";
}

void tst_attachments::speakerPlaysTheBoxWhateverTheSetting()
{
    QFETCH(QString, soundSetting);
    QFETCH(QString, path);
    state().Settings.Sound = soundSetting;
    OpenEditorForAdd();
    QVERIFY(QTest::qWaitForWindowExposed(editor()));
    tabs()->setCurrentIndex(2);
    // Typed, not yet confirmed: the box is what plays.
    box("Text10")->setText(path);
    QTest::mouseClick(control<QWidget>("Image2"), Qt::LeftButton, {}, QPoint(10, 10));
    // For the empty box this is a list holding one empty string, not an empty list, so the row
    // still demands that a sound was requested.
    QCOMPARE(fx->sounds.files(), QStringList{path});
    QCOMPARE(fx->sounds.played().at(0).mode, SoundMode::Asynchronous);
    QCOMPARE(int(state().RecordCount), 0);
}

// The include below is needed because a class with Q_OBJECT is defined in this source file rather
// than in a header.
QTEST_MAIN(tst_attachments)
#include "tst_attachments.moc"
