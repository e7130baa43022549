#pragma once
// A client of the accessibility bus, as a screen reader is: it asks the
// registry for the text-change events of every program and keeps each one
// that arrives. Needs the desktop session of DesktopSession.h.

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QString>
#include <QTest>

namespace oskelo::testing {

class AccessibilityListener : public QObject
{
    Q_OBJECT
public:
    struct TextChange
    {
        QString path; // the accessible object on the bus
        QString kind; // "insert" or "delete"
        int position = 0;
        QString text;
    };

    // Connects to the session's accessibility bus and registers for
    // object:text-changed; why it could not, or the empty text.
    QString start()
    {
        const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        if (address.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("no accessibility bus: ") + address.errorMessage();
        bus_ = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("listener"));
        if (!bus_.isConnected())
            return QStringLiteral("cannot connect to the accessibility bus");
        if (!bus_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                          QStringLiteral("TextChanged"), this, SLOT(textChanged(QDBusMessage))))
            return QStringLiteral("cannot listen to text changes");
        QDBusMessage registration = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        // No properties wanted, and the events of every program.
        registration << QStringLiteral("object:text-changed") << QStringList() << QString();
        const QDBusMessage registered = bus_.call(registration);
        if (registered.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("the registry refused: ") + registered.errorMessage();
        // The program's bridge learns of the registration through the bus;
        // until then it sends nothing. A plain box shows when it does.
        QLineEdit probe;
        probe.show();
        const bool heard = QTest::qWaitFor(
            [&] {
                probe.insert(QStringLiteral("."));
                QTest::qWait(50);
                return !changesOf(&probe).isEmpty();
            },
            10000);
        changes_.clear();
        return heard ? QString() : QStringLiteral("the program's accessibility bridge sends no text changes");
    }

    // The bus path of `object`'s accessible interface.
    static QString pathOf(QObject *object)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
        return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
    }

    QList<TextChange> changes() const { return changes_; }
    QList<TextChange> changesOf(QObject *object) const
    {
        QList<TextChange> out;
        const QString path = pathOf(object);
        for (const TextChange &c : changes_) {
            if (c.path == path)
                out << c;
        }
        return out;
    }
    void clear() { changes_.clear(); }

private Q_SLOTS:
    void textChanged(const QDBusMessage &m)
    {
        const QList<QVariant> args = m.arguments();
        changes_.append({m.path(), args.value(0).toString(), args.value(1).toInt(),
                         args.value(3).value<QDBusVariant>().variant().toString()});
    }

private:
    QDBusConnection bus_{QString()};
    QList<TextChange> changes_;
};

} // namespace oskelo::testing
