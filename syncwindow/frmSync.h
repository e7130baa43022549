#pragma once
// Tools > "Sync...": two-way sync of the open address file with a CardDAV
// address book. The person gives the server's address (or the address
// book's own), the user name and the password; "Find address books" asks
// the server which it offers (one is taken at once, several are offered in
// the box to choose from); "Sync now" runs the sync, with a progress bar,
// Cancel, and the result's lines below. The account (address book and user)
// is kept beside the book by the sync itself; the password in the keyring,
// and for the session where no keyring answers.
//
// The network work runs on a thread of its own, one job at a time, with its
// own transport; progress and the result come back to this thread as
// queued calls, and Cancel sets a flag the sync reads between requests. The
// window is application modal, so that nothing changes the table while a
// sync rewrites its file, and it does not close in the middle of one:
// closing cancels and the window goes once the sync has stopped.
//
// A server's certificate the system does not accept ends the job with the
// transport's refusal in its result; the window asks whether to trust
// exactly that certificate, keeps the trust beside the book as
// oskelo-sync's --trust-certificate does, and runs the job again.
//
// At most one, deleted once closed; every control carries its name as its
// objectName.

#include "sync/CardDav.h"
#include "sync/NetworkTransport.h"
#include "sync/SyncRun.h"
#include "sync/SyncState.h"
#include "syncwindow/SyncBook.h"

#include <QDialog>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace oskelo {

class HttpTransport;

class frmSync final : public QDialog
{
    Q_OBJECT
public:
    explicit frmSync(QWidget *parent = nullptr);
    ~frmSync() override;

    // The open window, or nullptr.
    static frmSync *openWindow();

    bool busy() const { return job_ != nullptr; }

    void cmdFind_Click();
    void cmdSync_Click();
    void cmdCancel_Click();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class After { Nothing, Sync };
    void startDiscovery(After after);
    void startSync(const QUrl &addressBook);
    // Runs `work` on the job thread with a transport of its own.
    void runJob(std::function<void(HttpTransport &, const std::atomic<bool> &cancelled)> work);
    void jobDone();
    void discovered(bool ok, const QString &error, const QList<CardDavDiscovery::AddressBook> &books, After after,
                    const std::optional<CertificateRefusal> &refusal);
    void synced(const SyncOutcome &outcome, const SyncState &written, const QString &password,
                const std::optional<CertificateRefusal> &refusal);
    void askTrust();
    void setBusy(bool busy);
    void setStatus(const QString &text);
    void showResult(const QStringList &lines);
    void serverEdited();
    void fillPasswordFor(const QString &user, const QString &url);
    // Called from the job thread.
    void postProgress(int done, int total);

    QLineEdit *txtServer = nullptr;
    QLineEdit *txtUser = nullptr;
    QLineEdit *txtPassword = nullptr;
    QPushButton *cmdFind = nullptr;
    QComboBox *cboBook = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *lblStatus = nullptr;
    QPlainTextEdit *txtResult = nullptr;
    QPushButton *cmdSync = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdClose = nullptr;

    QString bookPath_;
    SyncState state_; // as last read or written
    QThread *job_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool closeWhenDone_ = false;
    QUrl pendingSync_; // the address book discovery found for "Sync now"
    // A job that ended on a certificate refused, asked about once the job
    // has gone: the discovery again (`after`), or the sync of `addressBook`.
    struct Refused
    {
        CertificateRefusal refusal;
        After after = After::Nothing;
        QUrl addressBook;
    };
    std::optional<Refused> refused_;
    QByteArray fingerprint_; // the book's, before the sync
    CurrentContact current_;
    bool fillingBooks_ = false;
};

namespace testing {
// Makes the transport of every job from then on (called on the job's
// thread, with the user and password); empty: the network's.
void setSyncTransport(std::function<std::unique_ptr<HttpTransport>(const QString &user, const QString &password)> make);
// The passwords the window keeps for the session, forgotten.
void forgetSyncPasswords();
} // namespace testing

} // namespace oskelo
