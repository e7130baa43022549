#pragma once
// The mail composer, "Email": one plain-text message to one recipient, sent
// straight to Settings.SmtpServer on port 25, or, once a mail account is set
// (Options > "Mail account...", MailAccount.h), to the account's server with
// TLS and sign-in as mail providers ask. The server's certificate is checked
// against the system's store and the server's name; one the system does not
// accept stops the send, says why and may be trusted by its fingerprint. The window holds the boxes,
// the socket and the status; the dialogue itself is an SmtpDialogue that
// the socket's bytes are fed to. A timer holds each wait for the server to
// the dialogue's limit for it.
//
// Modeless, at most one, created by ShowMailComposer (CommsCommands.h) on
// first use and deleted once closed; closing it by any means brings the main
// window forward. Every control and menu item carries its name as its objectName.
// Sizes and positions the window computes with are in twips, 15 to the
// pixel.

#include "comms/MailAccount.h"
#include "comms/SmtpDialogue.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSslError;
class QSslSocket;
class QTcpSocket;
class QTimer;

namespace oskelo {

class frmMail final : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmMail(QWidget *parent = nullptr);
    ~frmMail() override;

    // The open composer, or nullptr. Qt owns it; do not keep the pointer
    // across events.
    static frmMail *openWindow();

    // The creation fill: To, Name, Email, then the server in the status.
    void fill();

    QString statusText() const;
    int progress() const;
    const SmtpDialogue &dialogue() const { return dialogue_; }
    QTcpSocket *socket() const;

    // The design client area below the menu bar, in twips.
    static constexpr int DesignClientWidth = 7395;
    static constexpr int DesignClientHeight = 4350;

    // The commands, as the buttons and menus run them.
    void Command1_Click(); // Send
    void Command2_Click(); // Prank
    void Command3_Click(); // Exit
    void Command4_Click(); // Abort
    void Command5_Click(); // Finger
    void mnuSelectServer_Click();
    void mnuSetup_Click();
    void mnuMailAccount_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    void createControls();
    void Form_Resize();
    void setStatus(const QString &text);
    void setProgress(int value);
    bool connectionOpen() const;
    void closeConnection();
    void run(const QList<SmtpAction> &actions);
    void armTimer();
    void timer_Timeout();

    void socket_Connected();
    void socket_DataArrival();
    void socket_Error();
    void socket_Encrypted();
    void socket_SslErrors(const QList<QSslError> &errors);

    void sendThroughAccount(const MailMessage &message, const MailAccount &account);
    void connectAccount(const MailMessage &message, const MailAccount &account, const QString &password);
    void askTrust(const QList<QSslError> &errors);
    void signInRefused(const QString &reply);
    void showServer();

    SmtpDialogue dialogue_;
    // Set when the composer itself closes the connection (the dialogue's
    // end, Abort, Exit): the socket then reports nothing more.
    bool closedByUs_ = false;

    QPushButton *Command1 = nullptr;      // "Send"
    QPushButton *Command5 = nullptr;      // "Finger": the finger window on the current contact
    QPushButton *Command2 = nullptr;      // "Prank": a sender that names no one
    QPushButton *Command3 = nullptr;      // "Exit"
    QPushButton *Command4 = nullptr;      // "Abort": ends the dialogue under way
    QFrame *Line1 = nullptr;              // the rule under the buttons
    QLineEdit *Text1 = nullptr;           // To: the recipient's address
    QLineEdit *Text2 = nullptr;           // the sender's name
    QLineEdit *Text3 = nullptr;           // the sender's address
    QLineEdit *Text4 = nullptr;           // Subject
    QPlainTextEdit *Text5 = nullptr;      // the message text
    QLabel *panel1_ = nullptr;
    QProgressBar *ProgressBar1 = nullptr; // how far the dialogue has come
    QSslSocket *socket_ = nullptr;
    // The account of the running send, and its message for a send again
    // (a certificate trusted, a password typed anew).
    std::optional<MailAccount> account_;
    MailMessage message_;
    // Between Send and the connection: the keyring is being asked.
    bool preparing_ = false;
    QTimer *replyTimer_ = nullptr;
    SmtpWait timedWait_ = SmtpWait::Nothing; // what replyTimer_ runs for
};

namespace testing {
// Forgets the mail passwords kept in memory, as a new run of the program
// starts without them.
void forgetMailPasswords();
} // namespace testing

} // namespace oskelo
