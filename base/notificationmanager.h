#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// Desktop notifications ("toasts") through the freedesktop notification service on the
// session bus, under the application name "Orvane Raduziver". A click on a notification
// (its body or any of its actions) emits notificationClicked; a notification that goes away
// otherwise (closed, expired, dismissed) emits notificationDismissed; one notification never
// gives both. Without a session bus or a notification service nothing is shown and nothing
// is emitted. Lives on the main thread.
class NotificationManager : public QObject
{
    Q_OBJECT
public:
    explicit NotificationManager(QObject *parent = nullptr);
    // Closes the notifications of this manager that are still shown.
    ~NotificationManager() override;

    // Shows a notification with a bold title line and a text line.
    void showNotification(const QString &title, const QString &text);

signals:
    void notificationClicked();
    void notificationDismissed();

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    bool subscribe();

    bool m_subscribed = false;
    QSet<uint> m_shown; // ids of notifications shown and not yet answered
};
