/*
 * Answers the desktop notification calls over D-Bus and keeps a record of them for the test.
 * start() puts the object and the service name on the bus; from then on Notify() adds to m_shown,
 * which only grows, and to m_open, which holds the ids still on display. CloseNotification() and
 * invokeAction() both end in close(), which takes the id out of m_open.
 */
#include "tests/support/fakenotifications.h"

#include <QDBusConnectionInterface>

namespace testsupport {
namespace {

const char kConnectionName[] = "orv-fake-notifications";
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FakeNotifications::FakeNotifications(QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QLatin1String(kConnectionName)))
{}

FakeNotifications::~FakeNotifications()
{
    if (m_started) {
        m_bus.unregisterObject(kPath);
        m_bus.unregisterService(kService);
    }
    QDBusConnection::disconnectFromBus(QLatin1String(kConnectionName));
}

bool FakeNotifications::start(QString *error)
{
    if (!m_bus.isConnected()) {
        if (error)
            *error = QStringLiteral("no session bus: ") + m_bus.lastError().message();
        return false;
    }
    // The object goes first, so that a client that sees the name finds something to answer it. If
    // the name is refused, the object is taken back.
    if (!m_bus.registerObject(kPath, this,
                              QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)
        || !m_bus.registerService(kService)) {
        if (error)
            *error = QStringLiteral("cannot take the service name: ") + m_bus.lastError().message();
        m_bus.unregisterObject(kPath);
        return false;
    }
    m_started = true;
    return true;
}

uint FakeNotifications::Notify(const QString &app_name, uint replaces_id, const QString &, const QString &summary,
                               const QString &body, const QStringList &actions, const QVariantMap &, int expire_timeout)
{
    // Id 0 means no replacement, so new ids start at 1. Calls with 0, 0 and 1 return 1, 2 and 1,
    // which leaves three records in m_shown but two open ids.
    const uint id = replaces_id ? replaces_id : m_nextId++;
    m_shown.append({id, app_name, summary, body, actions, expire_timeout});
    if (!m_open.contains(id))
        m_open.append(id);
    emit notified(id);
    return id;
}

void FakeNotifications::CloseNotification(uint id)
{
    close(id, 3);
}

QStringList FakeNotifications::GetCapabilities()
{
    return {QStringLiteral("body"), QStringLiteral("actions")};
}

QString FakeNotifications::GetServerInformation(QString &vendor, QString &version, QString &spec_version)
{
    vendor = QStringLiteral("Orvane tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

void FakeNotifications::invokeAction(uint id, const QString &actionKey)
{
    // Sent before the closing signal, as a client may forget the notification once it is closed.
    emit ActionInvoked(id, actionKey);
    close(id, 2);
}

void FakeNotifications::close(uint id, uint reason)
{
    // An id that is not open emits nothing, so closing twice is reported once.
    if (m_open.removeAll(id) > 0)
        emit NotificationClosed(id, reason);
}

} // namespace testsupport
