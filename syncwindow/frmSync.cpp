/*
 * Drives a CardDAV sync from a dialog: a discovery or a sync is handed to runJob as a closure that
 * works on a thread of its own. The closure queues its result to discovered or synced, which run
 * on the window's thread before jobDone removes the job. A follow-up is therefore only noted
 * there, in pendingSync_ or refused_, and started by jobDone once job_ is null. state_ mirrors the
 * sync state kept beside the book and is read again before each sync.
 */
#include "syncwindow/frmSync.h"

#include "syncwindow/SyncWindows.h"

#include "core/Keyring.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "sync/NetworkTransport.h"
#include "sync/SyncAccount.h"
#include "widgets/PasswordCharacter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace oskelo {
namespace {

// The longest wait for one answer, as oskelo-sync's default.
constexpr std::chrono::seconds TimeLimit(60);

QPointer<frmSync> &theWindow()
{
    static QPointer<frmSync> window;
    return window;
}

// The passwords used in a sync that succeeded this run, by keyring key: in
// memory only, until the program ends, for where no keyring answers.
QHash<QString, QString> &knownPasswords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

using TransportMaker = std::function<std::unique_ptr<HttpTransport>(const QString &, const QString &)>;
// Read by makeTransport on the job's thread with no lock, so setSyncTransport has to be called
// between jobs.
TransportMaker &transportMaker()
{
    static TransportMaker make;
    return make;
}

// The certificates trusted for the book (here or by oskelo-sync's
// --trust-certificate) are trusted by the job's transport.
std::unique_ptr<HttpTransport> makeTransport(const QString &user, const QString &password,
                                             const std::vector<TrustedCertificate> &trusted)
{
    if (transportMaker())
        return transportMaker()(user, password);
    auto transport = std::make_unique<NetworkTransport>(user, password, TimeLimit);
    transport->setTrustedCertificates(trusted);
    return transport;
}

// Why the job's last request failed, when a certificate was refused: read
// on the job's thread, where the transport lives, and carried back in the
// job's result. A test's own transport refuses none.
std::optional<CertificateRefusal> refusalOf(const HttpTransport &transport)
{
    if (const auto *network = dynamic_cast<const NetworkTransport *>(&transport))
        return network->refusal();
    return std::nullopt;
}

QString bookCaption(const CardDavDiscovery::AddressBook &book)
{
    // Both values go into one arg call, which fills the pattern in a single pass: a book whose
    // name contains %2 keeps it as text.
    return book.name.isEmpty() ? book.url.toString() : QStringLiteral("%1 (%2)").arg(book.name, book.url.toString());
}

} // namespace

frmSync::frmSync(QWidget *parent) : QDialog(parent), bookPath_(state().CurrentFilePath)
{
    setObjectName(QStringLiteral("frmSync"));
    setWindowTitle(QStringLiteral("Sync"));
    setAttribute(Qt::WA_DeleteOnClose);

    txtServer = new QLineEdit(this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtServer->setPlaceholderText(QStringLiteral("https://dav.example.org/"));
    txtServer->setMinimumWidth(460);
    txtUser = new QLineEdit(this);
    txtUser->setObjectName(QStringLiteral("txtUser"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    setPasswordCharacter(txtPassword, u'*');
    cmdFind = new QPushButton(QStringLiteral("Find address books"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cboBook = new QComboBox(this);
    cboBook->setObjectName(QStringLiteral("cboBook"));
    cboBook->setPlaceholderText(QStringLiteral("(Find address books first)"));
    cboBook->setMinimumContentsLength(44);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    txtResult = new QPlainTextEdit(this);
    txtResult->setObjectName(QStringLiteral("txtResult"));
    txtResult->setReadOnly(true);
    txtResult->setMinimumHeight(90);
    cmdSync = new QPushButton(QStringLiteral("Sync now"), this);
    cmdSync->setObjectName(QStringLiteral("cmdSync"));
    cmdSync->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setEnabled(false);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Server:"), txtServer);
    form->addRow(QStringLiteral("User name:"), txtUser);
    form->addRow(QStringLiteral("Password:"), txtPassword);
    auto *bookRow = new QHBoxLayout;
    bookRow->addWidget(cboBook, 1);
    bookRow->addWidget(cmdFind);
    form->addRow(QStringLiteral("Address book:"), bookRow);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdSync);
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Address file: %1").arg(bookPath_), this));
    layout->addLayout(form);
    layout->addWidget(ProgressBar1);
    layout->addWidget(lblStatus);
    layout->addWidget(txtResult, 1);
    layout->addLayout(buttons);

    connect(cmdFind, &QPushButton::clicked, this, &frmSync::cmdFind_Click);
    connect(cmdSync, &QPushButton::clicked, this, &frmSync::cmdSync_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSync::cmdCancel_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(txtServer, &QLineEdit::textEdited, this, &frmSync::serverEdited);
    // The signal also fires when code rebuilds the list, which fillingBooks_ masks. Index -1 means
    // no book is chosen, and a password already typed is not replaced.
    connect(cboBook, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!fillingBooks_ && index >= 0 && txtPassword->text().isEmpty())
            fillPasswordFor(txtUser->text(), cboBook->itemData(index).toUrl().toString());
    });

    QString error;
    if (!readSyncState(syncStatePath(bookPath_), state_, error))
        setStatus(QStringLiteral("The sync state beside the book cannot be read: %1").arg(error));
    // Filled in after the connections are made: setText does not emit textEdited, so serverEdited
    // stays out of it, but choosing the stored book reaches the index handler, which needs the
    // user name in its box by then.
    txtServer->setText(state_.url);
    txtUser->setText(state_.user);
    if (!state_.url.isEmpty()) {
        cboBook->addItem(state_.url, QUrl(state_.url));
        cboBook->setCurrentIndex(0);
        fillPasswordFor(state_.user, state_.url);
    }
    if (!theWindow())
        theWindow() = this;
}

// The job's closure holds a bare pointer to this window, so its thread has to end before the
// members go. closeEvent keeps a busy window open, but a parent's deletion comes straight here.
// Results still queued are dropped by Qt with their receiver.
frmSync::~frmSync()
{
    if (job_) {
        cancel_->store(true);
        job_->wait();
        delete job_;
    }
}

frmSync *frmSync::openWindow() { return theWindow(); }

void frmSync::setStatus(const QString &text) { lblStatus->setText(text); }

void frmSync::showResult(const QStringList &lines) { txtResult->setPlainText(lines.join(u'\n')); }

void frmSync::setBusy(bool busy)
{
    for (QWidget *w : {static_cast<QWidget *>(txtServer), static_cast<QWidget *>(txtUser),
                       static_cast<QWidget *>(txtPassword), static_cast<QWidget *>(cboBook),
                       static_cast<QWidget *>(cmdFind), static_cast<QWidget *>(cmdSync),
                       static_cast<QWidget *>(cmdClose)})
        w->setEnabled(!busy);
    cmdCancel->setEnabled(busy);
    if (busy) {
        ProgressBar1->setRange(0, 0); // moving until the first figures come
        cmdCancel->setFocus();
    }
}

void frmSync::serverEdited()
{
    // A choice among another server's address books no longer applies.
    fillingBooks_ = true;
    cboBook->clear();
    // Typing the stored address again brings its book back; other text leaves the list empty at
    // index -1, and cmdSync_Click then runs a discovery first. The index is set once fillingBooks_
    // is cleared, so that the password is looked up.
    if (!state_.url.isEmpty() && txtServer->text().trimmed() == state_.url)
        cboBook->addItem(state_.url, QUrl(state_.url));
    fillingBooks_ = false;
    cboBook->setCurrentIndex(cboBook->count() ? 0 : -1);
}

void frmSync::fillPasswordFor(const QString &user, const QString &url)
{
    if (user.isEmpty() || url.isEmpty())
        return;
    const QString key = syncPasswordKey(user, url);
    if (const auto known = knownPasswords().constFind(key); known != knownPasswords().cend()) {
        txtPassword->setText(*known);
        return;
    }
    // The keyring may answer after this window has been deleted, so the callback holds a QPointer,
    // which turns null with the window, and not this.
    const QPointer<frmSync> alive(this);
    keyring().read(key, [alive, user](std::optional<QString> stored) {
        // Only into an empty box, and for the user still shown.
        if (alive && stored && alive->txtPassword->text().isEmpty() && alive->txtUser->text() == user)
            alive->txtPassword->setText(*stored);
    });
}

void frmSync::cmdFind_Click()
{
    if (!busy())
        startDiscovery(After::Nothing);
}

void frmSync::cmdSync_Click()
{
    if (busy())
        return;
    if (cboBook->currentIndex() >= 0)
        startSync(cboBook->currentData().toUrl());
    else
        startDiscovery(After::Sync);
}

void frmSync::cmdCancel_Click()
{
    if (!busy())
        return;
    cancel_->store(true);
    setStatus(QStringLiteral("Cancelling: the sync stops after the request under way."));
}

// Escape comes here without a close event, so the same wait is arranged as in closeEvent: the wish
// to close is remembered, the job cancelled, and jobDone closes the window.
void frmSync::reject()
{
    if (busy()) {
        closeWhenDone_ = true;
        cmdCancel_Click();
        return;
    }
    QDialog::reject();
}

void frmSync::closeEvent(QCloseEvent *event)
{
    // The sync's thread writes the book and its state: the window goes
    // once it has stopped, which Cancel makes it do at the next request.
    if (busy()) {
        event->ignore();
        closeWhenDone_ = true;
        cmdCancel_Click();
        return;
    }
    QDialog::closeEvent(event);
}

void frmSync::runJob(std::function<void(HttpTransport &, const std::atomic<bool> &)> work)
{
    // A new flag for each job, so that an earlier Cancel does not stop this one. It stays set
    // after the work is done, as discovered and synced still read it.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    // User, password and certificates are copied here because the job's thread must not touch the
    // widgets or state_. The transport is made inside the closure, so it is created, used and
    // destroyed on one thread. job_ must be null on entry, since it is overwritten.
    job_ = QThread::create(
        [work = std::move(work), cancel = cancel_, user = txtUser->text(), password = txtPassword->text(),
         trusted = state_.trustedCertificates] {
            const std::unique_ptr<HttpTransport> transport = makeTransport(user, password, trusted);
            work(*transport, *cancel);
        });
    // finished is emitted on the job's thread and arrives here as a queued call, behind the result
    // the closure queued earlier. That order lets jobDone find pendingSync_ or refused_ already
    // set.
    connect(job_, &QThread::finished, this, &frmSync::jobDone);
    setBusy(true);
    job_->start();
}

void frmSync::jobDone()
{
    // finished comes shortly before the thread has really ended, and deleting a QThread that still
    // runs aborts the program. job_ must be null before the steps below: while busy() holds,
    // close() is ignored.
    job_->wait();
    delete job_;
    job_ = nullptr;
    setBusy(false);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(ProgressBar1->maximum());
    // A wish to close goes before any follow-up, so that a closing window neither starts the sync
    // a discovery left pending nor asks about a certificate.
    if (closeWhenDone_) {
        close();
        return;
    }
    // The exchange empties pendingSync_ before the sync starts; left set, the end of that sync
    // would start another one.
    if (pendingSync_.isValid())
        startSync(std::exchange(pendingSync_, QUrl()));
    else if (refused_)
        askTrust();
}

void frmSync::askTrust()
{
    // Taken out of refused_ first, so that the end of the job started below does not ask again. r
    // refers into this local copy, and jobDone has checked that there is one.
    const Refused refused = *std::exchange(refused_, std::nullopt);
    const CertificateRefusal &r = refused.refusal;
    const QString where = QStringLiteral("%1:%2").arg(r.server).arg(r.port);
    const bool syncing = refused.addressBook.isValid() || refused.after == After::Sync;
    const QString question =
        QStringLiteral("The certificate of %1 is not accepted: %2. Nothing was synced.\n\nSHA-256 fingerprint:\n%3\n\n"
                       "Trust this certificate for %1 and %4? Only a certificate you have checked (with the "
                       "fingerprint your address book's provider gives) should be trusted.")
            .arg(where, r.reasons.join(QStringLiteral("; ")), r.fingerprint,
                 syncing ? QStringLiteral("sync") : QStringLiteral("look for its address books"));
    if (!dialogs().askYesNo(question)) {
        setStatus(QStringLiteral("Not synced: the certificate of %1 is not trusted.").arg(where));
        showResult({QStringLiteral("The sync did not run: %1.").arg(r.message()),
                    QStringLiteral("Trust the certificate only once you have checked its fingerprint with the "
                                   "address book's provider.")});
        return;
    }
    // Kept before anything goes to the server with it, beside the book with
    // the rest of its account, where oskelo-sync finds it too.
    const QString path = syncStatePath(bookPath_);
    // The file is read again, and not overwritten from state_, so that what it holds now is kept
    // and the trust added. If reading or writing fails, no job starts.
    SyncState kept;
    QString error;
    if (!readSyncState(path, kept, error)) {
        setStatus(QStringLiteral("Not synced: the sync state beside the book cannot be read: %1").arg(error));
        return;
    }
    trustCertificate(kept, {r.server, r.port, r.fingerprint});
    if (!writeSyncState(path, kept, error)) {
        setStatus(QStringLiteral("Not synced: the trust in the certificate could not be kept beside the book: %1")
                      .arg(error));
        return;
    }
    // runJob takes the trusted certificates from state_; without this a repeated discovery would
    // meet the same refusal. startSync reads the file itself.
    state_ = kept;
    if (refused.addressBook.isValid())
        startSync(refused.addressBook);
    else
        startDiscovery(refused.after);
}

void frmSync::postProgress(int done, int total)
{
    // Queued because the widgets belong to the window's thread. A range of 0 to 0 would show
    // endless motion, so the maximum is at least 1, and the value is capped: 7 of 5 shows as 5 of
    // 5, 0 of 0 as 0 of 1.
    QMetaObject::invokeMethod(
        this,
        [this, done, total] {
            ProgressBar1->setRange(0, std::max(total, 1));
            ProgressBar1->setValue(std::min(done, std::max(total, 1)));
        },
        Qt::QueuedConnection);
}

void frmSync::startDiscovery(After after)
{
    const QUrl server(txtServer->text().trimmed(), QUrl::StrictMode);
    QString why;
    if (txtServer->text().trimmed().isEmpty()) {
        setStatus(QStringLiteral("Give the server's address (https://...) or the address book's."));
        txtServer->setFocus();
        return;
    }
    if (!allowedServer(server, why)) {
        setStatus(why);
        txtServer->setFocus();
        return;
    }
    showResult({});
    setStatus(QStringLiteral("Looking for address books at %1...").arg(server.toString()));
    runJob([this, server, after](HttpTransport &transport, const std::atomic<bool> &cancelled) {
        QList<CardDavDiscovery::AddressBook> books;
        QString error;
        const bool ok = discoverAddressBooks(transport, server, books, error, [&cancelled] { return cancelled.load(); });
        // Read here because the transport is destroyed when the job's closure returns; the queued
        // call carries copies.
        const std::optional<CertificateRefusal> refusal = ok ? std::nullopt : refusalOf(transport);
        QMetaObject::invokeMethod(
            this, [this, ok, error, books, after, refusal] { discovered(ok, error, books, after, refusal); },
            Qt::QueuedConnection);
    });
}

void frmSync::discovered(bool ok, const QString &error, const QList<CardDavDiscovery::AddressBook> &books, After after,
                         const std::optional<CertificateRefusal> &refusal)
{
    // Tested first, so that a Cancel pressed after the server's answer still drops the books and
    // the sync that would follow.
    if (cancel_->load()) {
        setStatus(QStringLiteral("Cancelled."));
        return;
    }
    // A refusal without a fingerprint names nothing that could be trusted, so it is reported as an
    // ordinary failure. The question itself waits in refused_, as job_ is still set during this
    // call.
    if (!ok && refusal && !refusal->fingerprint.isEmpty()) {
        setStatus(QStringLiteral("The certificate of %1:%2 is not accepted.").arg(refusal->server).arg(refusal->port));
        refused_ = Refused{*refusal, after, {}};
        return;
    }
    if (!ok) {
        setStatus(QStringLiteral("No address book found at %1: %2").arg(txtServer->text().trimmed(), error));
        return;
    }
    fillingBooks_ = true;
    cboBook->clear();
    for (const CardDavDiscovery::AddressBook &book : books)
        cboBook->addItem(bookCaption(book), book.url);
    fillingBooks_ = false;
    if (books.size() == 1) {
        cboBook->setCurrentIndex(0);
        setStatus(QStringLiteral("Found the address book %1.").arg(bookCaption(books.front())));
        // Calling startSync here would overwrite job_ while its thread is still to be deleted, so
        // the address is left for jobDone.
        if (after == After::Sync)
            pendingSync_ = books.front().url;
        return;
    }
    cboBook->setCurrentIndex(-1);
    setStatus(QStringLiteral("The server offers %1 address books: choose one, then Sync now.").arg(books.size()));
    cboBook->setFocus();
}

void frmSync::startSync(const QUrl &addressBook)
{
    QString error;
    SyncState fresh;
    if (!readSyncState(syncStatePath(bookPath_), fresh, error)) {
        setStatus(QStringLiteral("Not synced: the sync state beside the book cannot be read: %1").arg(error));
        return;
    }
    state_ = fresh;
    // A first sync passes, as no address is stored, and so does the stored address itself. A
    // different address passes only while no cards are recorded; with cards from one book, another
    // book is refused.
    if (!state_.url.isEmpty() && addressBook.toString() != state_.url && !state_.cards.empty()) {
        setStatus(QStringLiteral("Not synced: this book is synced with %1. Choose that address book, or move %2 "
                                 "away to sync with another.")
                      .arg(state_.url, syncStatePath(bookPath_)));
        return;
    }
    QString failure;
    if (!writeBookBeforeSync(failure)) {
        setStatus(QStringLiteral("Not synced: the book's changes could not be written first: %1").arg(failure));
        return;
    }
    SyncState start = state_;
    start.url = addressBook.toString();
    const QString user = txtUser->text();
    // Taken after writeBookBeforeSync, or that write would count as a change made by the sync and
    // reload the table needlessly. The current contact is read now too, before a reload can
    // replace the table.
    fingerprint_ = bookFingerprint(bookPath_);
    current_ = rememberCurrentContact();
    showResult({});
    setStatus(QStringLiteral("Syncing with %1...").arg(start.url));
    runJob([this, start, addressBook, user, path = bookPath_, password = txtPassword->text()](HttpTransport &transport,
                                                                                  const std::atomic<bool> &cancelled) {
        // The closure's captures are const, so runSync works on a local copy, which goes back to
        // the window whether or not the sync succeeds.
        SyncState written = start;
        SyncOptions options;
        options.addressBook = addressBook;
        options.user = user;
        options.cancelled = [&cancelled] { return cancelled.load(); };
        options.progress = [this](int done, int total) { postProgress(done, total); };
        const SyncOutcome outcome = runSync(transport, path, written, options);
        const std::optional<CertificateRefusal> refusal = outcome.ok ? std::nullopt : refusalOf(transport);
        QMetaObject::invokeMethod(
            this, [this, outcome, written, password, refusal] { synced(outcome, written, password, refusal); },
            Qt::QueuedConnection);
    });
}

void frmSync::synced(const SyncOutcome &outcome, const SyncState &written, const QString &password,
                     const std::optional<CertificateRefusal> &refusal)
{
    state_ = written;
    // Whatever the sync wrote, finished or not, is what the table shows.
    if (bookFingerprint(bookPath_) != fingerprint_)
        reloadBookAfterSync(current_);
    // Comes after the reload, so the table is up to date before the question. A cancelled sync
    // asks nothing. The address stored in refused_ makes askTrust repeat the sync and not a
    // discovery.
    if (!outcome.ok && refusal && !refusal->fingerprint.isEmpty() && !cancel_->load()) {
        setStatus(QStringLiteral("The certificate of %1:%2 is not accepted.").arg(refusal->server).arg(refusal->port));
        refused_ = Refused{*refusal, After::Nothing, QUrl(written.url)};
        return;
    }
    if (!outcome.ok) {
        setStatus(QStringLiteral("The sync stopped: %1").arg(outcome.error));
        showResult({QStringLiteral("The sync stopped: %1.").arg(outcome.error),
                    QStringLiteral("Nothing is lost: the next sync completes it.")});
        return;
    }
    setStatus(QStringLiteral("Synced with %1.").arg(written.url));
    showResult(describeOutcome(outcome));
    // Kept only after a sync that succeeded, so a mistyped password is not offered again. The key
    // is built from user and address as in fillPasswordFor. A failed keyring write is ignored,
    // since knownPasswords has the password for this run.
    if (!written.user.isEmpty() && !password.isEmpty()) {
        const QString key = syncPasswordKey(written.user, written.url);
        knownPasswords().insert(key, password);
        keyring().write(key, password, [](bool) {});
    }
}

namespace syncwindow {

void ShowSyncWindow()
{
    if (frmSync *open = frmSync::openWindow()) {
        open->raise();
        open->activateWindow();
        return;
    }
    if (state().CurrentFilePath.isEmpty()) {
        dialogs().message(QStringLiteral("There is no address file to sync: open one or make one with File > New "
                                         "first."));
        return;
    }
    // show returns at once, so the window lives on the heap and WA_DeleteOnClose, set in the
    // constructor, deletes it. The parent is null when no window is active.
    auto *window = new frmSync(QApplication::activeWindow());
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

} // namespace syncwindow

namespace testing {
void setSyncTransport(std::function<std::unique_ptr<HttpTransport>(const QString &, const QString &)> make)
{
    transportMaker() = std::move(make);
}
void forgetSyncPasswords() { knownPasswords().clear(); }
} // namespace testing

} // namespace oskelo
