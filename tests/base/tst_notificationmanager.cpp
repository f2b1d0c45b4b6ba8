/*
 * Checks a notification manager from both ends: signal spies watch what it emits, while a fake
 * notification service in the same process records what it sends over the D-Bus session bus. A
 * test shows a notification, waits until the fake has recorded it, then lets bus replies settle so
 * that the manager knows the notification's id. After that the fake plays the user or the service
 * by invoking an action or closing by id, and the test counts the resulting signals. Delivery is
 * asynchronous, so the checks poll with a time limit instead of reading a result at once.
 */
#include "base/notificationmanager.h"
#include "tests/support/fakenotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using testsupport::FakeNotifications;

namespace {

// A round trip to the bus daemon on the manager's connection: every reply the daemon sent
// before it has arrived and is queued for delivery.
void settleBus()
{
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    // The replies that have arrived are handed over only while events are processed. Handling one
    // event may post another, hence several passes instead of one.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class tst_NotificationManager : public QObject
{
    Q_OBJECT

private slots:
    // A skip in initTestCase skips the test functions as well, so a machine without a usable bus
    // reports skipped tests and no failures.
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("No session bus: run the tests through tests/support/session.sh");
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.Notifications")))
            QSKIP("A notification service already runs on this session bus");
    }

    void missingService()
    {
        NotificationManager manager;
        QSignalSpy clicked(&manager, &NotificationManager::notificationClicked);
        QSignalSpy dismissed(&manager, &NotificationManager::notificationDismissed);
        manager.showNotification(QStringLiteral("Updates available"), QStringLiteral("nobody listens"));
        // Gives an error reply for the unanswered call time to arrive, so the zero below also
        // covers what the manager does with it.
        settleBus();
        // Counts cannot be negative, so a sum of 0 means that neither signal was emitted.
        QCOMPARE(clicked.count() + dismissed.count(), 0);

        // The service appears later: the same manager now shows its notifications.
        FakeNotifications fake;
        QString error;
        QVERIFY2(fake.start(&error), qPrintable(error));
        manager.showNotification(QStringLiteral("Second"), QStringLiteral("text"));
        // One recorded notification, with the summary "Second", shows that the earlier one is not
        // kept and sent again when the service appears.
        QTRY_COMPARE_WITH_TIMEOUT(fake.shown().size(), 1, 5000);
        QCOMPARE(fake.shown().first().summary, QStringLiteral("Second"));
    }

    // The numbers are the signals expected from the first notification alone; the marker sent
    // later in reactions() adds its own dismissal.
    void reactions_data()
    {
        QTest::addColumn<QString>("userAction");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("dismissed");
        QTest::newRow("body clicked") << "default" << 1 << 0;
        QTest::newRow("action button clicked") << "open-other" << 1 << 0;
        QTest::newRow("expired") << "expire" << 0 << 1;
        QTest::newRow("dismissed by the user") << "dismiss" << 0 << 1;
        QTest::newRow("closed by the service") << "close" << 0 << 1;
    }
    void reactions()
    {
        QFETCH(QString, userAction);
        QFETCH(int, clicked);
        QFETCH(int, dismissed);
        FakeNotifications fake;
        QString error;
        QVERIFY2(fake.start(&error), qPrintable(error));
        NotificationManager manager;
        QSignalSpy clickedSpy(&manager, &NotificationManager::notificationClicked);
        QSignalSpy dismissedSpy(&manager, &NotificationManager::notificationDismissed);

        manager.showNotification(QStringLiteral("Updates available"), QStringLiteral("Version 2 is ready"));
        QTRY_COMPARE_WITH_TIMEOUT(fake.shown().size(), 1, 5000);
        // A copy, so the id stays at hand after the second notification is recorded.
        const FakeNotifications::Shown shown = fake.shown().first();
        QCOMPARE(shown.appName, QStringLiteral("Orvane Raduziver"));
        QCOMPARE(shown.summary, QStringLiteral("Updates available"));
        QCOMPARE(shown.body, QStringLiteral("Version 2 is ready"));
        QVERIFY(shown.actions.contains(QStringLiteral("default")));
        settleBus(); // the manager has the id of its notification

        // The second argument is the close reason of the desktop notification protocol: 1 for
        // expired, 2 for dismissed by the user, 3 for closed through a call.
        if (userAction == QLatin1String("expire"))
            fake.close(shown.id, 1);
        else if (userAction == QLatin1String("dismiss"))
            fake.close(shown.id, 2);
        else if (userAction == QLatin1String("close"))
            fake.close(shown.id, 3);
        else
            fake.invokeAction(shown.id, userAction); // followed by a close, as real services do

        // A second notification, expired, marks the point where the first one's signals are all in.
        manager.showNotification(QStringLiteral("Marker"), QString());
        // The fake keeps closed notifications in shown(), so the marker is the second entry, at
        // index 1.
        QTRY_COMPARE_WITH_TIMEOUT(fake.shown().size(), 2, 5000);
        settleBus();
        fake.close(fake.shown().at(1).id, 1);
        // The marker's expiry adds one dismissal: "expired" waits for 1 + 1 = 2, "body clicked"
        // for 0 + 1 = 1.
        QTRY_COMPARE_WITH_TIMEOUT(dismissedSpy.count(), dismissed + 1, 5000);
        QCOMPARE(clickedSpy.count(), clicked);
    }

    void othersNotificationsIgnored()
    {
        FakeNotifications fake;
        QString error;
        QVERIFY2(fake.start(&error), qPrintable(error));
        NotificationManager manager;
        QSignalSpy clickedSpy(&manager, &NotificationManager::notificationClicked);
        QSignalSpy dismissedSpy(&manager, &NotificationManager::notificationDismissed);
        manager.showNotification(QStringLiteral("Ours"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(fake.shown().size(), 1, 5000);
        settleBus();

        // Another program's notification on the same service.
        const uint foreign = fake.Notify(QStringLiteral("Other program"), 0, QString(), QStringLiteral("x"), QString(),
                                         {}, {}, -1);
        // The foreign signals go out before our own notification is closed, so a click wrongly
        // taken from them would already be counted when our dismissal arrives.
        fake.invokeAction(foreign);
        fake.close(fake.shown().first().id, 1);
        QTRY_COMPARE_WITH_TIMEOUT(dismissedSpy.count(), 1, 5000);
        QCOMPARE(clickedSpy.count(), 0);
    }

    void destructionClosesOpenNotifications()
    {
        FakeNotifications fake;
        QString error;
        QVERIFY2(fake.start(&error), qPrintable(error));
        // Held by pointer so that the test decides when the destructor runs, while the fake is
        // still there to receive the close calls.
        auto manager = std::make_unique<NotificationManager>();
        manager->showNotification(QStringLiteral("One"), QString());
        manager->showNotification(QStringLiteral("Two"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(fake.open().size(), 2, 5000);
        // Closing needs the ids, which come with the replies; without this step the manager could
        // be destroyed before it has them.
        settleBus();
        manager.reset();
        QTRY_COMPARE_WITH_TIMEOUT(fake.open().size(), 0, 5000);
    }
};

// A QCoreApplication is enough here, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_NotificationManager)
#include "tst_notificationmanager.moc"
