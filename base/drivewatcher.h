#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QSocketNotifier;

// Tells when a drive arrives or leaves: follows the system's mount table
// (/proc/self/mountinfo, which signals every change as an exceptional condition) and emits
// driveConnected for every mount that appears and driveDisconnected for every one that goes.
// Lives on the thread that created it; the signals are emitted there.
class DriveWatcher : public QObject
{
    Q_OBJECT
public:
    explicit DriveWatcher(QObject *parent = nullptr);
    // Follows another mount table in the same format (tests give a fixture file, whose
    // changes they announce with refresh()).
    explicit DriveWatcher(const QString &mountInfoPath, QObject *parent = nullptr);
    ~DriveWatcher() override;

    // Reads the mount table again and signals what changed since the last reading.
    void refresh();

signals:
    void driveConnected();
    void driveDisconnected();

private:
    // Empty when the table cannot be read; then nothing is signalled.
    std::optional<QSet<QByteArray>> readMounts() const;

    QString m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QSet<QByteArray> m_mounts; // mount id and mount point of every mount
};
