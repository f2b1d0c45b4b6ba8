#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class StorageManagement;

// One storage location for QML: a folder, the drive it lies on, the drive's file system and
// size, and its free space less the bytes that tasks have reserved there. The free and
// reserved figures are refreshed every 5 seconds by a query on the global thread pool.
class StorageObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl pathUrl READ pathUrl WRITE setPathUrl NOTIFY pathUrlChanged)
    Q_PROPERTY(QString pathString READ pathString NOTIFY pathStringChanged)
    Q_PROPERTY(QString totalSpaceString READ totalSpaceString NOTIFY totalSpaceStringChanged)
    Q_PROPERTY(QString freeSpaceString READ freeSpaceString NOTIFY freeSpaceStringChanged)
    Q_PROPERTY(QString purgeableSpaceString READ purgeableSpaceString NOTIFY purgeableSpaceStringChanged)
    Q_PROPERTY(QString queuedSpaceString READ queuedSpaceString NOTIFY queuedSpaceStringChanged)
    Q_PROPERTY(QString rootPath READ rootPath NOTIFY rootPathChanged)
    Q_PROPERTY(QString driveName READ driveName NOTIFY driveNameChanged)
    Q_PROPERTY(QString fileSystemType READ fileSystemType NOTIFY fileSystemTypeChanged)

public:
    explicit StorageObject(StorageManagement *storage, QObject *parent = nullptr);
    ~StorageObject() override;

    QUrl pathUrl() const { return m_pathUrl; }
    QString pathString() const { return m_pathString; }
    QString totalSpaceString() const { return m_totalSpaceString; }
    QString freeSpaceString() const { return m_freeSpaceString; }
    QString purgeableSpaceString() const { return m_purgeableSpaceString; }
    QString queuedSpaceString() const { return m_queuedSpaceString; }
    QString rootPath() const { return m_rootPath; }
    QString driveName() const { return m_driveName; }
    QString fileSystemType() const { return m_fileSystemType; }

    void setPathUrl(const QUrl &url);

    // A refresh is under way; for tests and shutdown.
    bool spaceQueryRunning() const { return m_watcher.isRunning(); }

public slots:
    void updateSpace();

signals:
    void pathUrlChanged();
    void pathStringChanged();
    void totalSpaceStringChanged();
    void freeSpaceStringChanged();
    void purgeableSpaceStringChanged();
    void queuedSpaceStringChanged();
    void rootPathChanged();
    void driveNameChanged();
    void fileSystemTypeChanged();

private:
    struct Space
    {
        qint64 available = 0;
        qint64 reserved = 0;
    };

    void showSpace(const Space &space);

    StorageManagement *m_storage = nullptr;
    QUrl m_pathUrl;
    QString m_pathString;
    QString m_totalSpaceString;
    QString m_freeSpaceString;
    QString m_purgeableSpaceString;
    QString m_queuedSpaceString;
    QString m_rootPath;
    QString m_driveName;
    QString m_fileSystemType;
    QTimer m_timer;
    QFutureWatcher<Space> m_watcher;
    // A refresh asked for while the previous query runs: one more query follows it.
    bool m_refreshPending = false;
};
