#include "comms/DIALER.h"

#include "comms/CommsWindows.h"
#include "comms/DialCommand.h"
#include "comms/DialString.h"
#include "comms/SerialPortNames.h"
#include "core/ContactRecord.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSerialPort>
#include <QThread>

#include <sys/ioctl.h>
#include <termios.h>

namespace oskelo {
namespace {

// The client area and the controls' places, in twips.
constexpr int ClientWidthTwips = 3330;
constexpr int ClientHeightTwips = 1245;
constexpr int MarginTwips = 120;
constexpr int BoxHeightTwips = 375;
constexpr int ButtonTopTwips = 630;
constexpr int ButtonWidthTwips = 975;
constexpr int ButtonHeightTwips = 495;
constexpr int ButtonGapTwips = 82;

const QString Caption = QStringLiteral("Phone Dialer");

// How long the hang-up may take to leave the machine: at 300 bit/s a dial
// command still on its way and "ATH" need about a second and a half. Nothing
// else runs meanwhile, so it is bounded; a line that takes longer has a fault.
constexpr std::chrono::milliseconds HangUpLimit{3000};
constexpr unsigned long DrainPollMs = 10;

// What wakes the wait: data from the modem, Cancel, the window closing.
// The event loop ends with any other code when the program is ending.
constexpr int Woken = 1;

QPointer<DIALER> &theWindow()
{
    static QPointer<DIALER> window;
    return window;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, int column)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setGeometry(twipsRect(MarginTwips + column * (ButtonWidthTwips + ButtonGapTwips), ButtonTopTwips,
                                  ButtonWidthTwips, ButtonHeightTwips));
    return button;
}

// Waits, at most until `deadline`, for the serial driver to have sent what
// it holds. Closing the port sets the line back as it was before, and
// bytes still queued would then go out at another speed.
void drainOutput(QSerialPort *port, const QDeadlineTimer &deadline)
{
    const int fd = int(port->handle());
    if (fd < 0)
        return;
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && !deadline.hasExpired())
        QThread::msleep(DrainPollMs);
}

DIALER *openOrCreate()
{
    if (DIALER *open = theWindow())
        return open;
    return new DIALER;
}

} // namespace

DIALER::DIALER(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DIALER"));
    setWindowTitle(Caption);
    setModal(false);
    // Closing discards the window; the next command creates it afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    // A side window: it must not keep the program alive after the main
    // window has gone.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(MarginTwips, MarginTwips, ClientWidthTwips - 2 * MarginTwips, BoxHeightTwips));
    Text1->installEventFilter(this);

    DialButton = makeButton(this, "DialButton", QStringLiteral("Dial"), 0);
    CancelButton = makeButton(this, "CancelButton", QStringLiteral("Cancel"), 1);
    QuitButton = makeButton(this, "QuitButton", QStringLiteral("Close"), 2);
    DialButton->setDefault(true);
    CancelButton->setEnabled(false);
    connect(DialButton, &QPushButton::clicked, this, &DIALER::DialButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &DIALER::CancelButton_Click);
    connect(QuitButton, &QPushButton::clicked, this, &DIALER::QuitButton_Click);
    setTabOrder(Text1, DialButton);
    setTabOrder(DialButton, CancelButton);
    setTabOrder(CancelButton, QuitButton);

    Comm1 = new QSerialPort(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    connect(Comm1, &QSerialPort::readyRead, this, &DIALER::wake);
    // A modem that is unplugged (or a line that breaks) makes every read
    // fail at once, again and again: stop reading rather than spin. The wait
    // goes on until Cancel, as for a modem that never answers. Closed later,
    // not inside the port's own notification.
    connect(Comm1, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, opening = openings_] {
                if (opening == openings_)
                    Comm1->close();
            },
            Qt::QueuedConnection);
    });

    if (!theWindow())
        theWindow() = this;

    // The creation steps, each on its own. The port's two come first so the
    // window is then placed and shown in one go; neither touches the window.
    // A read takes everything that is buffered: no limit on the buffer.
    Comm1->setReadBufferSize(0);
    // A setting that names no port leaves the window without one; dialing
    // then says the port is not available.
    CommPort = commPortNumber(state().Settings.ComPort);
    showCentred(this);
}

DIALER::~DIALER()
{
    // Never leave the modem off-hook, however the window goes.
    if (dialing_)
        hangUp();
    if (wait_)
        wait_->exit(0);
}

DIALER *DIALER::openWindow() { return theWindow(); }

bool DIALER::isDialing() const { return dialing_; }

namespace comms {

void ShowDialer() { bringToFront(openOrCreate()); }

void CallCurrentContact()
{
    DIALER *window = openOrCreate();
    ProgramState &st = state();
    const ContactRecord contact = st.hasCurrentRecord() ? st.currentRecord() : ContactRecord();
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("Text1"));
    box->setText(DialString(st.Settings, contact.Phone(), contact.Country()));
    bringToFront(window);
    box->setFocus(Qt::OtherFocusReason);
    // A window not yet active gets its focus event only once it is, and
    // that one does not select; the program's own move of the focus does.
    box->selectAll();
}

} // namespace comms

void DIALER::DialButton_Click()
{
    DialButton->setEnabled(false);
    QuitButton->setEnabled(false);
    CancelButton->setEnabled(true);
    const QString number = Text1->text();
    setWindowTitle(QStringLiteral("Dialing - ") + number);
    QPointer<DIALER> self(this);
    DialNumber(number);
    if (!self)
        return;
    DialButton->setEnabled(true);
    QuitButton->setEnabled(true);
    CancelButton->setEnabled(false);
    if (closeAfterDial_) {
        closeAfterDial_ = false;
        close();
    }
}

void DIALER::CancelButton_Click()
{
    DialCancelled = true;
    CancelButton->setEnabled(false);
    wake();
}

void DIALER::QuitButton_Click() { close(); }

void DIALER::DialNumber(const QString &number)
{
    QPointer<DIALER> self(this);
    const auto refuse = [this, &self](const QString &message) {
        dialogs().message(message);
        if (self)
            setWindowTitle(Caption);
    };
    if (const std::optional<QString> fault = dialNumberFault(number)) {
        refuse(*fault);
        return;
    }
    const QByteArray command = dialCommand(number);

    Comm1->setBaudRate(300);
    Comm1->setParity(QSerialPort::NoParity);
    Comm1->setDataBits(QSerialPort::Data8);
    Comm1->setStopBits(QSerialPort::OneStop);
    Comm1->setFlowControl(QSerialPort::NoFlowControl);

    bool opened = false;
    if (CommPort) {
        Comm1->setPortName(serialDevicePath(*CommPort));
        opened = Comm1->open(QIODevice::ReadWrite);
    }
    if (!opened) {
        refuse(QStringLiteral("COM") + state().Settings.ComPort +
               QStringLiteral(": not available. Change the CommPort property to another port."));
        return;
    }

    dialing_ = true;
    ++openings_;
    Comm1->clear(QSerialPort::Input);
    Comm1->readAll();
    Comm1->write(command);

    // No time limit: only the modem's "OK" or Cancel ends the wait. A busy
    // line or a modem that says nothing leaves it to the user.
    ModemReplyWatch reply;
    for (;;) {
        letEventsRunOrWait();
        if (!self)
            return;
        if (Comm1->bytesAvailable() > 0 && reply.feed(Comm1->readAll())) {
            PlaySoundAlways(QString()); // the desktop's beep
            dialogs().message(QStringLiteral("Please pick up the phone and either press Enter or click OK"));
            if (!self)
                return;
            break;
        }
        if (DialCancelled)
            break;
    }
    // Consumed either way: a Cancel that came with the "OK" must not end the
    // next dial before it starts.
    DialCancelled = false;
    hangUp();
    setWindowTitle(Caption);
}

void DIALER::letEventsRunOrWait()
{
    if (DialCancelled || Comm1->bytesAvailable() > 0) {
        letEventsRun();
        return;
    }
    // Nothing to look at yet: sleep in the event loop rather than spin, until
    // the modem sends something or the wait is to end.
    QEventLoop loop;
    wait_ = &loop;
    QPointer<DIALER> self(this);
    const int how = loop.exec();
    if (!self)
        return;
    wait_ = nullptr;
    // The program is ending: hang up rather than wait on.
    if (how != Woken)
        DialCancelled = true;
}

void DIALER::wake()
{
    if (wait_)
        wait_->exit(Woken);
}

void DIALER::hangUp()
{
    dialing_ = false;
    if (!Comm1->isOpen())
        return;
    Comm1->write(HangUpCommand.data(), HangUpCommand.size());
    // The bytes must be on the line before the port closes, or the modem
    // never hears them and stays off-hook.
    const QDeadlineTimer deadline(HangUpLimit);
    while (Comm1->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!Comm1->waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    drainOutput(Comm1, deadline);
    Comm1->close();
}

void DIALER::closeAfterHangUp()
{
    closeAfterDial_ = true;
    DialCancelled = true;
    CancelButton->setEnabled(false);
    wake();
}

void DIALER::closeEvent(QCloseEvent *event)
{
    // Closing by the frame during a dial hangs up first; the window goes once
    // the modem is on-hook and the port closed.
    if (isDialing()) {
        event->ignore();
        closeAfterHangUp();
        return;
    }
    QDialog::closeEvent(event);
}

void DIALER::reject()
{
    // Esc: "Close" when idle; during a dial, when "Close" is disabled, the
    // same as closing by the frame.
    if (isDialing()) {
        closeAfterHangUp();
        return;
    }
    QDialog::reject();
}

bool DIALER::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::FocusIn && focusSelectsAll(static_cast<QFocusEvent *>(event)))
        Text1->selectAll();
    return QDialog::eventFilter(watched, event);
}

} // namespace oskelo
