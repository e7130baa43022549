#pragma once
// The profile window's face, built once and used by both programs: the
// address book's frmInfo and the viewer's frmViewer each put one ProfileView
// in a window of the fixed profile size. The view only shows and reports
// clicks; what a click does (close, play a sound) is the window's business.
//
// Sizes are given in twips (15 to the pixel). Texts are shown as plain text,
// never as rich text, with CR LF line breaks as stored; a label is handed only
// as much of its text as it can show, so a field of many megabytes costs no
// more to show than a short one.

#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

namespace oskelo {

class ContactRecord;

// A label of the profile: word-wrapped, top-aligned, cut at its bottom edge.
// Its click either closes the window (clicked() is emitted) or does nothing;
// either way the click stays with the label and never reaches the window's
// background behind it.
class ProfileLabel : public QLabel
{
    Q_OBJECT
public:
    enum class Click { Nothing, Close };
    ProfileLabel(const QString &objectName, Click click, QWidget *parent);

    // The whole text (CR LF line breaks) that the label stands for; what it
    // shows, text(), is the start of it with LF breaks, as much as fits.
    void setProfileText(const QString &text);
    const QString &profileText() const { return full_; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showFitting();
    QString full_;
    Click click_;
    bool pressed_ = false;
};

// The picture frame: stretches its picture to fill it. When a picture file
// cannot be loaded it says so inside the frame ("Picture could not be
// loaded", with the path and the reason as its tool tip) instead of showing
// nothing.
class PictureFrame : public QWidget
{
    Q_OBJECT
public:
    explicit PictureFrame(QWidget *parent);

    // Loads the picture at `path` (relative to the current directory), scaled
    // to the frame. Only a regular, readable file of a format Qt reads is
    // loaded. Returns whether it was; on failure the frame shows the sign.
    bool loadPicture(const QString &path);
    // Empties the frame: it then shows nothing.
    void clearPicture();

    bool hasPicture() const { return !pixmap_.isNull(); }
    bool loadFailed() const { return !failure_.isEmpty(); }
    // Why the last load failed (empty after a success or a clear).
    QString failureReason() const { return failure_; }

    static QString unloadableText() { return QStringLiteral("Picture could not be loaded"); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override; // Space and Enter: a click
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintPicture();
    QPixmap pixmap_;
    QString failure_;
    bool pressed_ = false;
};

class ProfileView : public QWidget
{
    Q_OBJECT
public:
    // The window's outer size on the desktop it was designed for, and the
    // client area inside its 3-pixel frame and 19-pixel caption, which is
    // what this view fills; on Linux the window manager adds its own frame.
    static constexpr int OuterWidthTwips = 7080;
    static constexpr int OuterHeightTwips = 4530;
    static constexpr int ClientWidthTwips = OuterWidthTwips - 2 * 45;
    static constexpr int ClientHeightTwips = OuterHeightTwips - 285 - 2 * 45;
    static QSize clientSize();

    explicit ProfileView(QWidget *parent = nullptr);

    // Label1 (the name, or "Please Wait..." in the viewer at first).
    void setTitle(const QString &text);
    // Label1 := Name; Label8 := AddressBlock; Label9 := Phone;
    // Label10 := Email; Label7 := OtherInfoText.
    void setContactTexts(const ContactRecord &record);

    ProfileLabel *label(int number) const; // Label1 .. Label10
    PictureFrame *Image1() const { return image_; }
    ProfileLabel *Label5() const { return label(5); }

    // Makes `window` a profile window around `view`: fixed single border,
    // minimise button but no maximise button, the profile size, the light
    // grey background.
    static void setUpWindow(QWidget *window, ProfileView *view);

Q_SIGNALS:
    // A click on the background or on an element whose click closes the
    // window, or Esc.
    void closeRequested();
    // A click on the picture frame.
    void pictureClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override; // Esc: closeRequested
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ProfileLabel *labels_[11] = {}; // Label1 to Label10 at their numbers; 0 is unused
    PictureFrame *image_ = nullptr; // Image1, the contact's picture
    bool pressed_ = false;
};

} // namespace oskelo
