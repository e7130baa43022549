// A Qt generic plugin that the start-up benchmark loads into the program it
// times (QT_QPA_GENERIC_PLUGINS=paintprobe). It waits for the first paint of
// the list named ListView1 holding at least OSKELO_PROBE_ROWS rows, writes
// the CLOCK_MONOTONIC time of the end of that paint (nanoseconds, decimal,
// one line) to the file descriptor OSKELO_PROBE_FD, and then presses Esc in
// the list, as a person leaving the program does. Loaded the same way into
// the program and into the bare window it is compared with, so both carry
// its small cost alike.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGenericPlugin>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <ctime>
#include <string>
#include <unistd.h>

namespace {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

class PaintProbe final : public QObject
{
public:
    PaintProbe()
    {
        rows_ = qEnvironmentVariableIntValue("OSKELO_PROBE_ROWS");
        bool ok = false;
        fd_ = qEnvironmentVariableIntValue("OSKELO_PROBE_FD", &ok);
        if (!ok)
            fd_ = -1;
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (done_ || event->type() != QEvent::Paint)
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(watched->parent());
        if (!view || view->viewport() != watched || view->objectName() != QLatin1String("ListView1"))
            return false;
        if (!view->model() || view->model()->rowCount() < rows_)
            return false;
        done_ = true;
        QPointer<QAbstractItemView> target(view);
        // Queued: runs once this paint, and the flush that follows it, are over.
        QMetaObject::invokeMethod(this, [this, target] {
            if (fd_ >= 0) {
                const std::string line = std::to_string(monotonicNs()) + "\n";
                (void)!::write(fd_, line.data(), line.size());
            }
            if (target) {
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
            }
        }, Qt::QueuedConnection);
        return false;
    }

private:
    int rows_ = 0;
    int fd_ = -1;
    bool done_ = false;
};

} // namespace

class PaintProbePlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "paintprobe.json")
public:
    QObject *create(const QString &name, const QString &) override
    {
        return name.compare(QLatin1String("paintprobe"), Qt::CaseInsensitive) == 0 ? new PaintProbe : nullptr;
    }
};

#include "PaintProbe.moc"
