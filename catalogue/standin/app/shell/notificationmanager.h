#pragma once

// Temporary stand-in for the shell's toast notifier until it lands.

#include <QObject>

class NotificationManager : public QObject
{
    Q_OBJECT
public:
    explicit NotificationManager(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

signals:
    void notificationClicked();
    void notificationDismissed();
};
