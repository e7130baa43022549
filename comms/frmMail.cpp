#include "comms/frmMail.h"

#include "comms/CommsCommands.h"
#include "comms/CommsWindows.h"
#include "core/Keyring.h"
#include "comms/frmMailAccount.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/TextLines.h"
#include "tls/CertificateTrust.h"
#include "dialogs/DialogCommands.h"
#include "widgets/TextGuard.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QHash>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace oskelo {
namespace {

constexpr quint16 SmtpPort = 25;

QPointer<frmMail> &theWindow()
{
    static QPointer<frmMail> window;
    return window;
}

QString noContactText() { return QStringLiteral("No contact is selected."); }

// The passwords typed or read from the keyring this run, by keyring key:
// in memory only, until the program ends.
QHash<QString, QString> &knownPasswords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

QString passwordPrompt(const MailAccount &account)
{
    return QStringLiteral("Password of %1 on %2:").arg(account.user, account.server);
}

} // namespace

namespace comms {

void ShowMailComposer(ComposerFocus focus)
{
    frmMail *window = frmMail::openWindow();
    if (!window) {
        window = new frmMail(mainWindow());
        window->fill();
        // The fill's message box lets events run; a close meanwhile ends here.
        if (!frmMail::openWindow())
            return;
    }
    bringToFront(window);
    if (focus == ComposerFocus::Subject)
        window->findChild<QLineEdit *>(QStringLiteral("Text4"))->setFocus(Qt::OtherFocusReason);
}

} // namespace comms

frmMail::frmMail(QWidget *parent)
    : QMainWindow(parent, Qt::Window), dialogue_(smtpLocalHostName(), [] { return currentDateTime(); })
{
    setObjectName(QStringLiteral("frmMail"));
    setWindowTitle(QStringLiteral("Email"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(grey);
    setAutoFillBackground(true);

    // Without an account the socket never encrypts, and behaves as a plain
    // TCP one.
    socket_ = new QSslSocket(this);
    socket_->setObjectName(QStringLiteral("socket"));
    connect(socket_, &QTcpSocket::connected, this, &frmMail::socket_Connected);
    connect(socket_, &QTcpSocket::readyRead, this, &frmMail::socket_DataArrival);
    connect(socket_, &QTcpSocket::errorOccurred, this, &frmMail::socket_Error);
    connect(socket_, &QSslSocket::encrypted, this, &frmMail::socket_Encrypted);
    connect(socket_, &QSslSocket::sslErrors, this, &frmMail::socket_SslErrors);
    // The message text leaves in blocks as the server takes them; each one
    // starts the data block's wait anew.
    connect(socket_, &QTcpSocket::bytesWritten, this, &frmMail::armTimer);

    replyTimer_ = new QTimer(this);
    replyTimer_->setObjectName(QStringLiteral("replyTimer"));
    replyTimer_->setSingleShot(true);
    connect(replyTimer_, &QTimer::timeout, this, &frmMail::timer_Timeout);

    createMenus();
    createControls();
    resize(twipsToPixels(DesignClientWidth), menuBar()->sizeHint().height() + twipsToPixels(DesignClientHeight));
    if (!theWindow())
        theWindow() = this;
}

frmMail::~frmMail()
{
    closedByUs_ = true;
    socket_->abort();
}

frmMail *frmMail::openWindow() { return theWindow(); }

void frmMail::createMenus()
{
    const auto menu = [this](const char *name, const QString &title) {
        auto *m = new QMenu(title, this);
        m->setObjectName(QString::fromLatin1(name));
        menuBar()->addMenu(m);
        return m;
    };
    const auto item = [this](QMenu *m, const char *name, const QString &caption, void (frmMail::*handler)()) {
        auto *a = new QAction(caption, m);
        a->setObjectName(QString::fromLatin1(name));
        m->addAction(a);
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu *file = menu("mnuFile", QStringLiteral("File"));
    item(file, "mnuSendNow", QStringLiteral("Send now..."), &frmMail::Command1_Click);
    file->addSeparator();
    item(file, "mnuClose", QStringLiteral("Close"), &frmMail::Command3_Click);
    QMenu *options = menu("mnuOptions", QStringLiteral("Options"));
    item(options, "mnuSelectServer", QStringLiteral("Select SMTP server"), &frmMail::mnuSelectServer_Click);
    item(options, "mnuSendAnonymously", QStringLiteral("Send anonymously"), &frmMail::Command2_Click);
    options->addSeparator();
    item(options, "mnuSetup", QStringLiteral("Setup"), &frmMail::mnuSetup_Click);
    item(options, "mnuMailAccount", QStringLiteral("Mail account..."), &frmMail::mnuMailAccount_Click);
    menu("mnuAbout", QStringLiteral("About"));
}

void frmMail::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    const auto button = [&](QPushButton *&b, const char *name, const QString &caption, int index,
                            void (frmMail::*handler)()) {
        b = new QPushButton(caption, client);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(twipsRect(120 + index * 1215, 60, 1095, 375));
        connect(b, &QPushButton::clicked, this, handler);
    };
    button(Command1, "Command1", QStringLiteral("Send"), 0, &frmMail::Command1_Click);
    button(Command5, "Command5", QStringLiteral("Finger"), 1, &frmMail::Command5_Click);
    button(Command2, "Command2", QStringLiteral("Prank"), 2, &frmMail::Command2_Click);
    button(Command3, "Command3", QStringLiteral("Exit"), 3, &frmMail::Command3_Click);
    button(Command4, "Command4", QStringLiteral("Abort"), 4, &frmMail::Command4_Click);

    Line1 = new QFrame(client);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setAutoFillBackground(true);
    QPalette dark = Line1->palette();
    dark.setColor(QPalette::Window, QColor(128, 128, 128));
    Line1->setPalette(dark);
    Line1->setGeometry(0, twipsToPixels(495), twipsToPixels(DesignClientWidth), 2);

    const auto label = [&](const QString &caption, int left, int top, int width) {
        auto *l = new QLabel(caption, client);
        l->setGeometry(twipsRect(left, top, width, 255));
        return l;
    };
    const auto line = [&](QLineEdit *&box, const char *name, int left, int top, int width) {
        box = new QLineEdit(client);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(twipsRect(left, top, width, 315));
    };
    // Rows placed so that, at the design size, the body ends above where
    // the resize rule puts the progress bar.
    label(QStringLiteral("To:"), 120, 600, 1180)->setObjectName(QStringLiteral("Label1"));
    line(Text1, "Text1", 1320, 570, 5955);
    label(QStringLiteral("From:  Name"), 120, 960, 1180)->setObjectName(QStringLiteral("Label2"));
    line(Text2, "Text2", 1320, 930, 2400);
    label(QStringLiteral("Email:"), 3840, 960, 700)->setObjectName(QStringLiteral("Label3"));
    line(Text3, "Text3", 4560, 930, 2715);
    label(QStringLiteral("Subject:"), 120, 1320, 1180)->setObjectName(QStringLiteral("Label4"));
    line(Text4, "Text4", 1320, 1290, 5955);
    for (QLineEdit *box : {Text2, Text3, Text4})
        box->installEventFilter(this);

    Text5 = new QPlainTextEdit(client);
    Text5->setObjectName(QStringLiteral("Text5"));
    Text5->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab goes on to the buttons; a body that kept it could not be left
    // without a mouse.
    Text5->setTabChangesFocus(true);
    Text5->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text5->setGeometry(twipsRect(120, 1650, DesignClientWidth - 400, 1935));
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Text5);

    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    panel1_ = new QLabel(bar);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setTextFormat(Qt::PlainText);
    bar->addWidget(panel1_, 1);
    setStatusBar(bar);

    // On the window itself, so that it can stand over the status bar's
    // right end as the resize rule places it.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 8);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->resize(twipsToPixels(2700), twipsToPixels(255));
}

void frmMail::fill()
{
    ProgramState &st = state();
    if (!st.hasCurrentRecord()) {
        dialogs().message(noContactText());
        return;
    }
    Text1->setText(st.currentRecord().Email());
    Text2->setText(st.Settings.Name);
    Text3->setText(st.Settings.EmailAddress);
    showServer();
}

void frmMail::showServer()
{
    const std::optional<MailAccount> account = readMailAccount();
    setStatus(QStringLiteral("Server: ") + (account ? account->server : state().Settings.SmtpServer));
}

QTcpSocket *frmMail::socket() const { return socket_; }

QString frmMail::statusText() const { return panel1_->text(); }
int frmMail::progress() const { return ProgressBar1->value(); }

void frmMail::setStatus(const QString &text) { panel1_->setText(text); }

void frmMail::setProgress(int value) { ProgressBar1->setValue(std::clamp(value, 0, ProgressBar1->maximum())); }

bool frmMail::connectionOpen() const
{
    return preparing_ || socket_->state() != QAbstractSocket::UnconnectedState;
}

void frmMail::closeConnection()
{
    closedByUs_ = true;
    replyTimer_->stop();
    // What was written (a QUIT) goes out first; the close itself does not
    // wait for the server.
    socket_->flush();
    socket_->abort();
}

// ---- commands

void frmMail::Command1_Click()
{
    // A second connect on a running dialogue would not fail loudly, and the
    // dialogue would go on with the new boxes.
    if (connectionOpen()) {
        dialogs().message(QStringLiteral("A message is being sent. Wait for it, or press Abort first."));
        return;
    }
    const QString body = lfToCrlf(plainBoxText(Text5));
    for (const QString &box : {Text1->text(), Text2->text(), Text3->text(), Text4->text(), body}) {
        if (box.isEmpty()) {
            dialogs().message(QStringLiteral("Please fill out all fields before sending message!"));
            return;
        }
    }
    const std::optional<MailAccount> account = readMailAccount();
    const QString server = state().Settings.SmtpServer;
    if (server.isEmpty() && !account) {
        dialogs().message(QStringLiteral("Please enter mail server from the options menu!"));
        return;
    }
    MailMessage message;
    message.FromName = Text2->text();
    message.ToAddress = Text1->text();
    message.FromAddress = Text3->text();
    message.Subject = Text4->text();
    message.Body = body;
    if (const std::optional<QString> problem = mailMessageProblem(message)) {
        dialogs().message(*problem);
        return;
    }
    if (account) {
        sendThroughAccount(message, *account);
        return;
    }
    account_.reset();
    ProgressBar1->setRange(0, dialogue_.progressMaximum());
    dialogue_.start(message);
    closedByUs_ = false;
    setStatus(QStringLiteral("Connecting to ") + server);
    socket_->connectToHost(server, SmtpPort);
}

void frmMail::Command2_Click()
{
    Text2->setText(PrankName);
    Text3->setText(PrankAddress);
}

void frmMail::Command3_Click() { close(); }

void frmMail::Command4_Click()
{
    if (connectionOpen()) {
        preparing_ = false;
        closeConnection();
        setStatus(QStringLiteral("Send aborted"));
    } else {
        setStatus(QStringLiteral("Not connected!"));
    }
    setProgress(0);
}

void frmMail::Command5_Click() { ShowFingerWindow(); }

void frmMail::mnuSelectServer_Click()
{
    const QString server =
        dialogs().inputBox(QStringLiteral("Enter new server address"), QStringLiteral("SMTP Server"), QString());
    state().Settings.SmtpServer = server;
    setStatus(QStringLiteral("Server: ") + server);
}

void frmMail::mnuSetup_Click()
{
    ShowSetupDialog();
}

void frmMail::mnuMailAccount_Click()
{
    ShowMailAccountDialog(this);
    if (frmMailAccount *dialog = frmMailAccount::openDialog())
        connect(dialog, &QDialog::accepted, this, &frmMail::showServer, Qt::UniqueConnection);
}

// ---- a send through the mail account

void frmMail::sendThroughAccount(const MailMessage &message, const MailAccount &account)
{
    if (account.signIn && account.security == SmtpSecurity::None && !isLoopbackName(account.server)
        && !clearSignInConfirmed(account)) {
        const QString question =
            QStringLiteral("The connection to %1 is not encrypted: your password would travel in clear, and "
                           "anyone on the way could read it. Sign in all the same? (You are asked once for this "
                           "account.)")
                .arg(account.server);
        if (!dialogs().askYesNo(question)) {
            setStatus(QStringLiteral("Not sent: the password would travel in clear."));
            return;
        }
        confirmClearSignIn(account);
    }
    const QString key = mailPasswordKey(account);
    if (!account.signIn || knownPasswords().contains(key)) {
        connectAccount(message, account, knownPasswords().value(key));
        return;
    }
    preparing_ = true;
    setStatus(QStringLiteral("Connecting to ") + account.server);
    const QPointer<frmMail> alive(this);
    keyring().read(key, [alive, message, account, key](std::optional<QString> stored) {
        // Abort, or the window closed, while the keyring was asked.
        if (!alive || !alive->preparing_)
            return;
        if (!stored || stored->isEmpty()) {
            const QString typed = dialogs().passwordBox(passwordPrompt(account), QStringLiteral("Mail account"));
            if (!alive || !alive->preparing_)
                return;
            if (typed.isEmpty()) {
                alive->preparing_ = false;
                alive->setStatus(QStringLiteral("Not sent: no password."));
                return;
            }
            stored = typed;
            keyring().write(key, typed, [](bool) {});
        }
        alive->preparing_ = false;
        knownPasswords().insert(key, *stored);
        alive->connectAccount(message, account, *stored);
    });
}

void frmMail::connectAccount(const MailMessage &message, const MailAccount &account, const QString &password)
{
    account_ = account;
    message_ = message;
    SmtpAccountSession session;
    session.security = account.security;
    session.signIn = account.signIn;
    session.user = account.user;
    session.password = password;
    session.clearSignInAllowed = clearSignInConfirmed(account);
    dialogue_.startAccount(message, session);
    ProgressBar1->setRange(0, dialogue_.progressMaximum());
    closedByUs_ = false;
    setStatus(QStringLiteral("Connecting to ") + account.server);
    socket_->setPeerVerifyName(account.server);
    const auto port = quint16(account.port);
    if (account.security == SmtpSecurity::Tls)
        socket_->connectToHostEncrypted(account.server, port);
    else
        socket_->connectToHost(account.server, port);
}

void frmMail::socket_Encrypted()
{
    if (closedByUs_)
        return;
    run(dialogue_.encrypted());
    armTimer();
}

void frmMail::socket_SslErrors(const QList<QSslError> &errors)
{
    if (!account_)
        return;
    const QString trusted = trustedCertificate(account_->server, account_->port);
    if (isTrustedCertificate(trusted, socket_->peerCertificate())) {
        socket_->ignoreSslErrors(errors);
        return;
    }
    // Nothing more goes out on this connection; the handshake's own failure
    // that follows is ours, not news. The question waits until the socket
    // has left its handshake.
    closedByUs_ = true;
    replyTimer_->stop();
    QTimer::singleShot(0, this, [this, errors] { askTrust(errors); });
}

void frmMail::askTrust(const QList<QSslError> &errors)
{
    const QSslCertificate certificate = socket_->peerCertificate();
    socket_->abort();
    setStatus(QStringLiteral("Error while sending message!"));
    setProgress(0);
    const QString fingerprint = certificateFingerprint(certificate);
    const QString server = account_->server;
    const QString question =
        QStringLiteral("The certificate of %1 is not accepted: %2. Nothing was sent.\n\nSHA-256 fingerprint:\n%3\n\n"
                       "Trust this certificate for %1 and send? Only a certificate you have checked (with the "
                       "fingerprint your mail provider gives) should be trusted.")
            .arg(server, certificateReasons(errors, certificate, server).join(QStringLiteral("; ")), fingerprint);
    if (fingerprint.isEmpty() || !dialogs().askYesNo(question))
        return;
    trustCertificate(server, account_->port, fingerprint);
    connectAccount(message_, *account_, knownPasswords().value(mailPasswordKey(*account_)));
}

void frmMail::signInRefused(const QString &reply)
{
    const QString question = QStringLiteral("The server refused the user name or password.\n\n%1\n\n"
                                            "Enter the password again?")
                                 .arg(reply);
    if (!account_ || !dialogs().askYesNo(question))
        return;
    const MailAccount account = *account_;
    const QString typed = dialogs().passwordBox(passwordPrompt(account), QStringLiteral("Mail account"));
    if (typed.isEmpty() || connectionOpen())
        return;
    const QString key = mailPasswordKey(account);
    knownPasswords().insert(key, typed);
    // The new password replaces the one kept in the keyring.
    keyring().write(key, typed, [](bool) {});
    connectAccount(message_, account, typed);
}

// ---- socket events

void frmMail::socket_Connected()
{
    dialogue_.connected(socket_->localAddress());
    // A password sent to this machine's loopback never leaves it.
    if (socket_->peerAddress().isLoopback())
        dialogue_.allowClearSignIn();
    setProgress(1);
    setStatus(QStringLiteral("Connect: ") + socket_->peerName());
    if (account_ && account_->security == SmtpSecurity::Tls)
        setStatus(QStringLiteral("Securing the connection..."));
    armTimer();
}

void frmMail::socket_DataArrival()
{
    run(dialogue_.feed(socket_->readAll()));
    armTimer();
}

void frmMail::armTimer()
{
    if (closedByUs_ || socket_->state() != QAbstractSocket::ConnectedState) {
        replyTimer_->stop();
        return;
    }
    SmtpWait wait = dialogue_.waitingFor();
    if (wait == SmtpWait::MessageEnd && socket_->bytesToWrite() > 0)
        wait = SmtpWait::DataBlock;
    // A reply already timed runs on; only a new wait, or a block of the
    // message taken, starts the clock again.
    if (wait == timedWait_ && replyTimer_->isActive() && wait != SmtpWait::DataBlock)
        return;
    timedWait_ = wait;
    if (wait == SmtpWait::Nothing) {
        replyTimer_->stop();
        return;
    }
    replyTimer_->start(smtpTimerLength(wait));
}

void frmMail::timer_Timeout()
{
    run(dialogue_.timedOut(timedWait_));
    armTimer();
}

void frmMail::run(const QList<SmtpAction> &actions)
{
    const QPointer<frmMail> alive(this);
    std::optional<QString> refused;
    for (const SmtpAction &a : actions) {
        if (!alive)
            return;
        switch (a.kind) {
        case SmtpAction::Send:
            if (socket_->state() == QAbstractSocket::ConnectedState && socket_->write(a.bytes) < 0) {
                const QString why = socket_->errorString();
                closeConnection();
                dialogs().message(why);
                return;
            }
            break;
        case SmtpAction::Close:
            closeConnection();
            break;
        case SmtpAction::Status:
            setStatus(a.text);
            break;
        case SmtpAction::Progress:
            setProgress(a.value);
            break;
        case SmtpAction::ShowText:
            dialogs().message(a.text);
            break;
        case SmtpAction::Pause:
            // "Message sent!" and the full bar are drawn first; the wait
            // itself lets nothing run.
            letEventsRun();
            smtpPause(std::chrono::milliseconds(2000));
            break;
        case SmtpAction::StartTls:
            socket_->startClientEncryption();
            break;
        case SmtpAction::SignInRefused:
            refused = a.text;
            break;
        }
    }
    // Asked once the status and the bar show the failure.
    if (refused && alive)
        signInRefused(*refused);
}

void frmMail::socket_Error()
{
    // Our own close is no news; Qt reports it all the same.
    if (closedByUs_)
        return;
    replyTimer_->stop();
    // A server that took the message and then hung up has still taken it.
    if (const QList<SmtpAction> done = dialogue_.connectionLost(); !done.isEmpty()) {
        run(done);
        return;
    }
    if (socket_->error() == QAbstractSocket::SslHandshakeFailedError && account_) {
        const QString why = socket_->errorString();
        closeConnection();
        setStatus(QStringLiteral("Error while sending message!"));
        dialogs().message(QStringLiteral("The secure connection to %1 could not be set up: %2. Nothing was sent.")
                              .arg(account_->server, why));
        return;
    }
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
        setStatus(QStringLiteral("Connection dropped by server!"));
    else
        setStatus(socket_->errorString());
}

// ---- window events

void frmMail::closeEvent(QCloseEvent *event)
{
    if (connectionOpen()) {
        if (!dialogs().askOkCancel(QStringLiteral("Connection still open. Abort?"))) {
            event->ignore();
            return;
        }
        closeConnection();
    }
    event->accept();
    if (QWidget *main = mainWindow()) {
        main->show();
        main->raise();
        main->activateWindow();
    }
}

bool frmMail::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QWidget *next = watched == Text2 ? static_cast<QWidget *>(Text3)
                            : watched == Text3 ? static_cast<QWidget *>(Text4)
                            : watched == Text4 ? static_cast<QWidget *>(Text5)
                                               : nullptr;
            if (next) {
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMail::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmMail::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void frmMail::Form_Resize()
{
    if (!Text5 || isMinimized())
        return;
    const QRect frame = frameGeometry();
    const int W = int(pixelsToTwips(frame.width()));
    const int H = int(pixelsToTwips(frame.height()));
    // The client area's rules count from below the menu bar.
    const int top = menuBar()->isVisible() ? menuBar()->height() : menuBar()->sizeHint().height();
    // Each rule on its own: one that gives no valid size is skipped.
    if (W - 400 >= 0)
        Text5->resize(twipsToPixels(W - 400), Text5->height());
    if (H - 2700 >= 0)
        Text5->resize(Text5->width(), twipsToPixels(H - 2700));
    if (W - 2870 >= 0)
        ProgressBar1->move(twipsToPixels(W - 2870), ProgressBar1->y());
    if (H - 965 >= 0)
        ProgressBar1->move(ProgressBar1->x(), top + twipsToPixels(H - 965));
    if (W - Line1->x() >= 0)
        Line1->resize(twipsToPixels(W) - Line1->x(), Line1->height());
    ProgressBar1->raise();
}

namespace testing {
void forgetMailPasswords() { knownPasswords().clear(); }
} // namespace testing

} // namespace oskelo
