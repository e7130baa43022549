/*
 * Shows a modal about box whose credits panel slides up inside a white area. The constructor
 * places the widgets and starts a repeating timer; each tick takes the next position from
 * aboutPanelTick and stops the timer once the panel has arrived. The panel is a child of the white
 * area and is clipped to it, so it comes into view from below. An event filter on that area turns
 * a left click into a new rise from a lower position.
 */
#include "dialogs/frmAbout.h"

#include "dialogs/DialogCommands.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace oskelo {
namespace {

// The window's outer size, and what a fixed single border and its caption
// take of it.
constexpr int WindowWidthTwips = 4980;
constexpr int WindowHeightTwips = 3330;
constexpr int FrameWidthPixels = 8;
constexpr int FrameHeightPixels = 30;

constexpr int PictureWidthTwips = 4785;
constexpr int PictureHeightTwips = 1635;
constexpr int PanelWidthTwips = 3810;
constexpr int PanelHeightTwips = 1485;
constexpr int PanelLeftTwips = 585;

const QColor LightGrey(0xC0, 0xC0, 0xC0);

// Tries the application's icon, then the desktop theme's address book, then a stock icon of the
// widget's style, so that a missing icon or theme does not leave the corner empty.
QIcon programIcon(const QWidget *w)
{
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("x-office-address-book"));
    if (icon.isNull())
        icon = w->style()->standardIcon(QStyle::SP_DirHomeIcon);
    return icon;
}

// The credits, drawn as the panel shows them: each of the two upper lines
// twice, a light grey copy 1 pixel right and 2 pixels down behind the front
// one, which gives a drop shadow.
class CreditsPanel final : public QWidget
{
public:
    explicit CreditsPanel(QWidget *parent) : QWidget(parent)
    {
        // A plain child widget does not paint its own background; this fills it with the palette's
        // Window colour, set to white below.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(2, 2, programIcon(this).pixmap(32, 32));

        const auto shadowed = [&painter, this](const QRect &r, const QFont &font, const QColor &front,
                                               const QString &text) {
            painter.setFont(font);
            painter.setPen(LightGrey);
            painter.drawText(r.translated(1, 2), Qt::AlignHCenter | Qt::AlignTop, text);
            painter.setPen(front);
            painter.drawText(r, Qt::AlignHCenter | Qt::AlignTop, text);
        };
        QFont title(QStringLiteral("Arial"));
        title.setPointSizeF(13.5);
        shadowed(QRect(0, 6, width(), 26), title, Qt::black, QStringLiteral("Oskelo version 1.4"));
        QFont credit(QStringLiteral("Times New Roman"));
        credit.setPointSizeF(13.5);
        credit.setBold(true);
        shadowed(QRect(0, 36, width(), 26), credit, Qt::blue, frmAbout::creditLine());

        QFont small = font();
        small.setPointSizeF(8.25);
        painter.setFont(small);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 64, width(), 16), Qt::AlignHCenter | Qt::AlignTop, frmAbout::webAddress());
        // This last line ends at 96, inside the panel's 99 pixels (1485 twips at 15 to the pixel).
        painter.drawText(QRect(0, 80, width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Released on Aug 10, 1996."));
    }
};

} // namespace

QString frmAbout::creditLine()
{
    return QStringLiteral("by the Oskelo developers");
}

QString frmAbout::webAddress()
{
    return QStringLiteral("www.oskelo.example");
}

void ShowAboutBox(QWidget *parent)
{
    // The box lives on the stack, so its widgets and its timer are gone when this returns.
    frmAbout box(parent);
    box.exec();
}

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Oskelo"));
    setWindowFlags(fixedDialogFlags(Qt::Dialog, CloseBox::None));
    setModal(true);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, LightGrey);
    setPalette(grey);

    // setFixedSize takes the size without the frame, hence the subtraction. At 15 twips to the
    // pixel, 4980 gives 332 - 8 = 324 wide and 3330 gives 222 - 30 = 192 high.
    const int clientWidth = twipsToPixels(WindowWidthTwips) - FrameWidthPixels;
    const int clientHeight = twipsToPixels(WindowHeightTwips) - FrameHeightPixels;
    setFixedSize(clientWidth, clientHeight);

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    QPalette white = Picture1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Picture1->setPalette(white);
    const int pictureWidth = twipsToPixels(PictureWidthTwips);
    const int pictureHeight = twipsToPixels(PictureHeightTwips);
    Picture1->setGeometry((clientWidth - pictureWidth) / 2, 4, pictureWidth, pictureHeight);
    Picture1->installEventFilter(this);

    p1 = new CreditsPanel(Picture1);
    p1->setObjectName(QStringLiteral("p1"));
    // A click anywhere in the white area restarts the rise, the credits
    // included.
    p1->setAttribute(Qt::WA_TransparentForMouseEvents);
    p1->setGeometry(twipsToPixels(PanelLeftTwips), AboutPanelStartTop, twipsToPixels(PanelWidthTwips),
                    twipsToPixels(PanelHeightTwips));

    Command1 = new QPushButton(QStringLiteral("&Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below it:
    // 4 + 109 = 113 at 15 twips to the pixel.
    const int below = Picture1->geometry().bottom() + 1;
    const int buttonHeight = 33;
    // Centres the button in the strip left below the picture: 113 + (192 - 113 - 33) / 2 = 136.
    Command1->setGeometry(Picture1->x(), below + (clientHeight - below - buttonHeight) / 2, pictureWidth,
                          buttonHeight);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(AboutTimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &frmAbout::Timer1_Timer);
    // Ticks need a running event loop, so the rise begins only once exec() has been entered.
    Timer1->start();

    // Comes after setFixedSize because the position is worked out from the window's size.
    centreOnScreen(this);
}

void frmAbout::Timer1_Timer()
{
    // From 129 the panel needs 62 ticks of 2 pixels to reach 5, from 93 it needs 44. Both starts
    // are an even distance from the rest position, so it lands there exactly; a changed start or
    // step has to keep that in mind.
    const AboutPanelTick next = aboutPanelTick(p1->y());
    p1->move(p1->x(), next.top);
    if (!next.running)
        Timer1->stop();
}

void frmAbout::Picture1_Click()
{
    p1->move(p1->x(), AboutPanelClickTop);
    // Starting a timer that is still running just restarts its interval, so a click in mid-rise
    // does not speed the panel up.
    Timer1->start();
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position is checked: dragging off the area before letting go does not count as a click.
    if (watched == Picture1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && Picture1->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        Picture1_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    // Only "&Close" closes the box.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Esc with reject() and close the box. Accepting the event also keeps
        // it from travelling on to a parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace oskelo
