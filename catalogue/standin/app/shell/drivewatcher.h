#pragma once

// Temporary stand-in for the shell's drive watcher until it lands.

#include <QObject>

class DriveWatcher : public QObject
{
    Q_OBJECT
public:
    explicit DriveWatcher(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

signals:
    void driveConnected();
    void driveDisconnected();
};
