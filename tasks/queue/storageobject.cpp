/*
 * Turns a chosen folder into display strings and keeps its space figures fresh. setPathUrl updates
 * the drive data when the root changes, then calls updateSpace, which also runs on the timer. That
 * query runs on a pool thread and its result comes back through the watcher, so members are
 * written on the object's own thread. One flag merges requests that arrive during a query into a
 * single further one.
 */
#include "tasks/queue/storageobject.h"

#include "base/texthelpers.h"
#include "tasks/queue/storagemanagement.h"

#include <QtConcurrent/QtConcurrentRun>

StorageObject::StorageObject(StorageManagement *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
    m_timer.setInterval(5000);
    connect(&m_timer, &QTimer::timeout, this, &StorageObject::updateSpace, Qt::QueuedConnection);
    connect(&m_watcher, &QFutureWatcher<Space>::finished, this, [this] {
        showSpace(m_watcher.result());
        if (m_refreshPending) {
            m_refreshPending = false;
            updateSpace();
        }
    });
}

StorageObject::~StorageObject()
{
    m_timer.stop();
    // The running query uses the raw storage pointer, so destruction waits until it has ended.
    m_watcher.waitForFinished();
}

void StorageObject::setPathUrl(const QUrl &url)
{
    if (url == m_pathUrl)
        return;
    m_timer.stop();
    m_pathUrl = url;
    m_pathString = url.toLocalFile();
    emit pathStringChanged();

    const QString root = StorageManagement::rootOf(m_pathString);
    if (root != m_rootPath) {
        m_rootPath = root;
        emit rootPathChanged();
        const StorageManagement::VolumeInfo info = StorageManagement::volumeInfo(root);
        if (info.ready) {
            m_driveName = info.name + QStringLiteral(" (") + info.rootPath + QLatin1Char(')');
            m_totalSpaceString = formatDataSize(info.bytesTotal);
            m_fileSystemType = info.fileSystemType;
            emit fileSystemTypeChanged();
            emit driveNameChanged();
            emit totalSpaceStringChanged();
        }
    }
    updateSpace();
    emit pathUrlChanged();
    m_timer.start();
}

void StorageObject::updateSpace()
{
    if (m_pathString.isEmpty())
        return;
    // The main thread never waits for the previous query; it asks for one more after it.
    if (m_watcher.isRunning()) {
        m_refreshPending = true;
        return;
    }
    // Path and pointer are copied so that the pool thread does not read members the main thread
    // may change.
    const QString path = m_pathString;
    StorageManagement *keeper = m_storage;
    m_watcher.setFuture(QtConcurrent::run([path, keeper] {
        Space space;
        space.available = StorageManagement::bytesAvailable(path);
        space.reserved = keeper ? keeper->reservedBytes(path) : 0;
        return space;
    }));
}

void StorageObject::showSpace(const Space &space)
{
    // Reservations can exceed the free bytes: 50 available less 80 reserved would be -30 and is
    // shown as 0.
    m_freeSpaceString = formatDataSize(std::max<qint64>(space.available - space.reserved, 0));
    m_queuedSpaceString = formatDataSize(space.reserved);
    emit freeSpaceStringChanged();
    emit purgeableSpaceStringChanged();
    emit queuedSpaceStringChanged();
}
