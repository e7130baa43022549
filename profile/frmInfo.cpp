#include "profile/frmInfo.h"

#include "core/ContactRecord.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"

#include <QPointer>

namespace oskelo {

namespace {

QPointer<frmInfo> &theWindow()
{
    static QPointer<frmInfo> window;
    return window;
}

// A title bar shows a few hundred characters at most; handing the window
// system a name of megabytes would only slow it down.
constexpr qsizetype CaptionLength = 1024;

} // namespace

frmInfo::frmInfo(QWidget *parent) : QWidget(parent), view_(new ProfileView(this))
{
    setObjectName(QStringLiteral("frmInfo"));
    ProfileView::setUpWindow(this, view_);
    // Closing discards the window, so the next ShowProfile loads it afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    // The profile is a side window: it must not keep the program alive after
    // the main window has gone.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(view_, &ProfileView::closeRequested, this, &QWidget::close);
    connect(view_, &ProfileView::pictureClicked, this, &frmInfo::playContactSound);
    if (!theWindow())
        theWindow() = this;
}

frmInfo *frmInfo::openWindow() { return theWindow(); }

void frmInfo::fill(const ContactRecord &record)
{
    PictureFrame *image = view_->Image1();
    const QString picture = record.PicturePath();
    if (!picture.isEmpty()) {
        image->setVisible(true);
        image->loadPicture(picture);
        view_->Label5()->setVisible(false);
    } else {
        image->setVisible(false);
        image->clearPicture();
        view_->Label5()->setVisible(true);
    }
    setWindowTitle(record.Name().left(CaptionLength));
    view_->setContactTexts(record);
}

void frmInfo::playContactSound()
{
    // The contact selected at the time of the click, which may no longer be
    // the one shown. With none selected the empty path gives the desktop's
    // default sound, as an empty stored path does.
    ProgramState &st = state();
    PlaySoundAlways(st.hasCurrentRecord() ? st.currentRecord().SoundPath() : QString());
}

} // namespace oskelo
