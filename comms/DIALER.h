#pragma once
// The phone dialer: a small modeless window ("Phone Dialer") with the number
// and three buttons. "Dial" has the modem on the serial port dial the number
// as a voice call, waits for its "OK", asks the user to pick up the handset
// and hangs the modem up, so that the call goes on on the handset. There is
// at most one dialer; it is created on first use and discarded when it
// closes.
//
// The controls carry their names as objectName: Text1, DialButton,
// CancelButton, QuitButton, and the port Comm1.

#include <QDialog>

#include <optional>

class QEventLoop;
class QLineEdit;
class QPushButton;
class QSerialPort;

namespace oskelo {

class DIALER final : public QDialog
{
    Q_OBJECT
public:
    // Creates the window and runs its creation steps: centred on the screen,
    // the port number taken from Settings.ComPort, shown (not modal).
    explicit DIALER(QWidget *parent = nullptr);
    // A dialer destroyed while it waits still hangs the modem up.
    ~DIALER() override;

    // The open dialer, or nullptr. Owned by Qt (it deletes itself once
    // closed); do not keep the pointer across events.
    static DIALER *openWindow();

    // Dials `number` (Hayes "ATDT" number ";"), waits without a time limit,
    // letting window events run, until the modem's "OK" (then the pick-up
    // message) or Cancel, then hangs up ("ATH") and closes the port. Returns
    // at once, after a message, when the port cannot be opened or the number
    // cannot be sent. The window may be gone when it returns.
    void DialNumber(const QString &number);

    // The port number taken from Settings.ComPort when the window was
    // created; nothing when that was no usable port.
    std::optional<int> commPort() const { return CommPort; }
    // True from the opening of the port to the hang-up.
    bool isDialing() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DialButton_Click();
    void CancelButton_Click();
    void QuitButton_Click();
    // One pass of letting events run: when nothing is waiting to be looked
    // at, sleeps in the event loop until the modem sends something or the
    // wait is to end.
    void letEventsRunOrWait();
    void wake();
    void hangUp();
    // Ends a running dial as Cancel does, then closes the window once the
    // modem is on-hook.
    void closeAfterHangUp();

    QLineEdit *Text1 = nullptr;          // the number to dial
    QPushButton *DialButton = nullptr;   // "Dial"
    QPushButton *CancelButton = nullptr; // "Cancel": ends the wait of a dial
    QPushButton *QuitButton = nullptr;   // "Close": closes the dialer
    QSerialPort *Comm1 = nullptr;        // the modem's port
    std::optional<int> CommPort;         // its number, from Settings.ComPort
    // Set by "Cancel", consumed by the wait of DialNumber.
    bool DialCancelled = false;

    QEventLoop *wait_ = nullptr;
    bool dialing_ = false;
    unsigned openings_ = 0; // how often the port was opened, to tell one opening from the next
    bool closeAfterDial_ = false;
};

} // namespace oskelo
