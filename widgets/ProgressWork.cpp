#include "widgets/ProgressWork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <thread>

namespace oskelo {
namespace {

std::function<void(const QString &, qint64, qint64)> &reportHook()
{
    static std::function<void(const QString &, qint64, qint64)> hook;
    return hook;
}

// The bar's range: fine enough for a smooth bar, whatever the unit of the work.
constexpr int BarSteps = 1000;

// How often the bar follows the work once the dialog shows.
constexpr std::chrono::milliseconds BarInterval{100};

} // namespace

void testing::setProgressReportHook(std::function<void(const QString &, qint64, qint64)> hook)
{
    reportHook() = std::move(hook);
}

ProgressWork::ProgressWork(QWidget *parent, QString title, QString objectName)
    : parent_(parent), title_(std::move(title)), objectName_(std::move(objectName)), timer_(new QTimer(this))
{
    clock_.start();
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
}

ProgressWork::~ProgressWork()
{
    delete dialog_;
}

QProgressDialog *ProgressWork::dialog() const
{
    return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr;
}

bool ProgressWork::run(const QString &label, const std::function<void(const ProgressReport &)> &work)
{
    label_ = label;
    if (dialog_)
        dialog_->setLabelText(label);
    done_ = 0;
    total_ = 0;
    finished_ = false;
    const ProgressReport report = [this, label, hook = reportHook()](qint64 done, qint64 total) {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
        if (hook)
            hook(label, done, total);
        return !stop_.load(std::memory_order_relaxed);
    };
    // The worker's last act wakes the window thread, which may be waiting
    // for any event at all.
    QObject waker;
    std::thread worker([&] {
        work(report);
        finished_.store(true);
        QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
    });
    running_ = true;
    qApp->installEventFilter(this);
    timer_->start(std::max(std::chrono::milliseconds(0),
                           Delay - std::chrono::milliseconds(clock_.elapsed())));
    while (!finished_.load()) {
        // Before the dialog shows (and once it has gone with Cancel) input
        // waits in the queue; while it shows, its modality turns input to
        // other windows away.
        const bool open = dialog() != nullptr;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents
                                        | (open ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    worker.join();
    timer_->stop();
    qApp->removeEventFilter(this);
    running_ = false;
    return !stop_.load();
}

void ProgressWork::finishing(const QString &label)
{
    label_ = label;
    if (!dialog())
        return;
    dialog_->setLabelText(label);
    dialog_->setCancelButton(nullptr);
    bar_->setValue(BarSteps);
    dialog_->repaint();
}

void ProgressWork::tick()
{
    if (finished_.load())
        return;
    if (!dialog_ && !stop_.load())
        show();
    if (dialog()) {
        const qint64 total = total_.load(std::memory_order_relaxed);
        const qint64 done = done_.load(std::memory_order_relaxed);
        bar_->setValue(total > 0 ? int(std::clamp<qint64>(done, 0, total) * BarSteps / total) : 0);
        timer_->start(BarInterval);
    }
}

void ProgressWork::show()
{
    auto *dialog = new QProgressDialog(parent_);
    dialog_ = dialog;
    dialog->setObjectName(objectName_);
    dialog->setWindowTitle(title_);
    dialog->setWindowModality(Qt::ApplicationModal);
    // The bar is set directly: QProgressDialog::setValue of a modal dialog
    // lets every event run, input too, also once the dialog has gone.
    bar_ = new QProgressBar(dialog);
    bar_->setRange(0, BarSteps);
    dialog->setBar(bar_);
    dialog->setLabelText(label_);
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    // Wide enough for a file's name, and not jumping as the label changes.
    dialog->setMinimumWidth(dialog->fontMetrics().averageCharWidth() * 56);
    // Cancel, Esc and the close box: the work stops at its next report;
    // the dialog hides itself.
    connect(dialog, &QProgressDialog::canceled, this, [this] { stop_ = true; });
    connect(dialog, &QDialog::rejected, this, [this] { stop_ = true; });
    dialog->show();
}

bool ProgressWork::eventFilter(QObject *watched, QEvent *event)
{
    // A close from the window system (the close box, the desktop's close)
    // is not input, and would run in the wait before the dialog shows: the
    // main window's shut-down in the middle of the command. Refused while
    // the work runs; the dialog's own goes through, as Cancel.
    if (running_ && event->type() == QEvent::Close && event->spontaneous() && watched != dialog_) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace oskelo
