#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace testsupport {

// A small freedesktop notification service ("org.freedesktop.Notifications") on its own
// connection to the session bus, so that the program under test reaches it over the bus like
// a real desktop's. The test plays the user: invokeAction() and close() emit the service's
// signals.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        int expireTimeout = 0;
    };

    explicit FakeNotifications(QObject *parent = nullptr);
    ~FakeNotifications() override;

    // Takes the service name on the session bus; false (with the reason) when there is no
    // session bus or the name is taken.
    bool start(QString *error = nullptr);

    const QList<Shown> &shown() const { return m_shown; }
    QList<uint> open() const { return m_open; }

    // The user clicks the notification (action "default") or one of its actions; as real
    // services do, the notification is then closed (reason 2).
    void invokeAction(uint id, const QString &actionKey = QStringLiteral("default"));
    // The notification goes: 1 expired, 2 dismissed by the user, 3 closed by a call.
    void close(uint id, uint reason);

public slots:
    Q_SCRIPTABLE uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int expire_timeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &spec_version);

signals:
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString &action_key);
    // For the test: a notification arrived.
    void notified(uint id);

private:
    QDBusConnection m_bus;
    bool m_started = false;
    uint m_nextId = 1;
    QList<Shown> m_shown;
    QList<uint> m_open;
};

} // namespace testsupport
