#pragma once
// Work too long to run between two window events (a large import) runs on a
// second thread while the windows stay drawn; once it has taken half a
// second, a modal progress dialog with a Cancel button shows how far it has
// come. Until the work ends nothing a person does reaches the program but
// that dialog: no command starts, the table does not change, no window
// closes. So the caller finds the program state as it left it, and the work
// itself never touches it.

#include "core/Progress.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

class QProgressBar;
class QProgressDialog;
class QTimer;
class QWidget;

namespace oskelo {

class ProgressWork final : public QObject
{
public:
    // The dialog, when it shows, belongs to `parent`, is captioned `title`
    // and carries `objectName`. The half second counts from here.
    ProgressWork(QWidget *parent, QString title, QString objectName);
    ~ProgressWork() override; // closes the dialog

    // The time the work takes before the dialog shows.
    static constexpr std::chrono::milliseconds Delay{500};

    // Runs `work` on a second thread and returns once it has ended: true
    // when it ran through, false when the person cancelled (the work's
    // report then said stop, and the work has stopped). `work` gets the
    // report to call; it must touch neither the program state nor a window,
    // and what it hands back it writes into its own captures, which the
    // caller reads after this returns. The dialog, once shown, says `label`.
    // Meanwhile the windows repaint and timers fire, but the person's input
    // waits until the dialog shows; from then on the dialog is application
    // modal. Once cancelled, it stays so: a later run stops at its first
    // report.
    bool run(const QString &label, const std::function<void(const ProgressReport &)> &work);

    // For the last step, done on the window thread and not to be broken
    // off: a dialog on show says `label`, offers no Cancel, and is drawn
    // before this returns.
    void finishing(const QString &label);

    // The dialog, while it is on show; null before the half second.
    QProgressDialog *dialog() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void show();

    QWidget *parent_;
    QString title_;
    QString objectName_;
    QString label_;
    QElapsedTimer clock_;
    QTimer *timer_;
    QPointer<QProgressDialog> dialog_;
    QProgressBar *bar_ = nullptr;
    bool running_ = false;
    // Between the two threads.
    std::atomic<qint64> done_{0};
    std::atomic<qint64> total_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
};

namespace testing {
// Called on the work's thread at each of its reports, with the label of
// its run: a test that waits here holds the work where it is, for as long as
// it needs, without any time in the test. Empty: none. Set it only while no
// work runs.
void setProgressReportHook(std::function<void(const QString &label, qint64 done, qint64 total)> hook);
} // namespace testing

} // namespace oskelo
