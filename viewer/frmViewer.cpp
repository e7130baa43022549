#include "viewer/frmViewer.h"

#include "core/Platform.h"
#include "profile/ProfileFile.h"
#include "widgets/WindowPlacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

namespace oskelo {

namespace {

// A title bar shows a few hundred characters at most.
constexpr qsizetype CaptionLength = 1024;

// Step 4 of the start: the "Please Wait..." window is on the screen before a
// slow read begins. One round of events is what the window system needs on
// most desktops; an X server that maps the window a little later gets a short,
// bounded wait so the window is not read into while still blank.
void letWindowPaint(QWidget *window)
{
    letEventsRun();
    QElapsedTimer waited;
    waited.start();
    while (window->isVisible() && window->windowHandle() && !window->windowHandle()->isExposed() &&
           waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (window->isVisible())
        window->repaint();
    letEventsRun();
}

} // namespace

frmViewer::frmViewer(QWidget *parent) : QWidget(parent), view_(new ProfileView(this))
{
    setObjectName(QStringLiteral("frmViewer"));
    ProfileView::setUpWindow(this, view_);
    view_->setTitle(QStringLiteral("Please Wait..."));
    connect(view_, &ProfileView::closeRequested, this, &QWidget::close);
    connect(view_, &ProfileView::pictureClicked, this, &frmViewer::playContactSound);
}

bool frmViewer::ReadProfileFile(const QString &path)
{
    ProfileReadResult result = readProfileFile(path);
    ViewerRecord = std::move(result.record);
    if (result.failure) {
        dialogs().message(result.failure->text());
        return false;
    }
    setWindowTitle(ViewerRecord.Name().left(CaptionLength));
    return true;
}

void frmViewer::ShowViewerProfile()
{
    const ContactRecord &r = ViewerRecord;
    const QString picture = r.PicturePath();
    // The frame is never hidden here: without a picture it is empty, and the
    // notice over it says so.
    if (!picture.isEmpty()) {
        view_->Image1()->loadPicture(picture);
        view_->Label5()->setVisible(false);
    } else {
        view_->Image1()->clearPicture();
        view_->Label5()->setVisible(true);
    }
    view_->setContactTexts(r);
    soundPlayer().play(QStringLiteral("freeman.wav"), SoundMode::Asynchronous);
}

void frmViewer::playContactSound() { soundPlayer().play(ViewerRecord.SoundPath(), SoundMode::Asynchronous); }

QString viewerUsageText()
{
    return QStringLiteral("This program is used for viewing profile shortcuts created by Duvarev Erad!");
}

QString viewerArgumentText(int argc, const char *const *argv)
{
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QFile::decodeName(argv[i]);
    return parts.join(u' ');
}

ViewerStart StartViewer(const QString &argumentText)
{
    ViewerStart start;
    if (argumentText.isEmpty()) {
        dialogs().message(viewerUsageText());
        return start;
    }
    // The cue "freeman.wav" is the viewer's own, and a relative path names a
    // file beside the viewer. The viewer writes nothing, so its folder is
    // the one it was installed in even where that is read-only.
    QDir::setCurrent(shippedDirectory());

    start.window = std::make_unique<frmViewer>();
    showCentred(start.window.get());
    letWindowPaint(start.window.get());

    start.readOk = start.window->ReadProfileFile(argumentText);
    start.window->ShowViewerProfile();
    return start;
}

} // namespace oskelo
