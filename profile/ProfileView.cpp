#include "profile/ProfileView.h"

#include "core/ContactRecord.h"
#include "core/TextLines.h"
#include "profile/ProfileTexts.h"
#include "widgets/KeyboardClick.h"
#include "widgets/WindowPlacement.h"

#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace oskelo {

namespace {

QFont sansSerif(double points, bool bold = false)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The profile's own colours, black on light grey, fixed so that a dark
// desktop theme cannot put white text on the light grey background.
QPalette profilePalette()
{
    const QColor grey(192, 192, 192);
    QPalette p(Qt::black, grey, Qt::white, QColor(128, 128, 128), QColor(160, 160, 160), Qt::black, Qt::white,
               Qt::white, grey);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    return p;
}

bool isLeftClickInside(const QWidget *w, const QMouseEvent *event)
{
    return event->button() == Qt::LeftButton && w->rect().contains(event->position().toPoint());
}

} // namespace

// ---------------------------------------------------------------- labels

ProfileLabel::ProfileLabel(const QString &objectName, Click click, QWidget *parent) : QLabel(parent), click_(click)
{
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void ProfileLabel::setProfileText(const QString &text)
{
    full_ = text;
    showFitting();
}

void ProfileLabel::showFitting()
{
    // A wrapped line holds at least one character of at least one pixel, so
    // the label can never show more than (lines + 2) * (width + 1)
    // characters; the two spare lines keep the last visible line wrapped as
    // it would be in the whole text. Anything past that is never drawn, and
    // giving it to the label would only make it lay out megabytes.
    const QRect area = contentsRect();
    const int lines = area.height() / std::max(1, fontMetrics().lineSpacing()) + 1;
    const qsizetype fits = qsizetype(lines + 2) * (std::max(0, area.width()) + 1);
    QLabel::setText(crlfToLf(full_.size() > fits ? full_.left(fits) : full_));
}

void ProfileLabel::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ProfileLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool click = pressed_ && isLeftClickInside(this, event);
    pressed_ = false;
    if (click && click_ == Click::Close)
        Q_EMIT clicked();
}

void ProfileLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showFitting();
}

// ---------------------------------------------------------- picture frame

PictureFrame::PictureFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
    takeFocusLikeAButton(this);
}

void PictureFrame::keyPressEvent(QKeyEvent *event)
{
    if (isClickKey(*event)) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PictureFrame::loadPicture(const QString &path)
{
    pixmap_ = QPixmap();
    failure_.clear();
    setToolTip(QString());
    const QFileInfo info(path);
    QString why;
    if (!info.exists()) {
        why = QStringLiteral("The file %1 does not exist.").arg(path);
    } else if (!info.isFile()) {
        // A folder, a device or a pipe: reading one could block or never end.
        why = QStringLiteral("%1 is not a picture file.").arg(path);
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Decoding straight to the frame's size keeps a large photograph
        // cheap; the frame stretches the picture, so the aspect is not kept.
        const QSize target = size() * devicePixelRatioF();
        if (target.isValid() && !target.isEmpty())
            reader.setScaledSize(target);
        const QImage image = reader.read();
        if (image.isNull()) {
            why = QStringLiteral("%1: %2").arg(path, reader.errorString());
        } else {
            QPixmap pixmap = QPixmap::fromImage(image.size() == target || target.isEmpty()
                                                    ? image
                                                    : image.scaled(target, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            pixmap_ = pixmap;
        }
    }
    if (!why.isEmpty()) {
        failure_ = why;
        // Tool tips guess rich text from the text itself; a path is the
        // user's text and must show as written.
        setToolTip(QStringLiteral("<p style=\"white-space:pre\">%1<br>%2</p>")
                       .arg(unloadableText().toHtmlEscaped(), why.toHtmlEscaped()));
    }
    update();
    return failure_.isEmpty();
}

void PictureFrame::clearPicture()
{
    pixmap_ = QPixmap();
    failure_.clear();
    setToolTip(QString());
    update();
}

void PictureFrame::paintEvent(QPaintEvent *)
{
    paintPicture();
    paintFocusFrame(this);
}

void PictureFrame::paintPicture()
{
    QPainter painter(this);
    if (!pixmap_.isNull()) {
        painter.drawPixmap(rect(), pixmap_);
        return;
    }
    if (failure_.isEmpty())
        return;
    // The sign for a picture on record that could not be shown: a sunken
    // pane crossed out, with the words in the middle.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(r, palette().color(QPalette::Midlight));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.topRight());
    painter.drawRect(r);
    QFont f = sansSerif(8.25, true);
    painter.setFont(f);
    const QRect textArea = r.adjusted(8, 8, -8, -8);
    const QRect box = painter.boundingRect(textArea, Qt::AlignCenter | Qt::TextWordWrap, unloadableText());
    painter.fillRect(box.adjusted(-3, -2, 3, 2), palette().color(QPalette::Window));
    painter.setPen(QColor(128, 0, 0));
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap, unloadableText());
}

void PictureFrame::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void PictureFrame::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool click = pressed_ && isLeftClickInside(this, event);
    pressed_ = false;
    if (click)
        Q_EMIT clicked();
}

// ------------------------------------------------------------------- view

QSize ProfileView::clientSize()
{
    return QSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));
}

ProfileView::ProfileView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProfileView"));
    setPalette(profilePalette());
    setAutoFillBackground(true);
    setFixedSize(clientSize());
    setFont(sansSerif(8.25));

    using Click = ProfileLabel::Click;
    auto make = [this](int n, Click click, const QRect &geometry) {
        auto *l = new ProfileLabel(QStringLiteral("Label%1").arg(n), click, this);
        l->setGeometry(geometry);
        labels_[n] = l;
        connect(l, &ProfileLabel::clicked, this, &ProfileView::closeRequested);
        return l;
    };
    auto caption = [&](int n, Click click, const QString &text, const QRect &geometry) {
        ProfileLabel *l = make(n, click, geometry);
        l->setFont(sansSerif(9.75, true));
        l->setProfileText(text);
    };
    auto bordered = [&](int n, const QRect &geometry) {
        ProfileLabel *l = make(n, Click::Close, geometry);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setLineWidth(1);
        l->setMargin(1);
        l->setIndent(2);
    };

    // The title across the top.
    ProfileLabel *title = make(1, Click::Close, twipsRect(0, 60, ClientWidthTwips, 480));
    QFont titleFont(QStringLiteral("Algerian"));
    titleFont.setStyleHint(QFont::Serif);
    titleFont.setPointSize(18);
    titleFont.setUnderline(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // The picture on the left, with the notice over it.
    const QRect pictureArea = twipsRect(120, 600, 2460, 1920);
    image_ = new PictureFrame(this);
    image_->setGeometry(pictureArea);
    connect(image_, &PictureFrame::clicked, this, &ProfileView::pictureClicked);
    ProfileLabel *noImage = make(5, Click::Nothing, pictureArea);
    noImage->setFont(sansSerif(24));
    noImage->setAlignment(Qt::AlignCenter);
    QPalette blue = noImage->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 192));
    noImage->setPalette(blue);
    noImage->setProfileText(QStringLiteral("No Image on Record"));

    // Address, phone and e-mail to the right of the picture.
    caption(2, Click::Nothing, QStringLiteral("Address"), twipsRect(2670, 660, 930, 255));
    bordered(8, twipsRect(3630, 600, 3240, 780));
    caption(3, Click::Nothing, QStringLiteral("Phone"), twipsRect(2670, 1620, 930, 255));
    bordered(9, twipsRect(3630, 1560, 3240, 315));
    caption(4, Click::Close, QStringLiteral("Email"), twipsRect(2670, 2040, 930, 255));
    bordered(10, twipsRect(3630, 1980, 3240, 315));

    // The other information along the bottom.
    caption(6, Click::Close, QStringLiteral("Other Info"), twipsRect(120, 2730, 1260, 255));
    bordered(7, twipsRect(1380, 2670, 5490, 1380));
}

ProfileLabel *ProfileView::label(int number) const
{
    return number >= 1 && number <= 10 ? labels_[number] : nullptr;
}

void ProfileView::setTitle(const QString &text) { labels_[1]->setProfileText(text); }

void ProfileView::setContactTexts(const ContactRecord &record)
{
    labels_[1]->setProfileText(record.Name());
    labels_[8]->setProfileText(AddressBlock(record));
    labels_[9]->setProfileText(record.Phone());
    labels_[10]->setProfileText(record.Email());
    labels_[7]->setProfileText(OtherInfoText(record));
}

void ProfileView::setUpWindow(QWidget *window, ProfileView *view)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window->setPalette(view->palette());
    window->setAutoFillBackground(true);
    if (view->parentWidget() != window)
        view->setParent(window);
    view->move(0, 0);
    view->show();
    window->setFixedSize(clientSize());
}

void ProfileView::keyPressEvent(QKeyEvent *event)
{
    // What a click on the background does, for the keyboard.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProfileView::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ProfileView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool click = pressed_ && isLeftClickInside(this, event);
    pressed_ = false;
    if (click)
        Q_EMIT closeRequested();
}

} // namespace oskelo
