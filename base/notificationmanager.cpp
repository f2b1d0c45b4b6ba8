/*
 * Sends desktop notifications over the session bus and turns the service's answers into the
 * clicked and dismissed signals. showNotification subscribes on first use, sends the call without
 * waiting and records the returned id in m_shown. The two slots act only on ids found there and
 * remove them, and the destructor closes those that remain.
 */
#include "base/notificationmanager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <spdlog/spdlog.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Orvane Raduziver");

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

NotificationManager::NotificationManager(QObject *parent)
    : QObject(parent)
{}

NotificationManager::~NotificationManager()
{
    if (!m_subscribed)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const uint id : std::as_const(m_shown)) {
        QDBusMessage close = serviceCall(QStringLiteral("CloseNotification"));
        close << id;
        // Closing must not start a notification service that is not running.
        close.setAutoStartService(false);
        bus.send(close);
    }
}

bool NotificationManager::subscribe()
{
    if (m_subscribed)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A failure is not remembered, so each later showNotification tries again.
    if (!bus.isConnected()) {
        spdlog::warn("Notifications unavailable: no session bus ({})", bus.lastError().message().toStdString());
        return false;
    }
    const bool actions = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                     SLOT(onActionInvoked(uint, QString)));
    const bool closed = bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                    SLOT(onNotificationClosed(uint, uint)));
    m_subscribed = actions && closed;
    if (!m_subscribed)
        spdlog::warn("Notifications unavailable: cannot follow the notification service's signals");
    return m_subscribed;
}

void NotificationManager::showNotification(const QString &title, const QString &text)
{
    if (!subscribe())
        return;
    QDBusMessage notify = serviceCall(QStringLiteral("Notify"));
    // Actions are pairs of key and label; "default" is the key reported for a click on the
    // notification itself.
    const QStringList actions{QStringLiteral("default"), QCoreApplication::translate("NotificationManager", "Open")};
    // The D-Bus types must match the method's signature, hence the explicit uint and int. 0
    // replaces no earlier notification, and -1 leaves the expiry time to the service.
    notify << kAppName << uint(0) << QString() << title << text << actions << QVariantMap() << int(-1);

    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // The watcher is still emitting its signal here, so it cannot be deleted directly.
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            spdlog::warn("Notification not shown: {}", reply.error().message().toStdString());
            return;
        }
        m_shown.insert(reply.value());
    });
}

void NotificationManager::onActionInvoked(uint id, const QString &)
{
    // Removing the id first means that the close signal following a click finds nothing and emits
    // no dismissal. Ids of other programs' notifications are ignored the same way.
    if (m_shown.remove(id))
        emit notificationClicked();
}

void NotificationManager::onNotificationClosed(uint id, uint)
{
    if (m_shown.remove(id))
        emit notificationDismissed();
}
